#pragma once

#include "app/builder/workspace_chat.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/weak_ptr.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

class ProcessLauncher;
class WorkspaceEditor;
class WorkspaceTextCompleter;

/// Where builder sessions are kept: one row per session holding its JSON, and the active
/// session of each project. The desktop's session database is one.
class BuilderSessionRows {
 public:
  virtual ~BuilderSessionRows() = default;
  /// Inserts the row, or replaces project and content of the row with that "id".
  virtual void writeSession(const nlohmann::ordered_json& row) = 0;
  virtual void activate(const std::string& project, const std::string& sessionId) = 0;
  /// Rows in insertion order, each with "id", "project" and "active" set.
  virtual std::vector<nlohmann::ordered_json> readSessions() = 0;
  virtual void close() = 0;
};

/// One conversation of a project's builder chat.
class BuilderSession {
 public:
  using LocalTime = std::chrono::system_clock::time_point;

  explicit BuilderSession(std::string id, std::optional<LocalTime> createdAt = std::nullopt,
                          std::optional<nlohmann::ordered_json> legacyBuilder = std::nullopt);

  const std::string& id() const { return id_; }
  LocalTime createdAt() const { return createdAt_; }
  const nlohmann::ordered_json& legacyBuilder() const { return legacyBuilder_; }
  WorkspaceChatController* controller() const { return controller_.get(); }

  std::optional<std::string> workspaceTitle() const;
  std::optional<std::string> workspaceStatus() const;

 private:
  friend class BuilderSessionStore;
  bool isEmpty() const;
  std::string draft() const;

  std::string id_;
  LocalTime createdAt_;
  nlohmann::ordered_json legacyBuilder_;
  std::optional<nlohmann::ordered_json> storedSnapshot_;
  std::unique_ptr<WorkspaceChatController> controller_;
  platform::Subscription controllerListener_;
  /// The controller's revision when its row was last written.
  std::uint64_t savedRevision_ = 0;
  /// A draft typed since then waits for its write.
  bool draftUnsaved_ = false;
};

/// The builder sessions of every project of one workspace scope, kept in the session rows,
/// with the active session of each project. A failed write never reaches the caller: it
/// sets `saveError` until `retrySave`. Every change of a chat rewrites its session's row
/// at once, except that, given a `Later`, a change of the draft alone is written a little
/// later, once for all the keys typed meanwhile (and at the latest by `dispose`): a row can
/// hold megabytes of edits, too much to rewrite at every key.
class BuilderSessionStore : public engine::ChangeNotifier {
 public:
  /// Runs the callback it is given a little later on the loop thread (a few hundred
  /// milliseconds: the draft's write waits for a pause in the typing that long).
  using Later = std::function<void(std::function<void()>)>;

  static constexpr std::string_view kSaveErrorText =
      "로컬 저장에 실패했어요. 앱을 닫기 전에 저장을 다시 시도해 주세요.";

  /// Loads every row; the first invalid row's `FormatError` ends the construction.
  /// `completer` is shared by the editors of every session's chat; without it the chats
  /// have no editor and send nothing.
  explicit BuilderSessionStore(std::unique_ptr<BuilderSessionRows> rows,
                               std::shared_ptr<WorkspaceTextCompleter> completer = nullptr, Later later = nullptr);
  ~BuilderSessionStore() override;

  /// Throws `FormatError` (or the date parse error) for a row that is not a session row.
  static void validateRow(const nlohmann::ordered_json& row);

  BuilderSession& activeFor(const std::string& project);
  void activate(const std::string& project, const std::string& sessionId);
  std::vector<const BuilderSession*> sessionsFor(const std::string& project) const;
  BuilderSession& startNew(const std::string& project);
  /// The session's chat, restored from its stored snapshot on first use, with an editor
  /// of the store's completer and `launcher` (which must outlive the store); without
  /// either the chat has no editor. A snapshot that fails its check throws its
  /// `FormatError` and stays stored.
  WorkspaceChatController& workspaceChatFor(BuilderSession& session, ProcessLauncher* launcher = nullptr);
  void retrySave();
  /// Releases every controller and closes the rows; only the first call acts.
  void dispose() override;

  const std::optional<std::string>& saveError() const { return saveError_; }
  std::uint64_t revision() const { return revision_; }

  /// "YYYY-MM-DDTHH:MM:SS.mmm" (microseconds when not zero) in local time.
  static std::string formatLocalTime(BuilderSession::LocalTime time);
  /// Throws `FormatError` for text that is no ISO 8601 local date-time.
  static BuilderSession::LocalTime parseLocalTime(const std::string& text);

 private:
  BuilderSession& add(const std::string& project, bool notify);
  void save(BuilderSession& session);
  void changed(BuilderSession& session);
  void scheduleDrafts();
  void writeDrafts();
  template <class Action>
  void persist(Action action);
  void bump();

  std::unique_ptr<BuilderSessionRows> rows_;
  std::shared_ptr<WorkspaceTextCompleter> completer_;
  Later later_;
  bool draftsScheduled_ = false;
  std::uint64_t draftChanges_ = 0;
  std::vector<std::pair<std::string, std::vector<std::unique_ptr<BuilderSession>>>> sessions_;
  std::map<std::string, std::string> active_;
  std::optional<std::string> saveError_;
  std::uint64_t revision_ = 0;
  bool disposed_ = false;
  platform::WeakPtrFactory<BuilderSessionStore> weak_{this};
};

}  // namespace tarvik
