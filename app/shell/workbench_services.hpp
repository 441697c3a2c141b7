#pragma once

#include "app/contracts/document_results.hpp"
#include "app/shell/workspace_scope.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::platform {
class Clock;
class PreferencesStore;
}  // namespace tarvik::platform

namespace tarvik {

class ContractRegistry;
class DocumentBufferRegistry;
class EditorDocumentSource;
class EditorSessionBloc;
class FileChangeWatcher;
class HumanEditWriter;
class LanguageServerService;
class ProblemQuickFixUseCase;
class ProblemsBloc;
class TarvikDiagnosticsSink;
class TerminalSessionManager;
struct FileChange;
struct TarvikProblemEntry;
struct TerminalShellProfile;

/// The services of one open folder and their lifetime: created once, one after another,
/// by `start`; stopped by `closeWorkspace` (after asking about unsaved documents and
/// running sessions) or, without waiting, by `dispose`. With no folder there is no
/// service at all. Loop thread only.
///
/// A creation step that finishes after `dispose` makes nothing, so no child process
/// outlives the workbench.
/// The answer to the platform's request to end the program.
enum class AppExitResponse { exit, cancel };

class WorkbenchServices final : public ShellCloseActions {
 public:
  static constexpr std::chrono::milliseconds kGitRefreshDelay{400};
  static constexpr const char* kNoWorkspaceMessage = "워크스페이스가 열려 있지 않습니다";

  struct Options {
    boost::asio::any_io_executor executor;
    /// Must outlive the services, as must `contracts` and `preferences`.
    platform::Clock* clock = nullptr;
    std::optional<std::filesystem::path> folder;
    /// Source of the launcher, the diagnostics sink (a `TarvikDiagnosticsSink`) and the
    /// semantic-token sink.
    ContractRegistry* contracts = nullptr;
    /// The terminal settings (shell and scrollback) live here.
    platform::PreferencesStore* preferences = nullptr;
    /// Names of the managed agent conversations live in the folder.
    std::function<std::vector<std::string>()> managedSessionNames;
    /// Starts detecting the folder's run targets (not awaited).
    std::function<void()> detectRunTargets;
    /// Reads git status again; called 400 ms after the last applied save.
    std::function<void()> refreshGitStatus;
    /// Closes the app's own features before quitting.
    std::function<awaitable<void>()> closeAppFeatures;
    /// The view should rebuild.
    std::function<void()> changed;
    /// Closes the folder's content search (it lives with the explorer's tree load).
    std::function<awaitable<void>()> cancelSearches{};
    /// Opens a problem's file at its position for a quick fix: true when the editor took
    /// it and `isCurrent` still holds. Unset, no problem opens and no quick fix starts.
    std::function<awaitable<bool>(std::shared_ptr<const TarvikProblemEntry>, std::function<bool()> isCurrent)>
        openProblem{};
    /// Where the stops that `dispose` leaves running go (the language server's, the
    /// watcher's); they run to their end there. Must outlive `dispose`. None: the services'
    /// own tasks.
    platform::TaskSet* closes = nullptr;
  };

  explicit WorkbenchServices(Options options);
  ~WorkbenchServices() override;
  WorkbenchServices(const WorkbenchServices&) = delete;
  WorkbenchServices& operator=(const WorkbenchServices&) = delete;

  /// Creates the writer and starts opening the services; nothing waits for it here.
  void start();
  /// Waits until the opening ended; a failed opening counts as ended.
  awaitable<void> opened();
  /// Releases everything at once, starting the language server's stop without waiting.
  void dispose();
  bool isDisposed() const { return disposed_; }

  /// Saves one open document through the editor session.
  awaitable<HumanWriteResult> save(std::string pathKey);
  /// True when the app's features closed, false when that failed.
  awaitable<bool> stopAppAgents();
  /// Closes the folder: false only when the close was cancelled. With no folder open
  /// only `stop` runs (nothing counts as yes).
  awaitable<bool> closeWorkspace(WorkspaceScope::StopCallback stop, WorkspaceScope::AskDisposition ask);

  /// The platform's exit request (the window's close and the quit command both come
  /// here): closes the open folder for quitting, with `stopAppAgents` as the stop, so
  /// unsaved edits are asked about before the program ends.
  awaitable<AppExitResponse> didRequestAppExit(WorkspaceScope::AskDisposition ask);

  const std::optional<std::filesystem::path>& folder() const { return options_.folder; }
  const boost::asio::any_io_executor& executor() const { return options_.executor; }
  const WorkspaceScope* scope() const { return scope_.get(); }
  DocumentBufferRegistry* registry() const { return registry_.get(); }
  EditorSessionBloc* session() const { return session_.get(); }
  FileChangeWatcher* watcher() const { return watcher_.get(); }
  TerminalSessionManager* terminals() const { return terminals_.get(); }
  /// The shell the terminals run, once the terminal step has loaded it.
  const TerminalShellProfile* shellProfile() const { return shellProfile_.get(); }
  LanguageServerService* languageServer() const { return languageServer_.get(); }
  ProblemsBloc* problems() const { return problems_.get(); }
  HumanEditWriter* writer() const { return writer_.get(); }
  const std::optional<std::string>& lastSaveText() const { return lastSaveText_; }
  /// The display name of an open document, else the path key.
  std::string labelOf(const std::string& pathKey) const;

  // The close steps.
  std::vector<std::string> dirtyPathKeys() override;
  std::vector<std::string> runningSessionNames() override;
  awaitable<void> cancelSearches() override;
  awaitable<void> stopLanguageServer() override;
  awaitable<void> terminateSessions() override;
  awaitable<void> stopWatching() override;
  awaitable<void> releaseBuffers() override;

 private:
  static awaitable<void> createService(platform::WeakPtr<WorkbenchServices> weak, WorkspaceScopeService service);
  void createDocumentBuffers();
  void createFileWatcher();
  void createTerminalSessions(TerminalShellProfile profile);
  void createLanguageServer();
  void syncWatchedDocuments();
  void onExternalChange(const FileChange& change);
  void scheduleGitStatusRefresh();
  void notifyChanged();

  Options options_;
  TarvikDiagnosticsSink* diagnostics_ = nullptr;
  std::unique_ptr<HumanEditWriter> writer_;
  std::shared_ptr<DocumentBufferRegistry> registry_;
  std::unique_ptr<EditorSessionBloc> session_;
  std::shared_ptr<FileChangeWatcher> watcher_;
  platform::Subscription changeSubscription_;
  platform::Subscription registryListener_;
  std::unique_ptr<TerminalShellProfile> shellProfile_;
  std::unique_ptr<TerminalSessionManager> terminals_;
  std::shared_ptr<EditorDocumentSource> documentSource_;
  std::shared_ptr<LanguageServerService> languageServer_;
  std::unique_ptr<ProblemQuickFixUseCase> quickFixes_;
  std::unique_ptr<ProblemsBloc> problems_;
  std::shared_ptr<WorkspaceScope> scope_;
  std::optional<platform::SharedResult<void>> opening_;
  platform::Subscription gitTimer_;
  std::optional<std::string> lastSaveText_;
  bool disposed_ = false;
  /// The language server's start and the watcher's document list; `dispose` cancels the
  /// list's updates.
  platform::TaskSet tasks_;
  // Last member: weak pointers are null before the services above are destroyed.
  platform::WeakPtrFactory<WorkbenchServices> weak_{this};
};

}  // namespace tarvik
