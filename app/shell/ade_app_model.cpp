#include "app/shell/ade_app_model.hpp"

#include "app/agent/managed_agent_host.hpp"
#include "app/agent_team/agent_team_feature.hpp"
#include "app/agent_team/agent_worktree_check.hpp"
#include "app/builder/builder_session_store.hpp"
#include "app/cloud/customer_controller.hpp"
#include "app/contracts/contract_registry.hpp"
#include "app/customer/controllers/customer_ide_workspace_controller.hpp"
#include "app/projects/folder_dialog_unavailable.hpp"
#include "app/projects/project_path_rules.hpp"
#include "app/projects/views/add_project_dialog.hpp"
#include "app/projects/views/deployment_progress.hpp"
#include "app/projects/views/project_removal_dialogs.hpp"
#include "app/settings/desktop_notifications.hpp"
#include "app/settings/trust_dialog.hpp"
#include "app/settings/trust_store.hpp"
#include "app/shell/ade_app_folders.hpp"
#include "app/shell/ade_app_operations.hpp"
#include "app/shell/ade_app_services.hpp"
#include "app/shell/ade_app_session_views.hpp"
#include "app/shell/development_state_ports.hpp"
#include "app/shell/project_folder_adding.hpp"
#include "app/shell/sign_out_flow.hpp"
#include "app/shell/sign_out_flow_dialogs.hpp"
#include "app/shell/tarvik_workbench.hpp"
#include "app/shell/workbench_layout.hpp"
#include "app/shell/workbench_run_preview.hpp"
#include "app/store_screenshots/store_screenshots_controller.hpp"
#include "app/store_screenshots/store_screenshots_desktop.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "platform/async/cancelled.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

