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
#include "app/contracts/contract_registry.hpp"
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
#include "app/main_window/renewal_shell.hpp"
#include "app/main_window/renewal_task_panel.hpp"
#include "app/main_window/renewal_task_slot.hpp"
#include "app/projects/folder_dialog_unavailable.hpp"
#include "app/projects/views/add_project_dialog.hpp"
#include "app/projects/views/deployment_draft.hpp"
#include "app/projects/views/deployment_page.hpp"
#include "app/projects/views/deployment_presentation.hpp"
#include "app/projects/views/operational_logs_page.hpp"
#include "app/projects/views/project_deployment_panel.hpp"
#include "app/projects/views/project_environment_page.hpp"
#include "app/projects/views/project_removal_dialogs.hpp"
#include "app/projects/views/project_screen_gallery.hpp"
#include "app/projects/views/project_screen_preview.hpp"
#include "app/settings/agent_settings_store.hpp"
#include "app/settings/desktop_notifications.hpp"
#include "app/settings/terminal_shell_profile.hpp"
#include "app/settings/trust_dialog.hpp"
#include "app/settings/trust_store.hpp"
#include "app/shell/ade_app_folders.hpp"
#include "app/shell/ade_app_model.hpp"
#include "app/shell/ade_app_operations.hpp"
#include "app/shell/ade_app_services.hpp"
#include "app/shell/ade_app_session_cards.hpp"
#include "app/shell/ade_app_session_views.hpp"
#include "app/shell/ade_app_settings.hpp"
#include "app/shell/agent_session_start.hpp"
#include "app/shell/development_state.hpp"
#include "app/shell/development_state_ports.hpp"
#include "app/shell/knowledge_page_composition.hpp"
#include "app/shell/project_folder_adding.hpp"
#include "app/shell/sign_out_dialog.hpp"
#include "app/shell/sign_out_flow.hpp"
#include "app/shell/sign_out_flow_dialogs.hpp"
#include "app/shell/tarvik_workbench.hpp"
#include "app/shell/workbench_run_preview.hpp"
#include "app/shell/workbench_services.hpp"
#include "app/shell/workspace_resources_notices.hpp"
#include "app/shell/workspace_resources_remote_apps.hpp"
#include "app/store_screenshots/store_screenshots_controller.hpp"
#include "app/store_screenshots/store_screenshots_desktop.hpp"
#include "app/store_screenshots/store_screenshots_page.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_command.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <optional>
#include <string>

