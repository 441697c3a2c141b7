#pragma once

#include "app/main_window/renewal_navigation.hpp"
#include "app/shell/agent_session_start.hpp"
#include "app/shell/development_state.hpp"
#include "app/shell/tarvik_ade_app.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/subscription.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tarvik::engine {
class Scheduler;
}

namespace tarvik::platform {
class TaskSet;
}

namespace tarvik {

class AdeAppServices;
class CustomerController;
struct CustomerIdeWorkspace;
class DeploymentController;
class DeploymentControllerProgressSource;
class ManagedSessionsPort;
class ManagedWorkspaceSessions;
class OperationalLogController;
class ProcessLauncher;
class ProjectFolderAdding;
class SignOutFlow;
class StoreScreenshotsController;
class TarvikWorkbenchState;
class WorkbenchLayoutState;

/// The banner above the window's content.
enum class AdeNotice {
  none,
  /// The team workspace's access was revoked or its controller reports a message.
  workspace,
  /// The connection to the server is not online.
  connection,
  /// The folder the program was launched on was not there.
  launchFolder,
};

/// What decides the banner: the first that holds wins, in this order.
struct AdeNoticeInputs {
  bool workspaceTrouble = false;
  bool connectionDown = false;
  bool launchFolderMissing = false;
};

/// The development environment's services and the features over them: the app's services,
/// the development state, operational logs, deployments, the store screenshots, agent
/// session starts, project adding and sign-out. It makes them in order, hands each the
/// others it needs, and releases them on `dispose`; the view reads it and answers what only
/// a view can (its inputs, the shown workbench, dialogs over the window). Loop thread only.
class AdeAppModel {
 public:
  /// What the model asks of the view showing it. The view outlives the model.
  class View {
   public:
    virtual ~View() = default;
    virtual const TarvikAdeApp::Props& props() const = 0;
    virtual bool shown() const = 0;
    /// Something the view shows changed.
    virtual void modelChanged() = 0;
    /// The development state changed.
    virtual void developmentChanged() = 0;
    virtual DevelopmentAccessInputs accessInputs() const = 0;
    /// The shown workbench, as the development state drives it; null while none is shown.
    virtual DevelopmentWorkbench* workbenchPort() = 0;
    /// The workbench of the current folder while it is mounted; else null.
    virtual TarvikWorkbenchState* shownWorkbench() = 0;
    /// Drops what the view holds over the shown workbench.
    virtual void releaseWorkbenchPort() = 0;
    /// Asks the main window to show a destination.
    virtual void navigate(RenewalDestination destination) = 0;
    /// The frames of the window showing the view.
    virtual engine::Scheduler& scheduler() = 0;
  };

  /// `home` is the key of the window's content, over which the model's dialogs show.
  AdeAppModel(View& view, engine::GlobalKey home);
  ~AdeAppModel();
  AdeAppModel(const AdeAppModel&) = delete;
  AdeAppModel& operator=(const AdeAppModel&) = delete;

  /// Makes what needs the view to read the model: session starts, adding, listeners,
  /// sign-out; then claims the launch notice.
  void start();
  void dispose();

  platform::TaskSet* tasks() const { return tasks_.get(); }
  /// Where the stops that go on after what they stop run (the store screenshots' and the
  /// services' after the app, the shown workbench's after it): the view's `closes`, else
  /// the model's own. `dispose` does not cancel them.
  platform::TaskSet* closes() const;
  const std::shared_ptr<AdeAppServices>& services() const { return services_; }
  const std::shared_ptr<DevelopmentState>& state() const { return state_; }
  const std::shared_ptr<AgentSessionStart>& sessionStart() const { return sessionStart_; }
  OperationalLogController* logs() const { return logs_.get(); }
  DeploymentController* deployments() const { return deployments_.get(); }
  DeploymentControllerProgressSource* deploymentSource() const { return deploymentSource_.get(); }
  const std::shared_ptr<ProcessLauncher>& deploymentLauncher() const { return deploymentLauncher_; }
  const std::shared_ptr<ProcessLauncher>& storeLauncher() const { return storeLauncher_; }
  /// Made on the first call; lives as long as the model.
  StoreScreenshotsController* storeScreenshots();
  const std::shared_ptr<ProjectFolderAdding>& adding() const { return adding_; }
  SignOutFlow* signOut() const { return signOut_.get(); }
  /// The managed sessions as the development state sees them; null while they do not exist.
  DevelopmentManagedSessions* managedPort();
  ManagedWorkspaceSessions* existingManaged() const;

