#pragma once

#include "app/agent_team/agent_resource_monitor.hpp"
#include "app/projects/project_registry.hpp"
#include "app/shell/workbench_layout.hpp"
#include "app/shell/workspace_scope.hpp"
#include "app/views/disposition_request.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::platform {
class PreferencesStore;
}

namespace tarvik {

/// What the access rules read, taken afresh at every use.
struct DevelopmentAccessInputs {
  /// From the team-workspace controller.
  bool switching = false;
  bool revoked = false;
  bool departureFailed = false;
  /// The role in the selected workspace; none when nothing is selected.
  std::optional<std::string> role{};
  /// The catalogue was confirmed by the server in this run (an offline copy is not).
  bool catalogConfirmed = false;
  /// From the session controller; none when no session controller is in scope.
  std::optional<bool> signedIn{};
  std::optional<bool> online{};
  /// The account was restored without the server; read only without a session controller.
  bool offlineInput = false;
};

/// The access rules of the development environment.
struct DevelopmentAccess {
  static bool workspaceAllowed(const DevelopmentAccessInputs& in);
  static bool localAllowed(const DevelopmentAccessInputs& in);
  static bool remoteAllowed(const DevelopmentAccessInputs& in);
  /// The managed sessions' own check: like the workspace rule but blind to a running
  /// switch, and needing a signed-in account when a session controller is in scope.
  static bool managedAllowed(const DevelopmentAccessInputs& in);
};

/// What the state needs of the mounted workbench.
class DevelopmentWorkbench {
 public:
  virtual ~DevelopmentWorkbench() = default;
  /// Asks the disposition of unsaved documents and running sessions, runs `finish`, then
  /// stops the folder's services; false when cancelled.
  virtual awaitable<bool> closeWorkspace(WorkspaceScope::StopCallback finish, views::TarvikClosePurpose purpose,
                                         std::optional<std::string> targetProjectName) = 0;
  virtual TarvikShellMode mode() const = 0;
  /// The trust decision and registration of a folder the user picked.
  virtual awaitable<bool> admitFolder(std::filesystem::path folder, ProjectSource source) = 0;
  /// Fails while an open document holds unsaved changes.
  virtual awaitable<void> requireManagedEditable() = 0;
  /// The git panel runs stage, commit or push.
  virtual bool gitWriting() const = 0;
  /// Waits for the folder's services to open; false when the opening failed.
  virtual awaitable<bool> opening() { co_return true; }
  /// Opens `path` in the editor at `line` and `column` while `isCurrent` holds.
  virtual void openAtLocation(std::string path, int line, int column, std::function<bool()> isCurrent) {
    (void)path, (void)line, (void)column, (void)isCurrent;
  }
};

/// What the state needs of the managed agent sessions.
class DevelopmentManagedSessions {
 public:
  virtual ~DevelopmentManagedSessions() = default;
  virtual awaitable<void> closeProject(std::string projectRoot) = 0;
  virtual void finishedDeparture(const std::string& projectRoot) = 0;
  virtual awaitable<void> close() = 0;
  virtual bool isWriting() const = 0;
  /// Live conversations of every project.
  virtual int liveCount() const = 0;
  virtual std::string canonicalRoot(const std::string& path) const = 0;
};

/// The application state of the development environment for one signed-in admin in one
/// team workspace: the one open folder and shell mode, the access rules handed to the
/// services as guards, and opening, switching, closing and removing project folders. Every
/// departure from a folder goes through `releaseCurrent`, so the workbench asks about
/// unsaved work once and the folder's managed sessions stop after the user agreed and
/// before the folder's services go. Loop thread only; every step re-checks after each wait
/// that the state is still mounted.
class DevelopmentState : public engine::ChangeNotifier {
 public:
  using BeforeTeardown = std::function<awaitable<std::optional<bool>>()>;
  using PickFolder = std::function<awaitable<std::optional<std::filesystem::path>>(std::optional<std::filesystem::path> start)>;

  struct Options {
    boost::asio::any_io_executor executor{};
    std::string scope;
    std::shared_ptr<ProjectRegistry> projects;
    /// Must outlive the state.
    platform::PreferencesStore* preferences = nullptr;
    std::optional<std::filesystem::path> initialRoot{};
    std::function<DevelopmentAccessInputs()> access{};
    /// The mounted workbench, or null.
    std::function<DevelopmentWorkbench*()> workbench{};
    /// The managed sessions when they exist, or null.
    std::function<DevelopmentManagedSessions*()> managedSessions{};
    /// The agent team holds file work of its own.
    std::function<bool()> agentTeamBusy{};
    std::function<awaitable<bool>(std::string folder)> isTrusted{};
    /// Asks the trust question for a repository over the workbench with the note why trust
    /// is needed; nothing when it could not be asked or was dismissed.
    std::function<awaitable<std::optional<bool>>(std::string repository, std::string note)> confirmTrust{};
    PickFolder pickFolder{};
    /// The app-wide features' stops, in the order they run on close.
    std::function<void()> suspendOperationalLogs{};
    std::function<void()> stopObservingDeployments{};
    std::function<awaitable<void>()> closeStoreScreenshots{};
    std::function<awaitable<void>()> closeAgentTeam{};
    /// Asks the main window to show the workbench.
    std::function<void()> showWorkbench{};
  };

