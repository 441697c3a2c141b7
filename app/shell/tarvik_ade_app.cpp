#include "app/shell/tarvik_ade_app.hpp"

#include "app/agent_team/agent_team_feature.hpp"
#include "app/agent_team/agent_team_loader.hpp"
#include "app/agent_team/agent_team_resource_manager.hpp"
#include "app/agent_team/agent_team_session_cards.hpp"
#include "app/agent_team/team_verification_pane.hpp"
#include "app/builder/builder_session_store.hpp"
#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/open_customer_url.hpp"
#include "app/cloud/workspace/customer_session_scope.hpp"
#include "app/customer/apps/remote/customer_remote_workspace.hpp"
#include "app/customer/controllers/customer_ide_workspace_controller.hpp"
#include "app/customer/team/customer_company_usage_views.hpp"
#include "app/customer/team/customer_ide_members_page.hpp"
#include "app/customer/team/customer_ide_workspace_menu.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/util/kuvo_localizations.hpp"
#include "app/knowledge/views/knowledge_page.hpp"
#include "app/main_window/renewal_apps_page.hpp"
#include "app/main_window/renewal_board_page.hpp"
#include "app/main_window/renewal_dashboard.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/main_window/renewal_navigation.hpp"
#include "app/projects/folder_dialog_unavailable.hpp"
#include "app/projects/project_path_rules.hpp"
#include "app/projects/views/add_project_dialog.hpp"
#include "app/projects/views/deployment_draft.hpp"
#include "app/projects/views/deployment_page.hpp"
#include "app/projects/views/deployment_presentation.hpp"
#include "app/projects/views/project_deployment_panel.hpp"
#include "app/projects/views/project_environment_page.hpp"
#include "app/projects/views/operational_logs_page.hpp"
#include "app/projects/views/project_removal_dialogs.hpp"
#include "app/projects/views/project_screen_gallery.hpp"
#include "app/projects/views/project_screen_preview.hpp"
#include "app/main_window/renewal_shell.hpp"
#include "app/main_window/renewal_task_panel.hpp"
#include "app/main_window/renewal_task_slot.hpp"
#include "app/contracts/contract_registry.hpp"
#include "app/settings/agent_settings_store.hpp"
#include "app/settings/terminal_shell_profile.hpp"
#include "app/settings/trust_store.hpp"
#include "app/shell/knowledge_page_composition.hpp"
#include "app/shell/workbench_run_preview.hpp"
#include "app/shell/workbench_services.hpp"
#include "app/shell/ade_app_folders.hpp"
#include "app/shell/ade_app_operations.hpp"
#include "app/shell/ade_app_services.hpp"
#include "app/shell/ade_app_session_views.hpp"
#include "app/shell/ade_app_session_cards.hpp"
#include "app/shell/ade_app_settings.hpp"
#include "app/shell/agent_session_start.hpp"
#include "app/shell/development_state.hpp"
#include "app/shell/development_state_ports.hpp"
#include "app/shell/project_folder_adding.hpp"
#include "app/settings/desktop_notifications.hpp"
#include "app/settings/trust_dialog.hpp"
#include "app/shell/sign_out_dialog.hpp"
#include "app/shell/sign_out_flow.hpp"
#include "app/shell/sign_out_flow_dialogs.hpp"
#include "app/shell/tarvik_workbench.hpp"
#include "app/shell/workspace_resources_notices.hpp"
#include "app/shell/workspace_resources_remote_apps.hpp"
#include "app/store_screenshots/store_screenshots_controller.hpp"
#include "app/store_screenshots/store_screenshots_desktop.hpp"
#include "app/store_screenshots/store_screenshots_page.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "app/views/tarvik_button.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/task_set.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <optional>
#include <string>

