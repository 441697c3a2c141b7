#pragma once

#include "app/customer/records/customer_ide_workspaces.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik::platform {
class PreferencesStore;
}

namespace tarvik {

class DesktopSessionDatabase;
class ProjectRegistry;

// Identities of the development environment's per-workspace stores. The API base address
// is the cloud client's text form (with its final "/"); parts are joined by a bare "|".

/// The address, "|" and the user id: the team-workspace gate is rebuilt when it changes.
std::string workspaceHostKey(std::string_view apiBase, std::string_view userId);
/// SHA-256 of the host key as 64 lower-case hexadecimal digits: the scope of the user's
/// cached workspace list.
std::string workspaceCacheScope(std::string_view apiBase, std::string_view userId);
/// SHA-256 of address, user id and workspace id: names every store of one workspace.
std::string workspaceScopeOf(std::string_view apiBase, std::string_view userId, std::string_view workspaceId);
/// The scope, ":" and the catalogue's reopen counter.
std::string workspaceResourcesKey(std::string_view scope, std::int64_t reopenCounter);
/// "ide-workspaces/<scope>/agent-teams" under `applicationSupport` (made by its user).
std::filesystem::path agentTeamFolderOf(const std::filesystem::path& applicationSupport, std::string_view scope);

/// Preference key prefix of the last folder opened in a workspace scope.
inline constexpr std::string_view kLastWorkspacePrefix = "tarvik.workspace.last_root.";
/// Records `folder` as the scope's last folder; none removes the record.
awaitable<void> rememberWorkspace(platform::PreferencesStore& preferences, std::string scope,
                                  std::optional<std::filesystem::path> folder);
std::optional<std::filesystem::path> loadLastWorkspace(const platform::PreferencesStore& preferences,
                                                       std::string_view scope);

/// Hands out the folder named at launch; the first call that finds one takes it.
using ClaimLaunchRoot = std::function<std::optional<std::filesystem::path>()>;
/// Asks for sign-out; the chain never waits for its answer.
using WorkspaceSignOut = std::function<void()>;

/// What the application of one workspace is built from. The registry and the database
/// belong to the chain views that opened them and stay valid while the application is
/// shown; the receiver must not dispose or close them.
struct DesktopIdeWorkspaceContext {
  std::string scope;
  std::shared_ptr<ProjectRegistry> projects;
  /// The folder to open first.
  std::optional<std::filesystem::path> root;
  DesktopSessionDatabase* database = nullptr;
  std::filesystem::path agents;
  /// Stored session rows set aside at this open because they failed their check.
  std::size_t quarantinedSessions = 0;
};

/// The per-workspace resources before the session database.
struct WorkspaceResourcesLoad {
  std::filesystem::path agents;
  std::shared_ptr<ProjectRegistry> projects;
  std::optional<std::filesystem::path> root;
};

/// Loads the scope's project registry, claims the launch folder (remembering it as the
/// scope's last folder) or else takes the remembered one, and names the agent-team folder.
/// A failure after the registry was loaded disposes it before it is passed on.
awaitable<WorkspaceResourcesLoad> loadWorkspaceResources(std::string scope, platform::PreferencesStore& preferences,
                                                         std::filesystem::path applicationSupport,
                                                         ClaimLaunchRoot claimLaunchRoot);

/// An open session database whose rows all pass the builder-session check.
struct LocalWorkspaceOpen {
  std::unique_ptr<DesktopSessionDatabase> database;
  std::size_t quarantined = 0;
};

/// Opens the scope's session database and moves every row that fails the builder-session
/// check aside, so one damaged row does not lock the user out of the workspace. A newer
/// file, or any SQLite failure, closes the database and is passed on.
awaitable<LocalWorkspaceOpen> openLocalWorkspace(std::filesystem::path applicationSupport, std::string scope);

/// A session database open started ahead of the view that shows it, while the start still
/// waits for other answers (see `WorkspacePrefetch`). The view takes what arrived once:
/// the open, or none after a failure (already logged). A database nobody took is closed
/// with this object, or on arrival once this object has gone. Loop thread only.
class EarlyLocalWorkspaceOpen {
 public:
  EarlyLocalWorkspaceOpen(std::filesystem::path applicationSupport, std::string scope);
  ~EarlyLocalWorkspaceOpen();
  EarlyLocalWorkspaceOpen(const EarlyLocalWorkspaceOpen&) = delete;
  EarlyLocalWorkspaceOpen& operator=(const EarlyLocalWorkspaceOpen&) = delete;

  /// The open itself, for the owner's task set to run.
  awaitable<void> run();

  const std::string& scope() const { return scope_; }
  bool arrived() const;
  /// True once `take` has been called.
  bool taken() const { return taken_; }
  /// What arrived; none after a failure, and on every later call.
  std::optional<LocalWorkspaceOpen> take();
  /// Calls `then` on arrival, or at once when the open has arrived.
  void whenArrived(std::function<void()> then);

  /// What the run hands over; shared with it, as the run may outlive this object.
  struct Arrival;

