#pragma once

#include "app/contracts/ide_ai_client.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/cancel_signal.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

namespace tarvik {

/// A failure of a workspace edit whose message is shown to the user as it is.
class WorkspaceEditFailure : public std::runtime_error {
 public:
  explicit WorkspaceEditFailure(const std::string& message, bool restoredEveryFile = false)
      : std::runtime_error(message), restoredEveryFile_(restoredEveryFile) {}
  std::string message() const { return what(); }
  /// The apply had written files and put every one of them back: the project holds the
  /// texts it had before.
  bool restoredEveryFile() const { return restoredEveryFile_; }

 private:
  bool restoredEveryFile_;
};

/// One completion turn that delivers its answer as text pieces.
class WorkspaceTextCompleter {
 public:
  using PieceSink = std::function<void(std::string)>;
  virtual ~WorkspaceTextCompleter() = default;
  /// Delivers the answer's pieces to `onPiece`. Once `cancel` fires nothing more is
  /// delivered and nothing is thrown; otherwise failures are thrown as `IdeAiFailure`.
  virtual awaitable<void> complete(std::string userText, std::string systemText, platform::CancelSignal cancel,
                                   PieceSink onPiece) = 0;
};

/// Completes workspace edits through the cloud AI service: one user message, no tools. An
/// empty or unfinished reply fails `failed`, one cut at the output limit `truncated`.
class ServerCompleter final : public WorkspaceTextCompleter {
 public:
  explicit ServerCompleter(IdeAiClient& client) : client_(client) {}
  awaitable<void> complete(std::string userText, std::string systemText, platform::CancelSignal cancel,
                           PieceSink onPiece) override;

 private:
  IdeAiClient& client_;
};

/// The largest reply collected, in characters.
inline constexpr std::size_t kWorkspaceReplyLimit = 64000;
/// The largest "reply" text of the envelope, in characters.
inline constexpr std::size_t kWorkspaceReplyTextLimit = 4000;

/// Sends `user` as JSON and collects the whole answer; over the limit it stops the call and
/// fails `IdeAiFailure` `truncated`.
awaitable<std::string> completeWorkspaceReply(WorkspaceTextCompleter& completer, nlohmann::ordered_json user,
                                              std::string systemText);
/// The same, with an answer over the limit failing as a `WorkspaceEditFailure`.
awaitable<std::string> completeWorkspaceProposal(WorkspaceTextCompleter& completer, nlohmann::ordered_json user,
                                                 std::string systemText);

/// Decodes the answer's JSON envelope, with or without a ```json fence: the untrimmed
/// "reply" and the whole object. `FormatError` for anything that is not such an object or
/// whose "reply" is blank or too long.
std::pair<std::string, nlohmann::ordered_json> decodeWorkspaceReply(const std::string& text);

}  // namespace tarvik
