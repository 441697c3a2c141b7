#pragma once

#include "app/builder/workspace_edit_completion.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "platform/async/awaitable.hpp"

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace tarvik::testing {

/// Answers each completion with the next scripted reply and keeps what was asked.
class ScriptedCompleter final : public WorkspaceTextCompleter {
 public:
  std::deque<std::string> replies;
  std::vector<nlohmann::ordered_json> users;
  std::vector<std::string> systems;
  /// Runs before the reply is given; may throw to fail the turn.
  std::function<void()> onTurn;

  awaitable<void> complete(std::string userText, std::string systemText, platform::CancelSignal,
                           PieceSink onPiece) override {
    users.push_back(nlohmann::ordered_json::parse(userText));
    systems.push_back(std::move(systemText));
    if (onTurn) onTurn();
    if (replies.empty()) throw IdeAiFailure(IdeAiFailureKind::failed);
    auto reply = std::move(replies.front());
    replies.pop_front();
    onPiece(std::move(reply));
    co_return;
  }
};

/// Answers `git ls-files` with a scripted listing, an exit code, or a start failure.
class ListingLauncher final : public ProcessLauncher {
 public:
  std::string listing;
  int exitCode = 0;
  bool missing = false;
  std::vector<ProcessLaunchRequest> requests;

  void list(const std::vector<std::string>& paths) {
    listing.clear();
    for (const auto& p : paths) listing += p + '\0';
  }
  awaitable<ProcessRunResult> run(ProcessLaunchRequest request) override {
    requests.push_back(request);
    if (missing) throw std::system_error(ENOENT, std::system_category(), "cannot start \"git\"");
    co_return ProcessRunResult{exitCode, listing, ""};
  }
  awaitable<std::unique_ptr<LaunchedProcess>> start(ProcessLaunchRequest) override { throw std::logic_error("unused"); }
  awaitable<std::unique_ptr<PtyHandle>> startPty(PtyLaunchRequest) override { throw std::logic_error("unused"); }
};

}  // namespace tarvik::testing