namespace tarvik {

namespace {

bool adeBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

awaitable<void> adePickProject(DevelopmentState& state, std::string path) {
  co_await state.selectProject(std::move(path));
}

awaitable<void> adeRun(std::shared_ptr<DevelopmentState> state, std::function<awaitable<void>(DevelopmentState&)> step) {
  co_await step(*state);
}

awaitable<void> adeRename(std::shared_ptr<DevelopmentState> state, std::string path, std::string name) {
  const bool saved = co_await state->projects().renameDisplayName(std::move(path), std::move(name));
  if (!saved) throw platform::StateError("앱 이름을 저장하지 못했습니다. 다시 시도해 주세요.");
}

awaitable<std::optional<std::string>> adePickStoreFolder(TarvikAdeApp::PickFolder pick) {
  auto chosen = co_await pick(std::nullopt);
  if (!chosen) co_return std::nullopt;
  co_return chosen->string();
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

awaitable<bool> adeConfirmSignOut(engine::GlobalKey home, int running) {
  engine::Element* context = home.currentContext();
  if (!context) co_return false;
  co_return co_await confirmSignOut(*context, running);
}

awaitable<void> adeShowSignOutFailure(engine::GlobalKey home) {
  engine::Element* context = home.currentContext();
  if (context) co_await showSignOutFailure(*context);
}

class TarvikAdeAppState final : public engine::State<TarvikAdeApp>, private AdeAppModel::View {
 public:
  void initState() override {
    model_ = std::make_unique<AdeAppModel>(static_cast<AdeAppModel::View&>(*this), homeKey_);
    model_->start();
    sidebarListener_ = sidebar_.addListener([this] {
      if (model_->state()) model_->state()->setSidebarCollapsed(sidebar_.value());
    });
  }

  void dispose() override {
    sidebarListener_ = {};
    model_->dispose();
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
  // AdeAppModel::View
  const TarvikAdeApp::Props& props() const override { return widget().props; }
  bool shown() const override { return mounted(); }
  void modelChanged() override {
    if (mounted()) setState();
  }
  void developmentChanged() override {
    // A new folder's workbench starts with its sidebar shown; so does the window's flag.
    const bool collapsed = model_->state()->sidebarCollapsed();
    if (sidebar_.value() != collapsed) sidebar_.setValue(collapsed);
    if (mounted()) setState();
  }
  TarvikWorkbenchState* shownWorkbench() override { return workbenchKey().currentState<TarvikWorkbenchState>(); }
  engine::Scheduler& scheduler() override { return context().binding().scheduler(); }
  void releaseWorkbenchPort() override {
    port_.reset();
    portOwner_ = nullptr;
  }
  void navigate(RenewalDestination destination) override { navigateFromContent(destination); }

  DevelopmentManagedSessions* managedPort() { return model_->managedPort(); }
  ManagedWorkspaceSessions* existingManaged() const { return model_->existingManaged(); }

  DevelopmentAccessInputs accessInputs() const override {
    const auto& p = widget().props;
    if (!p.workspaces) return {.offlineInput = p.offline};
    return developmentAccessInputs(*p.workspaces, controller_, p.offline);
  }

  /// Asks the main window to show a destination, from inside the window's content.
  void navigateFromContent(RenewalDestination destination) {
    if (engine::Element* context = workbenchKey().currentContext()) {
      context->dispatchNotification(renewalNavigationRequest(destination));
    }
  }

  /// The session cards of this build: the agent team's, the managed conversations', the
  /// builder sessions'.
  std::vector<RenewalSession> sessionCards(std::vector<RenewalSession> agentTeam) {
    AdeSessionCardSources sources;
    sources.agentTeam = std::move(agentTeam);
    if (ManagedWorkspaceSessions* sessions = existingManaged()) sources.conversations = sessions->host().conversations();
    sources.projects = model_->state()->projects().entries();
    sources.builderSessions = model_->services() ? model_->services()->builderSessions() : nullptr;
    auto start = model_->sessionStart();
    sources.openManaged = [this, start](std::shared_ptr<const ManagedAgentConversation> conversation) {
      model_->tasks()->spawn(adeOpenManaged(start, std::move(conversation)));
    };
    sources.openBuilder = [this, start](std::string path, std::string id) {
      model_->tasks()->spawn(adeOpenBuilder(start, std::move(path), std::move(id)));
    };
    return adeSessionCards(sources);
  }

  /// The window's content: the local-workspace strip over the agent team's session view,
  /// which hosts the task slot and hands its cards to the shell, rebuilt when the builder
  /// sessions change.
  engine::WidgetRef home() {
    const auto& p = widget().props;
    BuilderSessionStore* store = model_->services() ? model_->services()->builderSessions() : nullptr;
    auto shellOf = [this, store](engine::BuildContext&, std::vector<RenewalSession> agentTeam) -> engine::WidgetRef {
      if (!store) return shell(sessionCards(std::move(agentTeam)));
      return engine::ListenableBuilder(
          {.listenable = store,
           .builder = [this, agentTeam = std::move(agentTeam)](engine::BuildContext&, const engine::WidgetRef&) {
             return shell(sessionCards(agentTeam));
           }});
    };
    engine::WidgetRef sessions;
    if (AgentTeamFeature* team = model_->services() ? model_->services()->agentTeam() : nullptr) {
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
    const auto generation = model_->state() ? model_->state()->workbenchGeneration() : 0;
    if (!workbenchKey_ || workbenchKeyGeneration_ != generation) {
      workbenchKey_.emplace("tarvik.workbench." + std::to_string(generation));
      workbenchKeyGeneration_ = generation;
    }
    return *workbenchKey_;
  }

  DevelopmentWorkbench* workbenchPort() override {
    auto* workbench = workbenchKey().currentState<TarvikWorkbenchState>();
    if (!workbench) {
      port_.reset();
      portOwner_ = nullptr;
      return nullptr;
    }
    if (workbench != portOwner_) {
      // Agent edits wait while an open document holds unsaved changes.
      port_ = std::make_unique<WorkbenchStatePort>(*workbench, model_->adding().get(),
                                                   [workbench] { return workbench->chatPanels().requireManagedEditable(); });
      portOwner_ = workbench;
    }
    return port_.get();
  }

  void spawnStep(std::function<awaitable<void>(DevelopmentState&)> step) {
    model_->tasks()->spawn(adeRun(model_->state(), std::move(step)));
  }

  engine::WidgetRef workbench() {
    const auto& p = widget().props;
    auto state = model_->state();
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
    props.closes = model_->closes();
    props.managedSessionNames = [this, state]() -> std::vector<std::string> {
      ManagedWorkspaceSessions* sessions = existingManaged();
      if (!sessions || !state->root()) return {};
      return sessions->ownedNames(state->root()->string());
    };
    props.managedStartAllowed = [state, ideAi = p.ideAi] {
      return ideAi && state->mounted() && state->localAllowed() && !state->managedWriting();
    };
    if (auto start = model_->sessionStart()) {
      props.startManagedFromChat = [this, start] { model_->tasks()->spawn(adeNewSession(start)); };
      props.startManagedFromCodePanel = [this, start] { model_->tasks()->spawn(adeNewSession(start, true)); };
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
    props.builderSessions = model_->services() ? model_->services()->builderSessions() : nullptr;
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
    if (AgentTeamFeature* team = model_->services() ? model_->services()->agentTeam() : nullptr) {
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
                             .trust = model_->services() ? model_->services()->trustStore() : nullptr,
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
        model_->tasks()->spawn(shown->runPreview().loadPreviewDisplaySettings());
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
    AgentTeamFeature* team = model_->services() ? model_->services()->agentTeam() : nullptr;
    if (!team) return engine::SizedBox({});
    const auto& p = widget().props;
    AgentTeamLoader::Props props{.key = engine::ValueKey(std::string("tarvik.ade.agent_team")),
                                 .feature = team,
                                 .onOpenWorktree = args.onOpenWorktree,
                                 .onChooseProject = args.onOpenApps,
                                 .onAgentSettings = args.onAgentSettings,
                                 .onShowEvidence = args.onShowEvidence,
                                 .trustStore = model_->services()->trustStore()};
    if (model_->state()->root()) props.projectPath = model_->state()->root()->string();
    if (p.preferences) props.settingsStore = AgentSettingsStore(*p.preferences);
    return AgentTeamLoader(std::move(props));
  }

  /// The knowledge page of the open folder, with publication bound to the selected team
  /// workspace.
  engine::WidgetRef knowledgePage(const RenewalKnowledgePageArgs& args) {
    const auto& p = widget().props;
    auto state = model_->state();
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
    // The flow asks these after its waits, when the view may be gone: they reach it only
    // through its weak pointer, and its dialogs only through the window's key.
    model_->tasks()->spawn(model_->signOut()->signOut(SignOutAsker{
        .mounted = [weak = weak_.weak()] { return weak && weak->mounted(); },
        .confirm = [home = homeKey_](int running) { return adeConfirmSignOut(home, running); },
        .showFailure = [home = homeKey_] { return adeShowSignOutFailure(home); }}));
  }

  /// The banner above the window, as the model picks it.
  engine::WidgetRef notice(std::function<void()> signInAgain) {
    switch (model_->notice(controller_)) {
      case AdeNotice::workspace:
        return workspaceNotice(*widget().props.workspaces);
      case AdeNotice::connection:
        // Saving goes first: signing in again may take the user away from the window.
        return DesktopConnectionNotice({.controller = controller_,
                                        .signInAgain = std::move(signInAgain),
                                        .saveAll = [this] { runWorkbenchCommand("editor.saveAll"); },
                                        .showSessions = [this] { navigateFromContent(RenewalDestination::board); }});
      case AdeNotice::launchFolder:
        return views::TarvikAlert(
            {.key = engine::ValueKey(std::string("tarvik.ade.notice.launch_folder")),
             .title = "폴더를 찾지 못했어요",
             .message = model_->launchNotice().value_or(std::string()),
             .tone = views::TarvikAlertTone::warning,
             .action = views::TarvikButton({.key = engine::ValueKey(std::string("tarvik.ade.notice.launch_folder.close")),
                                            .label = "닫기",
                                            .onPressed = [this] { model_->closeLaunchNotice(); }})});
      case AdeNotice::none:
        break;
    }
    return nullptr;
  }

  /// The team workspace's trouble, with its recheck while the controller is not busy.
  engine::WidgetRef workspaceNotice(CustomerIdeWorkspaceController& workspaces) {
    std::function<void()> recheck;
    if (!workspaces.busy()) recheck = [this, w = &workspaces] { model_->tasks()->spawn(w->refresh()); };
    return views::TarvikAlert(
        {.key = engine::ValueKey(std::string("tarvik.ade.notice.workspace")),
         .title = "작업 공간 확인이 필요해요",
         .message = workspaces.error().value_or(
             "이 작업 공간의 권한이 바뀌었어요. 저장 중인 내용을 정리한 뒤 다른 작업 공간을 선택해 주세요."),
         .tone = views::TarvikAlertTone::danger,
         .action = views::TarvikButton({.label = "다시 확인", .onPressed = std::move(recheck)})});
  }

  engine::WidgetRef shell(std::vector<RenewalSession> cards) {
    const auto& p = widget().props;
    auto state = model_->state();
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
    in.onSelectProject = [state](std::string path) { return AdeAppModel::selectProject(state, std::move(path)); };
    in.onPreviewProject = [this](std::string path) { return model_->openInPreview(std::move(path)); };
    in.onOpenProjectPath = [this](std::string path) { model_->openProjectPath(std::move(path)); };
    in.accountName = adeGreetingName(p.account);
    in.accountEmail = p.account.email;
    in.roleLabel = model_->roleLabel();
    in.interactive = true;
    in.workspaceName = model_->workspaceName();
    in.deployments = model_->deployments();
    in.onShowShortcuts = [this] { model_->tasks()->spawn(adeShowShortcuts(homeKey_)); };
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
    if (model_->adding()) {
      in.onAddProject = [this] { return model_->addProject(); };
      in.onPickProject = [this](std::string path) { model_->pickProject(std::move(path)); };
    }
    in.onRemoveProject = [this](std::string path) { model_->removeProject(std::move(path)); };
    in.onRenameProject = [state](std::string path, std::string name) {
      return adeRename(state, std::move(path), std::move(name));
    };
    in.onSignOut = [this] { startSignOut(); };
    if (auto start = model_->sessionStart()) in.onNewSession = [this, start] { model_->tasks()->spawn(adeNewSession(start)); };
    in.onSearchWorkspace = [this] { runWorkbenchCommand("search.workspace"); };
    // The workbench's settings open on the agents.
    in.onOpenAgentSettings = [this] {
      if (auto* workbench = workbenchKey().currentState<TarvikWorkbenchState>()) workbench->layout().setSettingsOpen(true);
    };
    in.notice = notice(in.onSignOut);
    addWorkspacePages(in);
    addPages(in);
    return RenewalShell(std::move(in));
  }

  /// The team workspace's menu and members page and, for its admin, the company budget.
  void addWorkspacePages(RenewalShellInputs& in) {
    const auto& p = widget().props;
    if (CustomerIdeWorkspaceController* workspaces = p.workspaces) {
      in.workspaceMenu = CustomerIdeWorkspaceMenu(
          {.controller = workspaces, .openWorkspaceAppCount = static_cast<int>(in.projects.size())});
      in.membersPageBuilder = [workspaces](engine::BuildContext&) -> engine::WidgetRef {
        return CustomerIdeMembersWorkspacePage({.workspaces = workspaces});
      };
      if (model_->showsCompanyUsage()) {
        in.usageCard = CustomerCompanyUsageCard({.service = &workspaces->service(), .offline = p.offline});
        in.usagePage = engine::Padding(
            {.padding = engine::EdgeInsets::all(24),
             .child = CustomerCompanyUsagePage(
                 {.service = &workspaces->service(), .offline = p.offline, .saveCsv = saveAdeUsageCsv})});
      }
    }
  }

  /// The main window's destinations and the views they place.
  void addPages(RenewalShellInputs& in) {
    const auto& p = widget().props;
    auto state = model_->state();
    in.dashboardPageBuilder = renewalDashboardPageBuilder();
    in.boardPageBuilder = renewalBoardPageBuilder();
    in.taskPanelBuilder = renewalTaskPanelBuilder();
    if (AgentTeamFeature* team = model_->services() ? model_->services()->agentTeam() : nullptr) {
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
    if (DeploymentProgressSource* source = model_->deploymentSource()) {
      in.deployPageBuilder = [this, source, state](engine::BuildContext&, const RenewalToolPageArgs& args) -> engine::WidgetRef {
        return DeploymentPage({.key = engine::ValueKey(std::string("tarvik.ade.deploy")),
                               .source = source,
                               .projects = [state] { return state->projects().entries(); },
                               .remoteAllowed = [state] { return state->mounted() && state->remoteAllowed(); },
                               .onSelectApp = args.onOpenApps,
                               .saveExport = saveAdeDeploymentExport,
                               .openUrl = xdgOpenFolderUri(*model_->deploymentLauncher())});
      };
    }
    if (model_->storeLauncher() && p.clock && p.preferences) {
      in.storeScreenshotsPageBuilder = [this, state](engine::BuildContext&, const RenewalToolPageArgs& args) {
        return storeScreenshotsPage(*state, args);
      };
    }
    if (OperationalLogController* logs = model_->logs()) {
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
  }

  /// The store-screenshots destination on the open folder; its controller is made on the
  /// first visit and lives as long as this state.
  engine::WidgetRef storeScreenshotsPage(DevelopmentState& state, const RenewalToolPageArgs& args) {
    const auto& p = widget().props;
    std::optional<std::string> path;
    if (state.root()) path = state.root()->string();
    TarvikAdeApp::PickFolder pick = p.pickFolder ? p.pickFolder : TarvikAdeApp::PickFolder(pickWorkspaceFolder);
    return engine::ListenableBuilder(
        {.listenable = &AgentSettingsStore::revision(),
         .builder = [controller = model_->storeScreenshots(), path, args, pick,
                     trust = model_->services()->trustStore()](engine::BuildContext&, const engine::WidgetRef&) -> engine::WidgetRef {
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
    if (DeploymentController* deployments = model_->deployments()) {
      views.deploymentCards = [deployments](engine::BuildContext&, const std::string& path) -> engine::WidgetRef {
        return DeploymentEnvironmentCards({.key = engine::ValueKey("tarvik.ade.deployment_cards." + path),
                                           .controller = deployments,
                                           .projectPath = path,
                                           .singleProject = true,
                                           .compact = true});
      };
    }
    if (DeploymentProgressSource* source = model_->deploymentSource()) {
      auto go = args.go;
      auto state = model_->state();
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
        model_->tasks()->spawn(showDeploymentDraft(context, *source, state->projects().entries(), path, std::move(onShowRun)));
      };
    }
    return views;
  }

  std::unique_ptr<AdeAppModel> model_;
  CustomerController* controller_ = nullptr;
  engine::ValueNotifier<bool> sidebar_{false};
  engine::ValueNotifier<std::uint64_t> revision_{0};
  engine::GlobalKey homeKey_{"tarvik.ade.home"};
  std::optional<engine::GlobalKey> workbenchKey_;
  std::uint64_t workbenchKeyGeneration_ = 0;
  std::unique_ptr<WorkbenchStatePort> port_;
  TarvikWorkbenchState* portOwner_ = nullptr;
  platform::Subscription sidebarListener_;
  // Last member: weak pointers are null before the state above is destroyed.
  platform::WeakPtrFactory<TarvikAdeAppState> weak_{this};
};

}  // namespace

std::string adeGreetingName(const CustomerAccount& account) {
  return adeBlank(account.displayName) ? account.businessName : account.displayName;
}

std::unique_ptr<engine::StateBase> TarvikAdeApp::createState() const { return std::make_unique<TarvikAdeAppState>(); }

}  // namespace tarvik