  /// The banner the window shows now; `connection` is the session's controller above the
  /// view, if any.
  AdeNotice notice(const CustomerController* connection) const;
  static AdeNotice noticeFor(AdeNoticeInputs in);
  /// What the window says of a launch folder that was not there, until it is closed.
  const std::optional<std::string>& launchNotice() const { return launchNotice_; }
  void closeLaunchNotice();

  /// The title bar's role label. The sign-in gate opens the development environment for
  /// admin accounts only, so it is the admin's.
  std::string roleLabel() const;
  /// The account's business name, unless it is blank.
  std::optional<std::string> workspaceName() const;
  /// Whether the company budget shows: it is an admin's view of the selected workspace.
  bool showsCompanyUsage() const;
  static bool showsCompanyUsageFor(const std::optional<CustomerIdeWorkspace>& selected);

  /// Opens a project's folder; an agent's worktree only once git there would run nothing
  /// the agent left (else the window says why it stayed closed).
  void openProjectPath(std::string path);
  /// The add-project dialog, over the shown workbench; without one there is nothing to add
  /// the project to and the answer is no.
  awaitable<bool> addProject();
  /// A project chosen in the window's list, through the add flow.
  void pickProject(std::string path);
  /// Removes a project from the list; with the add flow, once the user agreed.
  void removeProject(std::string path);
  /// Opens the project in code mode and, once its workbench shows, its preview; false when
  /// local work is not allowed or the project did not open.
  awaitable<bool> openInPreview(std::string path);
  /// How the shown workbench takes a session that starts or opens: in `mode`, with the
  /// chat panel shown when `openChatPanel` asks for it (never hidden by it).
  static void showForSession(WorkbenchLayoutState& layout, TarvikShellMode mode, bool openChatPanel);

  /// The coroutine forms of a folder's trust and a project's selection, keeping their
  /// owners alive while they run.
  static awaitable<bool> trustedFolder(std::shared_ptr<AdeAppServices> services, std::string folder);
  static awaitable<bool> selectProject(std::shared_ptr<DevelopmentState> state, std::string path);

 private:
  /// The development state, once made, for the guards made before it.
  using StateSlot = std::shared_ptr<std::weak_ptr<DevelopmentState>>;

  void makeServices(const std::shared_ptr<ProcessLauncher>& launcher, const StateSlot& slot);
  TarvikAdeApp::PickFolder folderPicker(const std::shared_ptr<std::weak_ptr<ProjectFolderAdding>>& addingSlot) const;
  void makeDevelopmentState(TarvikAdeApp::PickFolder pickFolder);
  /// The features over the development state: operational logs, deployments, the agent
  /// team's access guards.
  void makeFeatures(const std::shared_ptr<ProcessLauncher>& launcher, const StateSlot& slot);
  void makeAdding(const std::shared_ptr<ProcessLauncher>& launcher, const StateSlot& slot);
  void listen();
  void makeSignOut();
  AgentSessionStart::Host sessionStartHost();

  View& view_;
  engine::GlobalKey home_;
  std::shared_ptr<ProcessLauncher> launcher_;
  StateSlot slot_;
  std::shared_ptr<std::weak_ptr<ProjectFolderAdding>> addingSlot_;

  std::unique_ptr<platform::TaskSet> tasks_;
  /// The stops' own set, when the view gives none.
  std::unique_ptr<platform::TaskSet> closes_;
  std::shared_ptr<AdeAppServices> services_;
  std::shared_ptr<DevelopmentState> state_;
  std::shared_ptr<AgentSessionStart> sessionStart_;
  std::unique_ptr<OperationalLogController> logs_;
  std::unique_ptr<DeploymentController> deployments_;
  std::unique_ptr<DeploymentControllerProgressSource> deploymentSource_;
  std::shared_ptr<ProcessLauncher> deploymentLauncher_;
  std::shared_ptr<ProcessLauncher> storeLauncher_;
  std::shared_ptr<StoreScreenshotsController> storeScreenshots_;
  std::unique_ptr<ManagedSessionsPort> managedPort_;
  std::shared_ptr<ProjectFolderAdding> adding_;
  std::unique_ptr<SignOutFlow> signOut_;
  platform::Subscription stateListener_;
  platform::Subscription workspacesListener_;
  std::optional<std::string> launchNotice_;
};

}  // namespace tarvik