 private:
  std::filesystem::path applicationSupport_;
  std::string scope_;
  std::shared_ptr<Arrival> arrival_;
  bool taken_ = false;
};

/// The project registry and session database of one workspace, loading before the view
/// that shows them: the development environment starts them for the workspace selected at
/// the last start while it asks the cloud which one is selected now. A `WorkspaceResources`
/// of the same scope adopts both; a registry nobody took is disposed, and a database
/// closed, with this object, or on arrival once it has gone. Loop thread only.
class WorkspacePrefetch {
 public:
  WorkspacePrefetch(std::string scope, platform::PreferencesStore& preferences, std::filesystem::path applicationSupport);
  ~WorkspacePrefetch();
  WorkspacePrefetch(const WorkspacePrefetch&) = delete;
  WorkspacePrefetch& operator=(const WorkspacePrefetch&) = delete;

  /// The registry's load, for the owner's task set to run beside `database()->run()`.
  awaitable<void> runRegistry();

  const std::string& scope() const { return scope_; }
  const std::shared_ptr<EarlyLocalWorkspaceOpen>& database() const { return database_; }
  /// Marks this as taken by the view of its scope; no other view adopts it.
  void adopt() { adopted_ = true; }
  bool adopted() const { return adopted_; }
  bool registryArrived() const;
  /// The arrived registry, now the caller's to dispose; null after a failed load (logged)
  /// and on every later call.
  std::shared_ptr<ProjectRegistry> takeRegistry();
  /// Calls `then` on the registry's arrival, or at once when it has arrived.
  void whenRegistryArrived(std::function<void()> then);

  /// What the registry's run hands over; shared with it, as the run may outlive this object.
  struct Arrival;

 private:
  std::string scope_;
  platform::PreferencesStore& preferences_;
  std::shared_ptr<EarlyLocalWorkspaceOpen> database_;
  std::shared_ptr<Arrival> arrival_;
  bool adopted_ = false;
};

/// The minimal kit application that the chain's waiting, failure and gate screens stand
/// in: the product's dark theme, the system's mode, English (United States). The frame keeps
/// its first route, so each screen gets its own `key`.
engine::WidgetRef workspaceChainApp(engine::Key key, engine::WidgetRef home);

/// A waiting screen: a spinner over `message`.
engine::WidgetRef workspaceWaitingScreen(engine::Key key, std::string message);

struct WorkspaceScreenAction {
  engine::Key key;
  std::string label;
  std::function<void()> onPressed;
};
/// A failure screen: `message` over a row of buttons.
engine::WidgetRef workspaceFailureScreen(engine::Key key, std::string message, std::vector<WorkspaceScreenAction> actions);

/// Opens the session database of its scope (once per scope and retry) and shows what
/// `builder` makes from it. While opening it shows a waiting screen; after a failure a
/// screen with "다시 시도" and "로그아웃". An open that was replaced, or whose view went
/// away, closes its database when it arrives; the shown database is closed with the view.
class DesktopLocalWorkspace final : public engine::StatefulWidget {
 public:
  using Builder = std::function<engine::WidgetRef(engine::BuildContext&, DesktopSessionDatabase&, std::size_t quarantined)>;
  struct Props {
    engine::Key key{};
    std::string scope{};
    std::filesystem::path applicationSupport{};
    WorkspaceSignOut signOut{};
    Builder builder{};
    /// An open of this scope already started; its outcome is shown without opening again,
    /// at once when it has arrived. A retry opens afresh.
    std::shared_ptr<EarlyLocalWorkspaceOpen> early{};
  };
  static constexpr std::string_view kOpening = "로컬 작업 기록을 불러오는 중…";
  static constexpr std::string_view kFailed = "로컬 작업 기록을 열지 못했어요. 디스크 공간과 접근 권한을 확인해 주세요.";

  explicit DesktopLocalWorkspace(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// Loads the resources of one workspace (once per scope and retry) and then shows the
/// workspace's session database, building the application from both with `builder`; with
/// a `prefetch` of its scope, from what that loaded. While loading it shows a waiting
/// screen; after a failure a screen with "다시 시도". A
/// load that was replaced, or whose view went away, disposes its registry on arrival; the
/// shown registry is disposed with the view.
class WorkspaceResources final : public engine::StatefulWidget {
 public:
  using Builder = std::function<engine::WidgetRef(engine::BuildContext&, const DesktopIdeWorkspaceContext&)>;
  struct Props {
    engine::Key key{};
    std::string scope{};
    CustomerIdeWorkspace workspace{};
    /// Must outlive the view and its loads.
    platform::PreferencesStore* preferences = nullptr;
    std::filesystem::path applicationSupport{};
    ClaimLaunchRoot claimLaunchRoot{};
    WorkspaceSignOut signOut{};
    Builder builder{};
    /// Loads already started; taken when they are of this scope and no view took them.
    std::shared_ptr<WorkspacePrefetch> prefetch{};
  };
  static constexpr std::string_view kOpening = "작업 공간을 여는 중…";
  static constexpr std::string_view kFailed = "이 작업 공간의 로컬 기록을 열지 못했어요.";

  explicit WorkspaceResources(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