  static constexpr const char* kRemoteRefused = "인터넷에 연결해 권한을 확인하면 외부 에이전트를 사용할 수 있습니다.";
  static constexpr const char* kLocalRefused = "지금 이 작업 공간에서는 로컬 에이전트 작업을 시작할 수 없습니다.";
  static constexpr const char* kManagedRefused = "현재 작업 공간의 세션 권한을 다시 확인해 주세요.";
  static constexpr const char* kUntrusted =
      "신뢰한 프로젝트에서 세션을 시작해 주세요. 설정 › 저장소 신뢰에서 이 프로젝트의 저장소를 «신뢰하기»로 바꿀 수 있어요.";
  static constexpr const char* kProjectChanged = "열린 프로젝트가 바뀌었습니다.";

  explicit DevelopmentState(Options options);
  ~DevelopmentState() override;

  const std::optional<std::filesystem::path>& root() const { return root_; }
  TarvikShellMode mode() const { return mode_; }
  /// Changes with every folder switch: the key of the workbench view.
  std::uint64_t workbenchGeneration() const { return workbenchGeneration_; }
  bool sidebarCollapsed() const { return sidebarCollapsed_; }
  void setSidebarCollapsed(bool collapsed);
  std::int64_t newAppRequests() const { return newAppRequests_; }
  const std::string& managedOwner() const { return options_.scope; }
  ProjectRegistry& projects() { return *options_.projects; }

  bool workspaceAllowed() const { return DevelopmentAccess::workspaceAllowed(inputs()); }
  bool localAllowed() const { return DevelopmentAccess::localAllowed(inputs()); }
  bool remoteAllowed() const { return DevelopmentAccess::remoteAllowed(inputs()); }
  bool managedWriting() const;
  bool unmanagedBusy() const;

  /// Guards of the agent team; fail with a `StateError` when refused.
  awaitable<void> requireLocalAccess();
  awaitable<void> requireRemoteAccess();
  /// Guard of the managed sessions for a request of `owner` on `projectRoot`.
  awaitable<void> requireManagedAccess(std::string owner, std::string projectRoot);
  /// The managed sessions' request guard: access, then the open folder must be the
  /// request's root and hold no unsaved documents.
  awaitable<void> requireManagedRequest(std::string owner, std::string projectRoot);

  /// The deployment controller's connect guard and trust check: server work must be
  /// allowed, and the repository trusted (asked for at connect, never by the check);
  /// refusals are `DeploymentFailure` of kind denied.
  awaitable<void> deploymentConnectGuard(std::string repository);
  awaitable<void> deploymentTrustCheck(std::string repository);
  /// The same for the operational logs, failing with `OperationalLogFailure` denied.
  awaitable<void> logsConnectGuard(std::string repository);
  awaitable<void> logsTrustCheck(std::string repository);
  static constexpr const char* kDeploymentTrustNote = "배포 연결에는 이 저장소에 대한 신뢰가 필요합니다.";
  static constexpr const char* kLogsTrustNote = "로그 연결에는 이 저장소에 대한 신뢰가 필요합니다.";

  bool isOpen(const std::string& path) const;
  awaitable<bool> selectProject(std::string path, std::optional<TarvikShellMode> mode = std::nullopt);
  awaitable<bool> releaseCurrent(views::TarvikClosePurpose purpose, std::optional<std::string> targetProjectName = std::nullopt,
                                 BeforeTeardown beforeTeardown = {});
  void switchTo(std::optional<std::filesystem::path> folder, std::optional<TarvikShellMode> mode = std::nullopt);
  awaitable<void> closeAppFeatures();
  awaitable<void> openWorkspace();
  awaitable<bool> openProjectPath(std::string path);
  awaitable<void> addProject(std::string path, ProjectSource source, std::optional<TarvikShellMode> mode);
  awaitable<void> removeProject(std::string path);
  awaitable<void> closeWorkspace();
  /// Opens a knowledge document's source in the workbench at `line` (1 for 0 or less);
  /// nothing when the path leaves `folder`, the folder is no longer the open one, or the
  /// workbench's opening failed.
  awaitable<void> openKnowledgeSource(std::string folder, std::string relativePath, int line);
  void askNewApp(std::string name);
  std::optional<std::string> takeNewAppName();
  /// Registered projects, then the open folder when it is not registered under exactly its
  /// path, then `extra` (the workbench's terminal sessions).
  std::vector<ResourceWorkspace> resourceWorkspaces(std::vector<ResourceWorkspace> extra = {});

  /// The view went away: every later step stops at its next check.
  void unmount();
  bool mounted() const { return mounted_; }
  void dispose() override;

 private:
  DevelopmentAccessInputs inputs() const;
  std::string targetNameOf(const std::string& path) const;
  DevelopmentWorkbench* workbench() const { return options_.workbench ? options_.workbench() : nullptr; }
  DevelopmentManagedSessions* managed() const { return options_.managedSessions ? options_.managedSessions() : nullptr; }
  void checkManaged(const std::string& owner) const;
  awaitable<void> connectGuard(std::string repository, std::string note, std::function<void()> deny);
  awaitable<void> trustCheck(std::string repository, std::function<void()> deny);

  Options options_;
  std::optional<std::filesystem::path> root_;
  TarvikShellMode mode_ = TarvikShellMode::chat;
  std::uint64_t workbenchGeneration_ = 0;
  bool sidebarCollapsed_ = false;
  std::optional<std::string> pendingNewAppName_;
  std::int64_t newAppRequests_ = 0;
  bool mounted_ = true;
  platform::Subscription registryListener_;
  /// The records of opened folders and the opens asked from the resource rows. The records
  /// are written to their end even when the state goes; an open stops with the state.
  platform::TaskSet tasks_;
  platform::WeakPtrFactory<DevelopmentState> weak_{this};
};

}  // namespace tarvik