namespace tarvik {
namespace {

awaitable<void> adeCloseTeam(std::shared_ptr<AgentTeamFeature> feature) { co_await feature->close(); }

awaitable<void> adeCloseStoreScreenshots(std::shared_ptr<StoreScreenshotsController> controller) {
  if (controller) co_await controller->close();
}

// The agent team holds its guards as long as it lives, which may be longer than the state.
awaitable<void> adeRemoteGuard(std::weak_ptr<DevelopmentState> weak) {
  auto state = weak.lock();
  if (!state) throw platform::StateError(DevelopmentState::kRemoteRefused);
  co_await state->requireRemoteAccess();
}

awaitable<void> adeLocalGuard(std::weak_ptr<DevelopmentState> weak) {
  auto state = weak.lock();
  if (!state) throw platform::StateError(DevelopmentState::kLocalRefused);
  co_await state->requireLocalAccess();
}

awaitable<void> adeManagedAccess(std::weak_ptr<DevelopmentState> weak, ManagedAgentRequestContext context) {
  auto state = weak.lock();
  if (!state) throw platform::StateError(DevelopmentState::kManagedRefused);
  co_await state->requireManagedAccess(context.ownerId, context.projectRoot);
}

awaitable<void> adeManagedRequest(std::weak_ptr<DevelopmentState> weak, ManagedAgentRequestContext context) {
  auto state = weak.lock();
  if (!state) throw platform::StateError(DevelopmentState::kProjectChanged);
  co_await state->requireManagedRequest(context.ownerId, context.projectRoot);
}

awaitable<int> adeRunningTeamTasks(std::shared_ptr<AgentTeamFeature> team) {
  if (!team) co_return 0;
  co_return co_await team->runningTasks();
}

awaitable<void> adeClearNotices(DesktopNotifications* notifications) {
  if (notifications) co_await notifications->clearPending();
}

/// The trust question for a repository that a connection needs, recorded in the trust
/// store; nothing when it could not be asked or was dismissed.
awaitable<std::optional<bool>> adeConfirmConnectTrust(engine::GlobalKey home, std::shared_ptr<AdeAppServices> services,
                                                      std::string repository, std::string note) {
  engine::Element* context = home.currentContext();
  const WorkspaceTrustStore* store = services ? services->trustStore() : nullptr;
  if (!context || !store) co_return std::nullopt;
  auto trust = co_await confirmWorkspaceTrust(*context, *store, std::move(repository), TrustReason::opened, std::move(note));
  if (!trust) co_return std::nullopt;
  co_return *trust == WorkspaceTrust::trusted;
}

/// The trust question over the window; nothing once the window is gone.
awaitable<std::optional<WorkspaceTrust>> adeAskTrust(engine::GlobalKey home, TrustQuestion question) {
  engine::Element* context = home.currentContext();
  if (!context) co_return std::nullopt;
  WorkspaceTrustDialogOptions options;
  options.restrictedNote = question.restrictedNote;
  co_return co_await showWorkspaceTrustDialog(*context, question.path, question.remote, options);
}

/// The folder dialog of "폴더 열기"; a desktop without one gets the add-project dialog, which
/// says so and takes a typed path, instead of nothing at all.
awaitable<std::optional<std::filesystem::path>> adePickOrOfferAdding(
    std::shared_ptr<std::weak_ptr<ProjectFolderAdding>> adding, std::optional<std::filesystem::path> start) {
  bool unavailable = false;
  try {
    co_return co_await pickWorkspaceFolderOrThrow(std::move(start));
  } catch (const FolderDialogUnavailable&) {
    unavailable = true;
  } catch (const std::exception& error) {
    platform::logWarning("tarvik.workspace", std::string("The folder dialog failed: ") + error.what());
  }
  if (unavailable) {
    if (auto flow = adding->lock()) flow->openAddProjectDialog(AddProjectMethod::folder);
  }
  co_return std::nullopt;
}

awaitable<std::optional<std::string>> adePickInto(TarvikAdeApp::PickFolder pick, std::string initial) {
  std::optional<std::filesystem::path> start;
  if (!initial.empty()) start = std::filesystem::path(initial);
  auto picked = co_await pick(std::move(start));
  if (!picked) co_return std::nullopt;
  co_return picked->string();
}

/// The add-project dialog over the window; without a window or a launcher (nothing could
/// clone or create then), the folder dialog alone.
awaitable<AddProjectOutcome> adeShowAddProject(engine::GlobalKey home, std::shared_ptr<ProcessLauncher> launcher,
                                               TarvikAdeApp::PickFolder pick, AddProjectMethod method,
                                               std::vector<ProjectEntry> entries) {
  engine::Element* context = home.currentContext();
  if (!context || !launcher) {
    std::optional<std::string> picked;
    try {
      picked = co_await adePickInto(pick, {});
    } catch (const std::exception& error) {
      platform::logWarning("tarvik.workspace", std::string("The folder dialog is not available: ") + error.what());
    }
    if (!picked) co_return std::nullopt;
    co_return ProjectFolderReady{.path = std::move(*picked), .source = ProjectSource::local};
  }
  AddProjectFolderPicker picker = [pick](std::string initial, std::string) {
    return adePickInto(pick, std::move(initial));
  };
  co_return co_await showAddProjectDialog(*context, *launcher, method, std::move(entries), std::move(picker));
}

awaitable<bool> adeConfirmRemove(engine::GlobalKey home, ProjectEntry entry, bool isOpen) {
  engine::Element* context = home.currentContext();
  if (!context) co_return false;
  co_return co_await confirmRemoveProject(*context, isOpen, std::move(entry));
}

awaitable<bool> adeConfirmRemoveMissing(engine::GlobalKey home, ProjectEntry entry) {
  engine::Element* context = home.currentContext();
  if (!context) co_return false;
  co_return co_await confirmRemoveMissingProject(*context, std::move(entry));
}

awaitable<bool> adeConfirmWorkspaceChange(engine::GlobalKey home, std::string text) {
  engine::Element* context = home.currentContext();
  if (!context) co_return false;
  co_return co_await confirmTeamWorkspaceChange(*context, std::move(text));
}

awaitable<bool> adeSelectIn(std::shared_ptr<DevelopmentState> state, std::string path, TarvikShellMode mode) {
  co_return co_await state->selectProject(std::move(path), mode);
}

/// The selected code of the shown workbench's active tab; none without a workbench.
awaitable<std::optional<ManagedEditorContext>> adeCaptureEditorContext(TarvikWorkbenchState* workbench) {
  if (!workbench) co_return std::nullopt;
  co_return co_await workbench->chatPanels().captureManagedEditorContext();
}

awaitable<void> adeValidateEditorContext(TarvikWorkbenchState* workbench, ManagedEditorContext context) {
  if (!workbench) throw platform::StateError(AgentSessionStart::kPrepareFailedText);
  co_await workbench->chatPanels().validateManagedEditorContext(std::move(context));
}

/// Waits for the end of the frame, then (at most 10 s) for the shown workbench to open its
/// folder.
awaitable<void> adeSettleWorkbench(engine::Scheduler* scheduler, std::function<TarvikWorkbenchState*()> current,
                                   platform::Clock* clock) {
  platform::SharedResult<void> frame;
  scheduler->addPostFrameCallback([frame]() mutable { frame.set(); });
  scheduler->scheduleFrame();
  co_await frame.get();
  for (int i = 0; clock && i < 500; ++i) {
    TarvikWorkbenchState* workbench = current();
    if (!workbench || workbench->services().scope()) co_return;
    co_await clock->sleepFor(std::chrono::milliseconds(20));
  }
}

awaitable<bool> adeNoAddition() { co_return false; }

awaitable<bool> adeRunAddProject(std::shared_ptr<ProjectFolderAdding> adding) {
  co_return co_await adding->runAddProjectDialog();
}

/// Opens `path`; with the agent team, only once its worktree check passed, else the window
/// says why the folder stayed closed.
awaitable<void> adeOpenCheckedPath(std::shared_ptr<DevelopmentState> state, std::shared_ptr<AgentTeamFeature> team,
                                   engine::GlobalKey home, std::string path) {
  std::optional<std::string> refusal;
  try {
    if (team) co_await team->checkWorktree(path);
  } catch (const UnsafeWorktree& unsafe) {
    refusal = unsafe.message();
  } catch (const std::exception&) {
    if (platform::isCancellation(std::current_exception())) throw;
    refusal = "작업공간을 확인하지 못해 열지 않았습니다. 잠시 후 다시 시도하거나 에이전트 팀 화면에서 작업을 "
              "확인해 주세요.";
  }
  if (refusal) {
    co_await showAdeMessage(home, "작업공간을 열지 않았습니다", *refusal);
    co_return;
  }
  co_await state->openProjectPath(path);
}

awaitable<void> adeProjectPicked(std::shared_ptr<ProjectFolderAdding> adding, std::string path) {
  co_await adding->onProjectPicked(std::move(path));
}

awaitable<void> adeRemoveRequested(std::shared_ptr<ProjectFolderAdding> adding, std::string path) {
  co_await adding->onRemoveProjectRequested(std::move(path));
}

/// Opens the project in code mode and its preview in the new workbench, once that exists.
/// `current` is called only while the state is mounted: the model unmounts it before it goes.
awaitable<bool> adeOpenInPreview(std::shared_ptr<DevelopmentState> state, engine::Scheduler* scheduler,
                                 std::function<TarvikWorkbenchState*()> current, std::string path) {
  if (!state->mounted() || !state->localAllowed()) co_return false;
  const bool selected = co_await state->selectProject(std::move(path), TarvikShellMode::code);
  if (!selected) co_return false;
  platform::SharedResult<void> frame;
  scheduler->addPostFrameCallback([frame]() mutable { frame.set(); });
  scheduler->scheduleFrame();
  co_await frame.get();
  if (!state->mounted() || !state->localAllowed()) co_return false;
  TarvikWorkbenchState* workbench = current();
  if (!workbench) co_return false;
  workbench->runPreview().openPreview();
  co_return true;
}

awaitable<void> adeRemoveUnasked(std::shared_ptr<DevelopmentState> state, std::string path) {
  co_await state->removeProject(std::move(path));
}

bool adeModelBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

AdeAppModel::AdeAppModel(View& view, engine::GlobalKey home)
    : view_(view),
      home_(std::move(home)),
      // The managed sessions' guards reach the state once it exists, and nothing after it went.
      slot_(std::make_shared<std::weak_ptr<DevelopmentState>>()),
      // Filled once the add flow exists: without a folder dialog, "폴더 열기" offers it.
      addingSlot_(std::make_shared<std::weak_ptr<ProjectFolderAdding>>()) {
  const auto& p = view_.props();
  tasks_ = std::make_unique<platform::TaskSet>(p.executor, "tarvik.ade");
  if (!p.closes) closes_ = std::make_unique<platform::TaskSet>(p.executor, "tarvik.ade");
  if (p.contracts) {
    // The registry lives for the whole run; the agent team only borrows its launcher.
    launcher_ = std::shared_ptr<ProcessLauncher>(std::shared_ptr<void>(), &p.contracts->get<ProcessLauncher>());
  }
  makeServices(launcher_, slot_);
  makeDevelopmentState(folderPicker(addingSlot_));
  *slot_ = state_;
  makeFeatures(launcher_, slot_);
}

AdeAppModel::~AdeAppModel() = default;

platform::TaskSet* AdeAppModel::closes() const { return closes_ ? closes_.get() : view_.props().closes; }

void AdeAppModel::start() {
  sessionStart_ = std::make_shared<AgentSessionStart>(sessionStartHost());
  makeAdding(launcher_, slot_);
  listen();
  *addingSlot_ = adding_;
  makeSignOut();
  if (view_.props().claimLaunchNotice) launchNotice_ = view_.props().claimLaunchNotice();
}

void AdeAppModel::dispose() {
  if (signOut_) signOut_->detachDeparture();
  stateListener_ = {};
  workspacesListener_ = {};
  if (tasks_) tasks_->cancelAll();
  view_.releaseWorkbenchPort();
  if (state_) state_->unmount();
  managedPort_.reset();
  if (logs_) logs_->dispose();
  if (deployments_) deployments_->dispose();
  // Its close goes on after the window: the controller lives until it ends.
  if (storeScreenshots_) closes()->spawn(platform::runUncancellable(adeCloseStoreScreenshots(std::move(storeScreenshots_))));
  if (services_) services_->retire();
  if (state_) state_->dispose();
  if (sessionStart_) sessionStart_->detach();
  sessionStart_.reset();
  signOut_.reset();
}

StoreScreenshotsController* AdeAppModel::storeScreenshots() {
  if (!storeScreenshots_) {
    const auto& p = view_.props();
    storeScreenshots_ = makeDesktopStoreScreenshotsController(p.executor, *p.clock, *storeLauncher_, *p.preferences);
  }
  return storeScreenshots_.get();
}

awaitable<bool> AdeAppModel::trustedFolder(std::shared_ptr<AdeAppServices> services, std::string folder) {
  co_return co_await services->isTrusted(std::move(folder));
}

awaitable<bool> AdeAppModel::selectProject(std::shared_ptr<DevelopmentState> state, std::string path) {
  co_return co_await state->selectProject(std::move(path));
}

void AdeAppModel::makeServices(const std::shared_ptr<ProcessLauncher>& launcher, const StateSlot& slot) {
  const auto& p = view_.props();
  services_ = std::make_shared<AdeAppServices>(AdeAppServices::Options{
      .executor = p.executor,
      .clock = p.clock,
      .ideAi = p.ideAi,
      .database = p.context.database,
      .scope = p.context.scope,
      .agents = p.context.agents,
      .launcher = launcher,
      .preferences = p.preferences,
      .notifications = p.notifications,
      .closes = closes(),
      .canStart = [slot] {
        auto state = slot->lock();
        return state && state->mounted() && state->localAllowed();
      },
      .requireAccess = [slot](const ManagedAgentRequestContext& context) { return adeManagedAccess(*slot, context); },
      .requestGuard = [slot](const ManagedAgentRequestContext& context, std::vector<std::string>) {
        return adeManagedRequest(*slot, context);
      },
      .isBusy = [slot] {
        auto state = slot->lock();
        return state && state->mounted() && state->unmanagedBusy();
      },
      .onManagedChanged = [this] { view_.modelChanged(); }});
}

TarvikAdeApp::PickFolder AdeAppModel::folderPicker(const std::shared_ptr<std::weak_ptr<ProjectFolderAdding>>& addingSlot) const {
  TarvikAdeApp::PickFolder pickFolder = view_.props().pickFolder;
  if (!pickFolder) {
    pickFolder = [addingSlot](std::optional<std::filesystem::path> start) {
      return adePickOrOfferAdding(addingSlot, std::move(start));
    };
  }
  return pickFolder;
}

void AdeAppModel::makeDevelopmentState(TarvikAdeApp::PickFolder pickFolder) {
  const auto& p = view_.props();
  std::function<awaitable<void>()> closeAgentTeam;
  if (auto team = services_->sharedAgentTeam()) closeAgentTeam = [team] { return adeCloseTeam(team); };
  state_ = std::make_shared<DevelopmentState>(DevelopmentState::Options{
      .executor = p.executor,
      .scope = p.context.scope,
      .projects = p.context.projects,
      .preferences = p.preferences,
      .initialRoot = p.context.root,
      .access = [this] { return view_.accessInputs(); },
      .workbench = [this]() -> DevelopmentWorkbench* { return view_.workbenchPort(); },
      .managedSessions = [this]() -> DevelopmentManagedSessions* { return managedPort(); },
      .agentTeamBusy = [this] { return services_ && services_->agentTeam() && services_->agentTeam()->hasOwnedIo(); },
      .isTrusted = [services = services_](std::string folder) { return AdeAppModel::trustedFolder(services, std::move(folder)); },
      .confirmTrust = [home = home_, services = services_](std::string repository, std::string note) {
        return adeConfirmConnectTrust(home, services, std::move(repository), std::move(note));
      },
      .pickFolder = std::move(pickFolder),
      .suspendOperationalLogs = [this] {
        if (logs_) logs_->suspend();
      },
      .stopObservingDeployments = [this] {
        if (deployments_) deployments_->stopObserving();
      },
      .closeStoreScreenshots = [this] { return adeCloseStoreScreenshots(storeScreenshots_); },
      .closeAgentTeam = std::move(closeAgentTeam),
      .showWorkbench = [this] { view_.navigate(RenewalDestination::workbench); }});
}

void AdeAppModel::makeFeatures(const std::shared_ptr<ProcessLauncher>& launcher, const StateSlot& slot) {
  const auto& p = view_.props();
  if (launcher) logs_ = makeAdeOperationalLogs(state_, services_, launcher.get());
  if (launcher && p.clock) {
    deployments_ = makeAdeDeployments(p.executor, *p.clock, state_, services_, *launcher, adeGreetingName(p.account));
    deploymentSource_ = std::make_unique<DeploymentControllerProgressSource>(*deployments_);
    deploymentLauncher_ = launcher;
  }
  storeLauncher_ = launcher;
  if (AgentTeamFeature* team = services_->agentTeam()) {
    team->setRemoteAccessGuard([slot] { return adeRemoteGuard(*slot); });
    team->setLocalAccessGuard([slot] { return adeLocalGuard(*slot); });
  }
}

void AdeAppModel::makeAdding(const std::shared_ptr<ProcessLauncher>& launcher, const StateSlot& slot) {
  const auto& p = view_.props();
  adding_ = std::make_shared<ProjectFolderAdding>(ProjectFolderAdding::Options{
      .executor = p.executor,
      .trust = services_->trustStore(),
      .askTrust = [home = home_](TrustQuestion question) { return adeAskTrust(home, std::move(question)); },
      .showAddProjectDialog = [home = home_, launcher,
                               pickFolder = p.pickFolder ? p.pickFolder : TarvikAdeApp::PickFolder(pickWorkspaceFolderOrThrow)](
                                  AddProjectMethod method, std::vector<ProjectEntry> entries) {
        return adeShowAddProject(home, launcher, pickFolder, method, std::move(entries));
      },
      .entries = [slot] {
        auto state = slot->lock();
        return state ? state->projects().entries() : std::vector<ProjectEntry>{};
      },
      .openFolder = [slot]() -> std::optional<std::string> {
        auto state = slot->lock();
        if (!state || !state->root()) return std::nullopt;
        return state->root()->string();
      },
      .shown = [slot] {
        auto state = slot->lock();
        return state && state->mounted();
      },
      .openProject = [state = state_](std::string path, ProjectSource source, TarvikShellMode mode) {
        return state->addProject(std::move(path), source, mode);
      },
      .askNewApp = [state = state_](std::string name) { state->askNewApp(std::move(name)); },
      .showNewAppPage = [this] { view_.navigate(RenewalDestination::newApp); },
      .selectProject = [state = state_](std::string path) { return AdeAppModel::selectProject(state, std::move(path)); },
      .removeProject = [state = state_](std::string path) { return state->removeProject(std::move(path)); },
      .confirmRemoveMissingProject = [home = home_](ProjectEntry entry) {
        return adeConfirmRemoveMissing(home, std::move(entry));
      },
      .confirmRemoveProject = [home = home_](ProjectEntry entry, bool isOpen) {
        return adeConfirmRemove(home, std::move(entry), isOpen);
      }});
}

void AdeAppModel::listen() {
  const auto& p = view_.props();
  stateListener_ = state_->addListener([this] { view_.developmentChanged(); });
  if (p.workspaces) {
    workspacesListener_ = p.workspaces->addListener([this] { view_.modelChanged(); });
  }
}

void AdeAppModel::makeSignOut() {
  const auto& p = view_.props();
  signOut_ = std::make_unique<SignOutFlow>(SignOutFlow::Options{
      .state = state_.get(),
      .runningAgentTasks = [this] { return adeRunningTeamTasks(services_ ? services_->sharedAgentTeam() : nullptr); },
      .liveManagedSessions = [this] {
        DevelopmentManagedSessions* sessions = managedPort();
        return sessions ? sessions->liveCount() : 0;
      },
      .clearPendingNotifications = [notifications = p.notifications] { return adeClearNotices(notifications); },
      .signOut = p.signOut,
      .workbenchMounted = [this] { return view_.shownWorkbench() != nullptr; },
      .confirmWorkspaceChange = [home = home_](std::string text) { return adeConfirmWorkspaceChange(home, std::move(text)); },
      .releaseBuilderSessions = [this] {
        if (BuilderSessionStore* store = services_ ? services_->builderSessions() : nullptr) store->dispose();
      }});
  if (p.workspaces) signOut_->attachDeparture(*p.workspaces);
}

AgentSessionStart::Host AdeAppModel::sessionStartHost() {
  AgentSessionStart::Host host;
  host.mounted = [this] { return view_.shown(); };
  host.localWorkAllowed = [this] { return state_ && state_->localAllowed(); };
  host.openFolder = [this]() -> std::optional<std::string> {
    if (!state_ || !state_->root()) return std::nullopt;
    return state_->root()->string();
  };
  host.workbenchMounted = [this] { return view_.shownWorkbench() != nullptr; };
  host.existingSessions = [this] { return existingManaged(); };
  host.managedSessions = [this]() -> ManagedWorkspaceSessions& { return services_->managedSessions(); };
  host.isTrusted = [services = services_](std::string project) { return trustedFolder(services, std::move(project)); };
  host.selectProject = [state = state_](std::string root, TarvikShellMode mode) {
    return adeSelectIn(state, std::move(root), mode);
  };
  host.showWorkbench = [this](TarvikShellMode mode, bool openChatPanel, bool navigate) {
    TarvikWorkbenchState* workbench = view_.shownWorkbench();
    if (!workbench) return;
    showForSession(workbench->layout(), mode, openChatPanel);
    if (navigate) view_.navigate(RenewalDestination::workbench);
  };
  host.activateBuilderSession = [this](std::string path, std::string id) {
    if (BuilderSessionStore* store = services_ ? services_->builderSessions() : nullptr) store->activate(path, id);
  };
  host.sameProjectPath = [](const std::string& a, const std::string& b) { return isSameProjectPath(a, b); };
  host.captureEditorContext = [this] { return adeCaptureEditorContext(view_.shownWorkbench()); };
  host.validateEditorContext = [this](ManagedEditorContext context) {
    return adeValidateEditorContext(view_.shownWorkbench(), std::move(context));
  };
  host.openAddProjectDialog = [this] {
    if (adding_) adding_->openAddProjectDialog();
  };
  host.projects = [this] {
    std::vector<std::pair<std::string, std::string>> projects;
    if (state_) {
      for (const auto& entry : state_->projects().entries()) projects.emplace_back(entry.path, entry.name);
    }
    return projects;
  };
  host.accountName = [this] { return adeGreetingName(view_.props().account); };
  host.gitBranch = [this]() -> std::optional<std::string> {
    TarvikWorkbenchState* workbench = view_.shownWorkbench();
    return workbench ? workbench->gitBranch() : std::nullopt;
  };
  host.showNewSessionDialog = [home = home_](ManagedNewSessionRequest request) {
    return showAdeNewSessionDialog(home, std::move(request));
  };
  host.showMessage = [home = home_](std::string title, std::string text) {
    return showAdeMessage(home, std::move(title), std::move(text));
  };
  host.settleWorkbench = [this] {
    return adeSettleWorkbench(&view_.scheduler(), [this] { return view_.shownWorkbench(); }, view_.props().clock);
  };
  return host;
}

void AdeAppModel::showForSession(WorkbenchLayoutState& layout, TarvikShellMode mode, bool openChatPanel) {
  layout.setMode(mode);
  if (openChatPanel && !layout.rightPanelShown()) layout.toggleRightPanel();
}

AdeNotice AdeAppModel::noticeFor(AdeNoticeInputs in) {
  if (in.workspaceTrouble) return AdeNotice::workspace;
  if (in.connectionDown) return AdeNotice::connection;
  if (in.launchFolderMissing) return AdeNotice::launchFolder;
  return AdeNotice::none;
}

AdeNotice AdeAppModel::notice(const CustomerController* connection) const {
  const CustomerIdeWorkspaceController* workspaces = view_.props().workspaces;
  return noticeFor({.workspaceTrouble = workspaces && (workspaces->accessRevoked() || workspaces->error()),
                    .connectionDown = connection && connection->connectionStatus() != CustomerConnectionStatus::online,
                    .launchFolderMissing = launchNotice_.has_value()});
}

void AdeAppModel::closeLaunchNotice() {
  if (!launchNotice_) return;
  launchNotice_.reset();
  view_.modelChanged();
}

std::string AdeAppModel::roleLabel() const { return "Admin"; }

std::optional<std::string> AdeAppModel::workspaceName() const {
  const std::string& name = view_.props().account.businessName;
  if (adeModelBlank(name)) return std::nullopt;
  return name;
}

bool AdeAppModel::showsCompanyUsageFor(const std::optional<CustomerIdeWorkspace>& selected) {
  return selected && selected->role == "admin";
}

bool AdeAppModel::showsCompanyUsage() const {
  const CustomerIdeWorkspaceController* workspaces = view_.props().workspaces;
  return workspaces && showsCompanyUsageFor(workspaces->selected());
}

void AdeAppModel::openProjectPath(std::string path) {
  tasks_->spawn(
      adeOpenCheckedPath(state_, services_ ? services_->sharedAgentTeam() : nullptr, home_, std::move(path)));
}

void AdeAppModel::pickProject(std::string path) {
  if (adding_) tasks_->spawn(adeProjectPicked(adding_, std::move(path)));
}

void AdeAppModel::removeProject(std::string path) {
  // With the add flow the user is asked first: the open project's entry says that it closes.
  if (adding_) {
    tasks_->spawn(adeRemoveRequested(adding_, std::move(path)));
  } else {
    tasks_->spawn(adeRemoveUnasked(state_, std::move(path)));
  }
}

awaitable<bool> AdeAppModel::openInPreview(std::string path) {
  return adeOpenInPreview(state_, &view_.scheduler(), [this] { return view_.shownWorkbench(); }, std::move(path));
}

awaitable<bool> AdeAppModel::addProject() {
  if (!adding_ || !view_.shownWorkbench()) return adeNoAddition();
  return adeRunAddProject(adding_);
}

DevelopmentManagedSessions* AdeAppModel::managedPort() {
  ManagedWorkspaceSessions* sessions = services_ ? services_->existingManagedSessions() : nullptr;
  if (!sessions) return nullptr;
  if (!managedPort_) managedPort_ = std::make_unique<ManagedSessionsPort>(*sessions);
  return managedPort_.get();
}

ManagedWorkspaceSessions* AdeAppModel::existingManaged() const {
  return services_ ? services_->existingManagedSessions() : nullptr;
}

}  // namespace tarvik