namespace tarvik {

namespace {

bool adeBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

awaitable<bool> adeSelect(std::shared_ptr<DevelopmentState> state, std::string path) {
  co_return co_await state->selectProject(std::move(path));
}

awaitable<void> adePickProject(DevelopmentState& state, std::string path) {
  co_await state.selectProject(std::move(path));
}

awaitable<bool> adeSelectIn(std::shared_ptr<DevelopmentState> state, std::string path, TarvikShellMode mode) {
  co_return co_await state->selectProject(std::move(path), mode);
}

awaitable<void> adeRun(std::shared_ptr<DevelopmentState> state, std::function<awaitable<void>(DevelopmentState&)> step) {
  co_await step(*state);
}

awaitable<void> adeRename(std::shared_ptr<DevelopmentState> state, std::string path, std::string name) {
  const bool saved = co_await state->projects().renameDisplayName(std::move(path), std::move(name));
  if (!saved) throw platform::StateError("앱 이름을 저장하지 못했습니다. 다시 시도해 주세요.");
}

awaitable<bool> adeTrustedFolder(std::shared_ptr<AdeAppServices> services, std::string folder) {
  co_return co_await services->isTrusted(std::move(folder));
}

awaitable<void> adeCloseTeam(std::shared_ptr<AgentTeamFeature> feature) { co_await feature->close(); }

awaitable<void> adeCloseStoreScreenshots(std::shared_ptr<StoreScreenshotsController> controller) {
  if (controller) co_await controller->close();
}

awaitable<std::optional<std::string>> adePickStoreFolder(TarvikAdeApp::PickFolder pick) {
  auto chosen = co_await pick(std::nullopt);
  if (!chosen) co_return std::nullopt;
  co_return chosen->string();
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

awaitable<void> adeOpenManaged(std::shared_ptr<AgentSessionStart> start,
                               std::shared_ptr<const ManagedAgentConversation> conversation) {
  co_await start->openManagedSession(std::move(conversation));
}

awaitable<void> adeOpenBuilder(std::shared_ptr<AgentSessionStart> start, std::string path, std::string id) {
  co_await start->openBuilderSession(std::move(path), std::move(id));
}

awaitable<void> adeNewSession(std::shared_ptr<AgentSessionStart> start, bool withEditorContext = false) {
  co_await start->newSession(withEditorContext);
}

awaitable<int> adeRunningTeamTasks(std::shared_ptr<AgentTeamFeature> team) {
  if (!team) co_return 0;
  co_return co_await team->runningTasks();
}

awaitable<void> adeClearNotices(DesktopNotifications* notifications) {
  if (notifications) co_await notifications->clearPending();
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

awaitable<void> adeRevealFolder(ProcessLauncher* launcher, std::string path) {
  ExternalUriOpener open;
  if (launcher) open = xdgOpenFolderUri(*launcher);
  co_await revealProjectFolder(std::move(path), std::move(open));
}

awaitable<bool> adeOpenAddress(ProcessLauncher* launcher, std::string address) {
  if (!launcher) co_return false;
  co_return co_await openCustomerUrl(*launcher, std::move(address));
}

awaitable<void> adeShowShortcuts(engine::GlobalKey home) { co_await showAdeShortcuts(std::move(home)); }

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

awaitable<bool> adeNoAddition() { co_return false; }

awaitable<bool> adeRunAddProject(std::shared_ptr<ProjectFolderAdding> adding) {
  co_return co_await adding->runAddProjectDialog();
}

awaitable<void> adeProjectPicked(std::shared_ptr<ProjectFolderAdding> adding, std::string path) {
  co_await adding->onProjectPicked(std::move(path));
}

awaitable<void> adeRemoveRequested(std::shared_ptr<ProjectFolderAdding> adding, std::string path) {
  co_await adding->onRemoveProjectRequested(std::move(path));
}

/// Opens the project in code mode and its preview in the new workbench, once that exists.
/// `current` is called only while the state is mounted: the view unmounts it before it goes.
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

class TarvikAdeAppState final : public engine::State<TarvikAdeApp> {
 public:
  void initState() override {
    const auto& p = widget().props;
    tasks_ = std::make_unique<platform::TaskSet>(p.executor, "tarvik.ade");
    std::shared_ptr<ProcessLauncher> launcher;
    if (p.contracts) {
      // The registry lives for the whole run; the agent team only borrows its launcher.
      launcher = std::shared_ptr<ProcessLauncher>(std::shared_ptr<void>(), &p.contracts->get<ProcessLauncher>());
    }
    // The managed sessions' guards reach the state once it exists, and nothing after it went.
    auto slot = std::make_shared<std::weak_ptr<DevelopmentState>>();
    makeServices(launcher, slot);
    // Filled once the add flow exists: without a folder dialog, "폴더 열기" offers it.
    auto addingSlot = std::make_shared<std::weak_ptr<ProjectFolderAdding>>();
    makeDevelopmentState(folderPicker(addingSlot));
    *slot = state_;
    makeFeatures(launcher, slot);
    sessionStart_ = std::make_shared<AgentSessionStart>(sessionStartHost());
    makeAdding(launcher, slot);
    listen();
    *addingSlot = adding_;
    makeSignOut();
  }

  void dispose() override {
    if (signOut_) signOut_->detachDeparture();
    stateListener_ = {};
    workspacesListener_ = {};
    sidebarListener_ = {};
    if (tasks_) tasks_->cancelAll();
    port_.reset();
    portOwner_ = nullptr;
    if (state_) state_->unmount();
    managedPort_.reset();
    if (logs_) logs_->dispose();
    if (deployments_) deployments_->dispose();
    // Its close goes on after the window: the controller lives until it ends.
    if (storeScreenshots_) {
      platform::spawn(widget().props.executor, adeCloseStoreScreenshots(std::move(storeScreenshots_)), "tarvik.ade");
    }
    if (services_) services_->retire();
    if (state_) state_->dispose();
    if (sessionStart_) sessionStart_->detach();
    sessionStart_.reset();
    signOut_.reset();
    State::dispose();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    controller_ = CustomerSessionScope::maybeOf(context);
    // The frame keeps its first route: the window inside it rebuilds from this state on
    // every build of the view.
    revision_.setValue(revision_.value() + 1);
    return kit::KuvoApp({.home = engine::ListenableBuilder(
                             {.listenable = &revision_,
                              .builder = [this](engine::BuildContext&, const engine::WidgetRef&) -> engine::WidgetRef {
                                return home();
                              }}),
                         .title = TarvikAdeApp::kTitle,
                         .theme = tarvikLightTheme(),
                         .darkTheme = RenewalTokens::theme(),
                         .themeMode = CoreThemeMode::dark,
                         .supportedLocales = kit::programLocales()});
  }

 private:
  /// The development state, once made, for the guards made before it.
  using StateSlot = std::shared_ptr<std::weak_ptr<DevelopmentState>>;

  void makeServices(const std::shared_ptr<ProcessLauncher>& launcher, const StateSlot& slot) {
    const auto& p = widget().props;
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
        .onManagedChanged = [this] {
          if (mounted()) setState();
        }});
  }

  TarvikAdeApp::PickFolder folderPicker(const std::shared_ptr<std::weak_ptr<ProjectFolderAdding>>& addingSlot) const {
    TarvikAdeApp::PickFolder pickFolder = widget().props.pickFolder;
    if (!pickFolder) {
      pickFolder = [addingSlot](std::optional<std::filesystem::path> start) {
        return adePickOrOfferAdding(addingSlot, std::move(start));
      };
    }
    return pickFolder;
  }

  void makeDevelopmentState(TarvikAdeApp::PickFolder pickFolder) {
    const auto& p = widget().props;
    std::function<awaitable<void>()> closeAgentTeam;
    if (auto team = services_->sharedAgentTeam()) closeAgentTeam = [team] { return adeCloseTeam(team); };
    state_ = std::make_shared<DevelopmentState>(DevelopmentState::Options{
        .executor = p.executor,
        .scope = p.context.scope,
        .projects = p.context.projects,
        .preferences = p.preferences,
        .initialRoot = p.context.root,
        .access = [this] { return accessInputs(); },
        .workbench = [this]() -> DevelopmentWorkbench* { return workbenchPort(); },
        .managedSessions = [this]() -> DevelopmentManagedSessions* { return managedPort(); },
        .agentTeamBusy = [this] { return services_ && services_->agentTeam() && services_->agentTeam()->hasOwnedIo(); },
        .isTrusted = [services = services_](std::string folder) { return adeTrustedFolder(services, std::move(folder)); },
        .confirmTrust = [home = homeKey_, services = services_](std::string repository, std::string note) {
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
        .showWorkbench = [this] { showWorkbenchDestination(); }});
  }

  /// The features over the development state: operational logs, deployments, the agent
  /// team's access guards.
  void makeFeatures(const std::shared_ptr<ProcessLauncher>& launcher, const StateSlot& slot) {
    const auto& p = widget().props;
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

  void makeAdding(const std::shared_ptr<ProcessLauncher>& launcher, const StateSlot& slot) {
    const auto& p = widget().props;
    adding_ = std::make_shared<ProjectFolderAdding>(ProjectFolderAdding::Options{
        .executor = p.executor,
        .trust = services_->trustStore(),
        .askTrust = [home = homeKey_](TrustQuestion question) { return adeAskTrust(home, std::move(question)); },
        .showAddProjectDialog = [home = homeKey_, launcher,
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
        .showNewAppPage = [this] { navigateFromContent(RenewalDestination::newApp); },
        .selectProject = [state = state_](std::string path) { return adeSelect(state, std::move(path)); },
        .removeProject = [state = state_](std::string path) { return state->removeProject(std::move(path)); },
        .confirmRemoveMissingProject = [home = homeKey_](ProjectEntry entry) {
          return adeConfirmRemoveMissing(home, std::move(entry));
        },
        .confirmRemoveProject = [home = homeKey_](ProjectEntry entry, bool isOpen) {
          return adeConfirmRemove(home, std::move(entry), isOpen);
        }});
  }

  void listen() {
    const auto& p = widget().props;
    stateListener_ = state_->addListener([this] {
      // A new folder's workbench starts with its sidebar shown; so does the window's flag.
      if (sidebar_.value() != state_->sidebarCollapsed()) sidebar_.setValue(state_->sidebarCollapsed());
      if (mounted()) setState();
    });
    if (p.workspaces) {
      workspacesListener_ = p.workspaces->addListener([this] {
        if (mounted()) setState();
      });
    }
    sidebarListener_ = sidebar_.addListener([this] {
      if (state_) state_->setSidebarCollapsed(sidebar_.value());
    });
  }

  void makeSignOut() {
    const auto& p = widget().props;
    signOut_ = std::make_unique<SignOutFlow>(SignOutFlow::Options{
        .state = state_.get(),
        .runningAgentTasks = [this] { return adeRunningTeamTasks(services_ ? services_->sharedAgentTeam() : nullptr); },
        .liveManagedSessions = [this] {
          DevelopmentManagedSessions* sessions = managedPort();
          return sessions ? sessions->liveCount() : 0;
        },
        .clearPendingNotifications = [notifications = p.notifications] { return adeClearNotices(notifications); },
        .signOut = p.signOut,
        .workbenchMounted = [this] { return workbenchKey().currentState<TarvikWorkbenchState>() != nullptr; },
        .confirmWorkspaceChange = [this](std::string text) -> awaitable<bool> {
          engine::Element* context = homeKey_.currentContext();
          if (!context) co_return false;
          co_return co_await confirmTeamWorkspaceChange(*context, std::move(text));
        },
        .releaseBuilderSessions = [this] {
          if (BuilderSessionStore* store = services_ ? services_->builderSessions() : nullptr) store->dispose();
        }});
    if (p.workspaces) signOut_->attachDeparture(*p.workspaces);
  }

  DevelopmentAccessInputs accessInputs() const {
    const auto& p = widget().props;
    if (!p.workspaces) return {.offlineInput = p.offline};
    return developmentAccessInputs(*p.workspaces, controller_, p.offline);
  }

  DevelopmentManagedSessions* managedPort() {
    ManagedWorkspaceSessions* sessions = services_ ? services_->existingManagedSessions() : nullptr;
    if (!sessions) return nullptr;
    if (!managedPort_) managedPort_ = std::make_unique<ManagedSessionsPort>(*sessions);
    return managedPort_.get();
  }

  ManagedWorkspaceSessions* existingManaged() const { return services_ ? services_->existingManagedSessions() : nullptr; }

  /// Asks the main window to show a destination, from inside the window's content.
  void navigateFromContent(RenewalDestination destination) {
    if (engine::Element* context = workbenchKey().currentContext()) {
      context->dispatchNotification(renewalNavigationRequest(destination));
    }
  }

  void showWorkbenchDestination() { navigateFromContent(RenewalDestination::workbench); }

  AgentSessionStart::Host sessionStartHost() {
    AgentSessionStart::Host host;
    host.mounted = [this] { return mounted(); };
    host.localWorkAllowed = [this] { return state_ && state_->localAllowed(); };
    host.openFolder = [this]() -> std::optional<std::string> {
      if (!state_ || !state_->root()) return std::nullopt;
      return state_->root()->string();
    };
    host.workbenchMounted = [this] { return workbenchKey().currentState<TarvikWorkbenchState>() != nullptr; };
    host.existingSessions = [this] { return existingManaged(); };
    host.managedSessions = [this]() -> ManagedWorkspaceSessions& { return services_->managedSessions(); };
    host.isTrusted = [services = services_](std::string project) { return adeTrustedFolder(services, std::move(project)); };
    host.selectProject = [state = state_](std::string root, TarvikShellMode mode) {
      return adeSelectIn(state, std::move(root), mode);
    };
    host.showWorkbench = [this](TarvikShellMode mode, bool openChatPanel, bool navigate) {
      auto* workbench = workbenchKey().currentState<TarvikWorkbenchState>();
      if (!workbench) return;
      workbench->layout().setMode(mode);
      if (openChatPanel && !workbench->layout().rightPanelShown()) workbench->layout().toggleRightPanel();
      if (navigate) showWorkbenchDestination();
    };
    host.activateBuilderSession = [this](std::string path, std::string id) {
      if (BuilderSessionStore* store = services_ ? services_->builderSessions() : nullptr) store->activate(path, id);
    };
    host.sameProjectPath = [](const std::string& a, const std::string& b) { return isSameProjectPath(a, b); };
    host.captureEditorContext = [this] {
      return adeCaptureEditorContext(workbenchKey().currentState<TarvikWorkbenchState>());
    };
    host.validateEditorContext = [this](ManagedEditorContext context) {
      return adeValidateEditorContext(workbenchKey().currentState<TarvikWorkbenchState>(), std::move(context));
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
    host.accountName = [this] { return adeGreetingName(widget().props.account); };
    host.gitBranch = [this]() -> std::optional<std::string> {
      auto* workbench = workbenchKey().currentState<TarvikWorkbenchState>();
      return workbench ? workbench->gitBranch() : std::nullopt;
    };
    host.showNewSessionDialog = [home = homeKey_](ManagedNewSessionRequest request) {
      return showAdeNewSessionDialog(home, std::move(request));
    };
    host.showMessage = [home = homeKey_](std::string title, std::string text) {
      return showAdeMessage(home, std::move(title), std::move(text));
    };
    host.settleWorkbench = [this] {
      return adeSettleWorkbench(&context().binding().scheduler(),
                                [this] { return workbenchKey().currentState<TarvikWorkbenchState>(); },
                                widget().props.clock);
    };
    return host;
  }

  /// The session cards of this build: the agent team's, the managed conversations', the
  /// builder sessions'.
  std::vector<RenewalSession> sessionCards(std::vector<RenewalSession> agentTeam) {
    AdeSessionCardSources sources;
    sources.agentTeam = std::move(agentTeam);
    if (ManagedWorkspaceSessions* sessions = existingManaged()) sources.conversations = sessions->host().conversations();
    sources.projects = state_->projects().entries();
    sources.builderSessions = services_ ? services_->builderSessions() : nullptr;
    auto start = sessionStart_;
    sources.openManaged = [this, start](std::shared_ptr<const ManagedAgentConversation> conversation) {
      tasks_->spawn(adeOpenManaged(start, std::move(conversation)));
    };
    sources.openBuilder = [this, start](std::string path, std::string id) {
      tasks_->spawn(adeOpenBuilder(start, std::move(path), std::move(id)));
    };
    return adeSessionCards(sources);
  }

  /// The window's content: the local-workspace strip over the agent team's session view,
  /// which hosts the task slot and hands its cards to the shell, rebuilt when the builder
  /// sessions change.
  engine::WidgetRef home() {
    const auto& p = widget().props;
    BuilderSessionStore* store = services_ ? services_->builderSessions() : nullptr;
    auto shellOf = [this, store](engine::BuildContext&, std::vector<RenewalSession> agentTeam) -> engine::WidgetRef {
      if (!store) return shell(sessionCards(std::move(agentTeam)));
      return engine::ListenableBuilder(
          {.listenable = store,
           .builder = [this, agentTeam = std::move(agentTeam)](engine::BuildContext&, const engine::WidgetRef&) {
             return shell(sessionCards(agentTeam));
           }});
    };
    engine::WidgetRef sessions;
    if (AgentTeamFeature* team = services_ ? services_->agentTeam() : nullptr) {
      sessions = AgentTeamSessions({.key = engine::ValueKey(std::string("tarvik.ade.sessions")),
                                    .feature = team,
                                    .builder = shellOf});
    } else {
      sessions = RenewalTaskHost({.key = engine::ValueKey(std::string("tarvik.ade.sessions")),
                                  .child = engine::Builder({.builder = [shellOf](engine::BuildContext& context) {
                                    return shellOf(context, {});
                                  }})});
    }
    return LocalWorkspaceStatus({.key = homeKey_,
                                 .store = store,
                                 .sessions = std::move(sessions),
                                 .restoredOffline = p.offline && controller_ == nullptr,
                                 .quarantinedSessions = p.context.quarantinedSessions});
  }

  /// The key of the workbench of the state's current folder: a new one for every folder.
  const engine::GlobalKey& workbenchKey() {
    const auto generation = state_ ? state_->workbenchGeneration() : 0;
    if (!workbenchKey_ || workbenchKeyGeneration_ != generation) {
      workbenchKey_.emplace("tarvik.workbench." + std::to_string(generation));
      workbenchKeyGeneration_ = generation;
    }
    return *workbenchKey_;
  }

  DevelopmentWorkbench* workbenchPort() {
    auto* workbench = workbenchKey().currentState<TarvikWorkbenchState>();
    if (!workbench) {
      port_.reset();
      portOwner_ = nullptr;
      return nullptr;
    }
    if (workbench != portOwner_) {
      // Agent edits wait while an open document holds unsaved changes.
      port_ = std::make_unique<WorkbenchStatePort>(*workbench, adding_.get(),
                                                   [workbench] { return workbench->chatPanels().requireManagedEditable(); });
      portOwner_ = workbench;
    }
    return port_.get();
  }

  void spawnStep(std::function<awaitable<void>(DevelopmentState&)> step) {
    tasks_->spawn(adeRun(state_, std::move(step)));
  }

  engine::WidgetRef workbench() {
    const auto& p = widget().props;
    auto state = state_;
    TarvikWorkbench::Props props{
        .key = workbenchKey(),
        .executor = p.executor,
        .clock = p.clock,
        .folder = state->root(),
        .contracts = p.contracts,
        .preferences = p.preferences,
        .initialMode = state->mode(),
        .localWorkAllowed = [state] { return state->mounted() && state->localAllowed(); },
        .openFolder = [this] { spawnStep([](DevelopmentState& s) { return s.openWorkspace(); }); },
        .exitRequest = p.exitRequest,
        .closeAppFeatures = [state]() -> awaitable<void> { co_await state->closeAppFeatures(); },
        .notifications = p.notifications,
        .projectName = [state]() -> std::optional<std::string> {
          if (!state->root()) return std::nullopt;
          for (const auto& entry : state->projects().entries())
            if (entry.path == state->root()->string()) return entry.name;
          return std::nullopt;
        },
    };
    if (state->root()) props.closeFolder = [this] { spawnStep([](DevelopmentState& s) { return s.closeWorkspace(); }); };
    props.managedSessions = [this] { return existingManaged(); };
    props.managedSessionNames = [this, state]() -> std::vector<std::string> {
      ManagedWorkspaceSessions* sessions = existingManaged();
      if (!sessions || !state->root()) return {};
      return sessions->ownedNames(state->root()->string());
    };
    props.managedStartAllowed = [state, ideAi = p.ideAi] {
      return ideAi && state->mounted() && state->localAllowed() && !state->managedWriting();
    };
    if (auto start = sessionStart_) {
      props.startManagedFromChat = [this, start] { tasks_->spawn(adeNewSession(start)); };
      props.startManagedFromCodePanel = [this, start] { tasks_->spawn(adeNewSession(start, true)); };
    }
    props.pickFiles = pickAdeFiles;
    props.sidebarCollapsedChanged = [this](bool collapsed) { sidebar_.setValue(collapsed); };
    if (p.contracts) {
      props.openAddress = [launcher = &p.contracts->get<ProcessLauncher>()](std::string address) {
        return adeOpenAddress(launcher, std::move(address));
      };
    }
    props.projects = state->projects().entries();
    props.pickProject = [this](std::string path) {
      spawnStep([path = std::move(path)](DevelopmentState& s) { return adePickProject(s, path); });
    };
    props.builderSessions = services_ ? services_->builderSessions() : nullptr;
    if (BuilderSessionStore* store = props.builderSessions) {
      ProcessLauncher* launcher = p.contracts ? &p.contracts->get<ProcessLauncher>() : nullptr;
      props.builderChat = [store, launcher, state](const std::filesystem::path& folder, std::function<bool()> mayApply) {
        // Builder edits are local work, refused while a managed agent writes.
        auto guarded = [state, mayApply = std::move(mayApply)] {
          return state->mounted() && state->localAllowed() && !state->managedWriting() && mayApply();
        };
        return adeBuilderChatView(*store, launcher, folder, std::move(guarded));
      };
      props.activeBuilderSessionId = [store, state]() -> std::optional<std::string> {
        if (!state->root()) return std::nullopt;
        return store->activeFor(state->root()->string()).id();
      };
    }
    props.managedChat = [](ManagedChatViewInputs inputs) { return adeManagedChatView(std::move(inputs)); };
    props.managedReviewPage = [](ManagedReviewPageInputs inputs) { return adeManagedReviewPage(std::move(inputs)); };
    props.updates = p.updates;
    props.webViewFactory = p.webViewFactory;
    props.previewSurface = p.previewSurface;
    const auto views = settingsViews();
    props.accountSettings = views.account;
    props.agentSettings = views.agents;
    props.sandboxSettings = views.sandbox;
    props.trustSettings = views.trust;
    if (AgentTeamFeature* team = services_ ? services_->agentTeam() : nullptr) {
      TeamVerificationPane::Props pane{.key = engine::ValueKey(std::string("tarvik.ade.verification")), .feature = team};
      if (state->root()) pane.folder = state->root()->string();
      props.verificationPane = TeamVerificationPane(std::move(pane));
    }
    return TarvikWorkbench(std::move(props));
  }

  AdeSettingsViews settingsViews() {
    const auto& p = widget().props;
    return adeSettingsViews({.account = p.account,
                             .offline = p.offline,
                             .signOut = [this] { startSignOut(); },
                             .preferences = p.preferences,
                             .launcher = p.contracts ? &p.contracts->get<ProcessLauncher>() : nullptr,
                             .trust = services_ ? services_->trustStore() : nullptr,
                             .openAddress = openAddress()});
  }

  /// The browser, through the module's launcher; none without one.
  AboutSection::OpenAddress openAddress() const {
    const auto& p = widget().props;
    if (!p.contracts) return {};
    return [launcher = &p.contracts->get<ProcessLauncher>()](std::string address) {
      return adeOpenAddress(launcher, std::move(address));
    };
  }

  /// The main window's settings page: the workbench's settings opened on the account.
  engine::WidgetRef settingsPage(const RenewalAccountPageArgs& args) {
    const auto& p = widget().props;
    auto* workbench = workbenchKey().currentState<TarvikWorkbenchState>();
    if (!workbench) return engine::SizedBox({});
    AdeSettingsPageInputs in{.views = settingsViews(),
                             .notifications = p.notifications,
                             .preferences = p.preferences,
                             .updates = p.updates};
    if (const auto* profile = workbench->services().shellProfile()) {
      in.workspaceShellId = profile->shellId;
      in.shellProfileError = profile->error;
    }
    if (p.updates.showDialog) {
      in.onManageUpdate = [this] { showUpdates(); };
    }
    in.openAddress = openAddress();
    // The running preview takes the new display settings at once.
    in.onPreviewChanged = [this] {
      if (auto* shown = workbenchKey().currentState<TarvikWorkbenchState>()) {
        tasks_->spawn(shown->runPreview().loadPreviewDisplaySettings());
      }
    };
    return adeSettingsPage(std::move(in), args);
  }

  /// Runs a command of the mounted workbench when it is enabled there.
  void runWorkbenchCommand(std::string_view id) {
    auto* workbench = workbenchKey().currentState<TarvikWorkbenchState>();
    if (!workbench) return;
    const auto* command = workbench->commands().find(std::string(id));
    if (command && command->isEnabled()) command->invokeAllowed();
  }

  /// The workbench's update check, which warns of its unsaved documents and running
  /// sessions.
  void showUpdates() { runWorkbenchCommand("app.checkForUpdates"); }

  /// The agent-team page for the open folder.
  engine::WidgetRef agentTeamPage(const RenewalAgentTeamPageArgs& args) {
    AgentTeamFeature* team = services_ ? services_->agentTeam() : nullptr;
    if (!team) return engine::SizedBox({});
    const auto& p = widget().props;
    AgentTeamLoader::Props props{.key = engine::ValueKey(std::string("tarvik.ade.agent_team")),
                                 .feature = team,
                                 .onOpenWorktree = args.onOpenWorktree,
                                 .onChooseProject = args.onOpenApps,
                                 .onAgentSettings = args.onAgentSettings,
                                 .onShowEvidence = args.onShowEvidence,
                                 .trustStore = services_->trustStore()};
    if (state_->root()) props.projectPath = state_->root()->string();
    if (p.preferences) props.settingsStore = AgentSettingsStore(*p.preferences);
    return AgentTeamLoader(std::move(props));
  }

  /// The knowledge page of the open folder, with publication bound to the selected team
  /// workspace.
  engine::WidgetRef knowledgePage(const RenewalKnowledgePageArgs& args) {
    const auto& p = widget().props;
    auto state = state_;
    TarvikKnowledgePage::Props props{
        .key = engine::ValueKey(std::string("tarvik.ade.knowledge")),
        .folder = args.folder,
        .registry = p.context.projects,
        .controller = p.workspaces,
        .cloud = p.workspaces ? &p.workspaces->service() : nullptr,
        .currentRoot = [state]() -> std::optional<std::string> {
          if (!state->mounted() || !state->root()) return std::nullopt;
          return state->root()->string();
        },
        .serverAvailable = [state] { return state->mounted() && state->remoteAllowed(); },
        .chooseApp = args.onOpenApps,
        .knowledgePage = [](const KnowledgePageInputs& in) -> engine::WidgetRef {
          return KnowledgePage({.directory = in.folder,
                                .onChooseApp = in.chooseApp,
                                .port = in.port,
                                .projectName = in.projectName,
                                .onOpenSource = in.openSource,
                                .request = in.request});
        }};
    if (p.workspaces) {
      if (const auto* server = dynamic_cast<const CustomerServerService*>(&p.workspaces->service())) {
        props.apiBaseAddress = server->apiBaseAddress();
      }
    }
    if (p.contracts) {
      props.openExternal = [launcher = &p.contracts->get<ProcessLauncher>()](std::string uri) {
        return openCustomerUrl(*launcher, std::move(uri));
      };
    }
    if (args.folder) {
      props.openSource = [this, folder = *args.folder](std::string relativePath, int line) {
        spawnStep([folder, relativePath = std::move(relativePath), line](DevelopmentState& s) {
          return s.openKnowledgeSource(folder, relativePath, line);
        });
      };
    }
    engine::Clipboard* clipboard = &context().binding().platformDispatcher().clipboard();
    props.setClipboard = [clipboard](std::string text) { return clipboard->setText(std::move(text)); };
    if (args.evidence) props.request = KnowledgeEvidenceRequest{.serial = args.evidence->serial, .trace = args.evidence->trace};
    return TarvikKnowledgePage(std::move(props));
  }

  void startSignOut() {
    tasks_->spawn(signOut_->signOut(SignOutAsker{
        .mounted = [this] { return mounted(); },
        .confirm = [this](int running) -> awaitable<bool> {
          engine::Element* context = homeKey_.currentContext();
          if (!context) co_return false;
          co_return co_await confirmSignOut(*context, running);
        },
        .showFailure = [this]() -> awaitable<void> {
          engine::Element* context = homeKey_.currentContext();
          if (context) co_await showSignOutFailure(*context);
        }}));
  }

  /// The banner above the window: the team workspace's trouble first, else the connection.
  engine::WidgetRef notice(std::function<void()> signInAgain) {
    CustomerIdeWorkspaceController* workspaces = widget().props.workspaces;
    if (workspaces && (workspaces->accessRevoked() || workspaces->error())) {
      std::function<void()> recheck;
      if (!workspaces->busy()) recheck = [this, workspaces] { tasks_->spawn(workspaces->refresh()); };
      return views::TarvikAlert(
          {.key = engine::ValueKey(std::string("tarvik.ade.notice.workspace")),
           .title = "작업 공간 확인이 필요해요",
           .message = workspaces->error().value_or(
               "이 작업 공간의 권한이 바뀌었어요. 저장 중인 내용을 정리한 뒤 다른 작업 공간을 선택해 주세요."),
           .tone = views::TarvikAlertTone::danger,
           .action = views::TarvikButton({.label = "다시 확인", .onPressed = std::move(recheck)})});
    }
    if (controller_ && controller_->connectionStatus() != CustomerConnectionStatus::online) {
      // Saving goes first: signing in again may take the user away from the window.
      return DesktopConnectionNotice({.controller = controller_,
                                      .signInAgain = std::move(signInAgain),
                                      .saveAll = [this] { runWorkbenchCommand("editor.saveAll"); },
                                      .showSessions = [this] { navigateFromContent(RenewalDestination::board); }});
    }
    return nullptr;
  }

  engine::WidgetRef shell(std::vector<RenewalSession> cards) {
    const auto& p = widget().props;
    auto state = state_;
    RenewalShellInputs in;
    in.workbench = workbench();
    in.sessions = std::move(cards);
    in.projects = state->projects().entries();
    if (state->root()) in.folder = state->root()->string();
    in.workbenchSidebarCollapsed = &sidebar_;
    // The workbench owns its sidebar and reports every change back into `sidebar_`.
    in.onToggleWorkbenchSidebar = [this] {
      if (auto* shown = workbenchKey().currentState<TarvikWorkbenchState>()) {
        shown->toggleSidebar();
      } else {
        sidebar_.setValue(!sidebar_.value());
      }
    };
    in.onSelectProject = [state](std::string path) { return adeSelect(state, std::move(path)); };
    in.onPreviewProject = [this, state](std::string path) {
      return adeOpenInPreview(state, &context().binding().scheduler(),
                              [this] { return workbenchKey().currentState<TarvikWorkbenchState>(); }, std::move(path));
    };
    in.onOpenProjectPath = [this](std::string path) {
      spawnStep([path](DevelopmentState& s) -> awaitable<void> { co_await s.openProjectPath(path); });
    };
    in.accountName = adeGreetingName(p.account);
    in.accountEmail = p.account.email;
    in.roleLabel = "Admin";
    in.interactive = true;
    if (!adeBlank(p.account.businessName)) in.workspaceName = p.account.businessName;
    in.deployments = deployments_.get();
    in.onShowShortcuts = [this] { tasks_->spawn(adeShowShortcuts(homeKey_)); };
    in.screenGalleryBuilder = [](engine::BuildContext&, const ProjectEntry& entry) -> engine::WidgetRef {
      return ProjectScreenGallery({.key = engine::ValueKey("tarvik.ade.screens." + entry.path),
                                   .directory = entry.path,
                                   .folder = "store-assets/screens"});
    };
    in.screenPreviewBuilder = [](engine::BuildContext&, const ProjectEntry& entry) -> engine::WidgetRef {
      return ProjectScreenPreview({.key = engine::ValueKey("tarvik.ade.screen_preview." + entry.path),
                                   .directory = entry.path,
                                   .folder = "store-assets/screens"});
    };
    if (auto adding = adding_) {
      in.onAddProject = [this, adding]() -> awaitable<bool> {
        // Without a workbench there is nothing to add the project to.
        if (!workbenchKey().currentState<TarvikWorkbenchState>()) return adeNoAddition();
        return adeRunAddProject(adding);
      };
      in.onPickProject = [this, adding](std::string path) { tasks_->spawn(adeProjectPicked(adding, std::move(path))); };
    }
    if (auto adding = adding_) {
      // Asked first: the open project's entry says that it closes.
      in.onRemoveProject = [this, adding](std::string path) {
        tasks_->spawn(adeRemoveRequested(adding, std::move(path)));
      };
    } else {
      in.onRemoveProject = [this](std::string path) {
        spawnStep([path](DevelopmentState& s) { return s.removeProject(path); });
      };
    }
    in.onRenameProject = [state](std::string path, std::string name) {
      return adeRename(state, std::move(path), std::move(name));
    };
    in.onSignOut = [this] { startSignOut(); };
    if (auto start = sessionStart_) in.onNewSession = [this, start] { tasks_->spawn(adeNewSession(start)); };
    in.onSearchWorkspace = [this] { runWorkbenchCommand("search.workspace"); };
    // The workbench's settings open on the agents.
    in.onOpenAgentSettings = [this] {
      if (auto* workbench = workbenchKey().currentState<TarvikWorkbenchState>()) workbench->layout().setSettingsOpen(true);
    };
    in.notice = notice(in.onSignOut);
    if (CustomerIdeWorkspaceController* workspaces = p.workspaces) {
      in.workspaceMenu = CustomerIdeWorkspaceMenu(
          {.controller = workspaces, .openWorkspaceAppCount = static_cast<int>(in.projects.size())});
      in.membersPageBuilder = [workspaces](engine::BuildContext&) -> engine::WidgetRef {
        return CustomerIdeMembersWorkspacePage({.workspaces = workspaces});
      };
      // The company budget is an admin's view.
      if (workspaces->selected() && workspaces->selected()->role == "admin") {
        in.usageCard = CustomerCompanyUsageCard({.service = &workspaces->service(), .offline = p.offline});
        in.usagePage = engine::Padding(
            {.padding = engine::EdgeInsets::all(24),
             .child = CustomerCompanyUsagePage(
                 {.service = &workspaces->service(), .offline = p.offline, .saveCsv = saveAdeUsageCsv})});
      }
    }
    in.dashboardPageBuilder = renewalDashboardPageBuilder();
    in.boardPageBuilder = renewalBoardPageBuilder();
    in.taskPanelBuilder = renewalTaskPanelBuilder();
    if (AgentTeamFeature* team = services_ ? services_->agentTeam() : nullptr) {
      in.resourceButton = ResourceManagerButton(
          {.key = engine::ValueKey(std::string("tarvik.ade.resources")),
           .feature = team,
           .rows = [state] { return state->resourceWorkspaces(); },
           .openFolder =
               [this](std::string path) {
                 spawnStep([path](DevelopmentState& s) -> awaitable<void> { co_await s.openProjectPath(path); });
               },
           .visibility = widget().props.windowVisibility});
    }
    in.appsPageBuilder = [this](engine::BuildContext&, const RenewalShellPageArgs& args) -> engine::WidgetRef {
      const auto& p = widget().props;
      ProcessLauncher* launcher = p.contracts ? &p.contracts->get<ProcessLauncher>() : nullptr;
      return RenewalAppsPage({.args = args,
                              .revealFolder = [launcher](std::string path) { return adeRevealFolder(launcher, std::move(path)); },
                              .detailViews = appDetailViews(args)});
    };
    in.agentTeamPageBuilder = [this](engine::BuildContext&, const RenewalAgentTeamPageArgs& args) {
      return agentTeamPage(args);
    };
    in.knowledgePageBuilder = [this](engine::BuildContext&, const RenewalKnowledgePageArgs& args) {
      return knowledgePage(args);
    };
    in.accountPageBuilder = [this](engine::BuildContext&, const RenewalAccountPageArgs& args) {
      return settingsPage(args);
    };
    if (DeploymentProgressSource* source = deploymentSource_.get()) {
      in.deployPageBuilder = [this, source, state](engine::BuildContext&, const RenewalToolPageArgs& args) -> engine::WidgetRef {
        return DeploymentPage({.key = engine::ValueKey(std::string("tarvik.ade.deploy")),
                               .source = source,
                               .projects = [state] { return state->projects().entries(); },
                               .remoteAllowed = [state] { return state->mounted() && state->remoteAllowed(); },
                               .onSelectApp = args.onOpenApps,
                               .saveExport = saveAdeDeploymentExport,
                               .openUrl = xdgOpenFolderUri(*deploymentLauncher_)});
      };
    }
    if (storeLauncher_ && p.clock && p.preferences) {
      in.storeScreenshotsPageBuilder = [this, state](engine::BuildContext&, const RenewalToolPageArgs& args) {
        return storeScreenshotsPage(*state, args);
      };
    }
    if (OperationalLogController* logs = logs_.get()) {
      in.logsPageBuilder = [logs, state](engine::BuildContext&, const RenewalToolPageArgs& args) -> engine::WidgetRef {
        std::optional<std::string> preferred;
        if (state->root()) preferred = state->root()->string();
        return OperationalLogsPage({.key = engine::ValueKey(std::string("tarvik.ade.logs")),
                                    .controller = logs,
                                    .onViewAllApps = args.onOpenApps,
                                    .preferredProjectPath = std::move(preferred),
                                    .saveExport = saveAdeOperationalLogExport});
      };
    }
    if (p.workspaces && p.clock) {
      // Keyed by the request count: every request to build an app with chat starts afresh
      // and takes the handed-over name once.
      in.newAppPageBuilder = [this, state, client = &p.workspaces->service()](engine::BuildContext&,
                                                                                const RenewalNewAppPageArgs&) -> engine::WidgetRef {
        return DesktopRemoteApps(
            {.key = engine::ValueKey("tarvik.ade.remote_apps." + std::to_string(state->newAppRequests())),
             .client = client,
             .executor = widget().props.executor,
             .clock = widget().props.clock,
             .serverAllowed = state->mounted() && state->remoteAllowed(),
             .pendingName = state->takeNewAppName(),
             .area = [](engine::BuildContext&, CustomerRemoteController& remote, bool serverAllowed,
                        const std::optional<std::string>& pendingName) {
               return customerRemoteAppsPage(remote, serverAllowed, pendingName);
             }});
      };
    }
    return RenewalShell(std::move(in));
  }

  /// The store-screenshots destination on the open folder; its controller is made on the
  /// first visit and lives as long as this state.
  engine::WidgetRef storeScreenshotsPage(DevelopmentState& state, const RenewalToolPageArgs& args) {
    const auto& p = widget().props;
    if (!storeScreenshots_) {
      storeScreenshots_ = makeDesktopStoreScreenshotsController(p.executor, *p.clock, *storeLauncher_, *p.preferences);
    }
    std::optional<std::string> path;
    if (state.root()) path = state.root()->string();
    TarvikAdeApp::PickFolder pick = p.pickFolder ? p.pickFolder : TarvikAdeApp::PickFolder(pickWorkspaceFolder);
    return engine::ListenableBuilder(
        {.listenable = &AgentSettingsStore::revision(),
         .builder = [controller = storeScreenshots_.get(), path, args, pick,
                     trust = services_->trustStore()](engine::BuildContext&, const engine::WidgetRef&) -> engine::WidgetRef {
           return StoreScreenshotsPage({.key = engine::ValueKey(std::string("tarvik.ade.store")),
                                        .controller = controller,
                                        .workspacePath = path,
                                        .chooseProject = args.onOpenApps,
                                        .openAgentSettings = args.onAgentSettings,
                                        .agentSettingsRevision = AgentSettingsStore::revision().value(),
                                        .pickFolder = [pick] { return adePickStoreFolder(pick); },
                                        .trustStore = trust,
                                        .openExternally = [controller](std::string address) {
                                          openStoreAddressExternally(*controller, address);
                                        }});
         }});
  }

  /// The views the app detail page places: the environment variables of the app's folder
  /// and, with the deployment controller, its deployment panel and new-deployment dialog.
  RenewalAppDetailViews appDetailViews(const RenewalShellPageArgs& args) {
    RenewalAppDetailViews views;
    views.environmentPage = [](engine::BuildContext&, const ProjectEntry& entry) -> engine::WidgetRef {
      return ProjectEnvironmentPage({.key = engine::ValueKey("tarvik.ade.environment." + entry.path),
                                     .directory = entry.path,
                                     .pickFile = pickAdeFile});
    };
    if (DeploymentController* deployments = deployments_.get()) {
      views.deploymentCards = [deployments](engine::BuildContext&, const std::string& path) -> engine::WidgetRef {
        return DeploymentEnvironmentCards({.key = engine::ValueKey("tarvik.ade.deployment_cards." + path),
                                           .controller = deployments,
                                           .projectPath = path,
                                           .singleProject = true,
                                           .compact = true});
      };
    }
    if (DeploymentProgressSource* source = deploymentSource_.get()) {
      auto go = args.go;
      auto state = state_;
      views.deploymentPanel = [source, go, state](engine::BuildContext&, const std::string& path) -> engine::WidgetRef {
        return ProjectDeploymentPanel({.key = engine::ValueKey("tarvik.ade.deployment." + path),
                                       .source = source,
                                       .projectPath = path,
                                       .onShowRun = [go] {
                                         if (go) go(RenewalDestination::deploy);
                                       },
                                       .projects = [state] { return state->projects().entries(); }});
      };
      views.showDeploymentDraft = [this, source, state](engine::BuildContext& context, const std::string& path,
                                                        std::function<void()> onShowRun) {
        tasks_->spawn(showDeploymentDraft(context, *source, state->projects().entries(), path, std::move(onShowRun)));
      };
    }
    return views;
  }

  std::unique_ptr<platform::TaskSet> tasks_;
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
  CustomerController* controller_ = nullptr;
  engine::ValueNotifier<bool> sidebar_{false};
  engine::ValueNotifier<std::uint64_t> revision_{0};
  engine::GlobalKey homeKey_{"tarvik.ade.home"};
  std::optional<engine::GlobalKey> workbenchKey_;
  std::uint64_t workbenchKeyGeneration_ = 0;
  std::unique_ptr<WorkbenchStatePort> port_;
  TarvikWorkbenchState* portOwner_ = nullptr;
  platform::Subscription stateListener_;
  platform::Subscription workspacesListener_;
  platform::Subscription sidebarListener_;
};

}  // namespace

std::string adeGreetingName(const CustomerAccount& account) {
  return adeBlank(account.displayName) ? account.businessName : account.displayName;
}

std::unique_ptr<engine::StateBase> TarvikAdeApp::createState() const { return std::make_unique<TarvikAdeAppState>(); }

}  // namespace tarvik
