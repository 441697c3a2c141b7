#include "app/shell/tarvik_ade_app.hpp"

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/workspace/customer_session_scope.hpp"
#include "app/customer/controllers/customer_ide_workspace_controller.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/main_window/renewal_apps_page.hpp"
#include "app/main_window/renewal_board_page.hpp"
#include "app/main_window/renewal_dashboard.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/main_window/renewal_shell.hpp"
#include "app/main_window/renewal_task_panel.hpp"
#include "app/main_window/renewal_task_slot.hpp"
#include "app/shell/development_state.hpp"
#include "app/shell/development_state_ports.hpp"
#include "app/shell/sign_out_dialog.hpp"
#include "app/shell/sign_out_flow.hpp"
#include "app/shell/sign_out_flow_dialogs.hpp"
#include "app/shell/tarvik_workbench.hpp"
#include "app/shell/workspace_resources_notices.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_button.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/base/errors.hpp"

#include <optional>
#include <string>

namespace tarvik {

namespace {

bool adeBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

awaitable<bool> adeSelect(std::shared_ptr<DevelopmentState> state, std::string path) {
  co_return co_await state->selectProject(std::move(path));
}

awaitable<void> adeRun(std::shared_ptr<DevelopmentState> state, std::function<awaitable<void>(DevelopmentState&)> step) {
  co_await step(*state);
}

awaitable<void> adeRename(std::shared_ptr<DevelopmentState> state, std::string path, std::string name) {
  const bool saved = co_await state->projects().renameDisplayName(std::move(path), std::move(name));
  if (!saved) throw platform::StateError("앱 이름을 저장하지 못했습니다. 다시 시도해 주세요.");
}

class TarvikAdeAppState final : public engine::State<TarvikAdeApp> {
 public:
  void initState() override {
    const auto& p = widget().props;
    tasks_ = std::make_unique<platform::TaskSet>(p.executor, "tarvik.ade");
    state_ = std::make_shared<DevelopmentState>(DevelopmentState::Options{
        .executor = p.executor,
        .scope = p.context.scope,
        .projects = p.context.projects,
        .preferences = p.preferences,
        .initialRoot = p.context.root,
        .access = [this] { return accessInputs(); },
        .workbench = [this]() -> DevelopmentWorkbench* { return workbenchPort(); }});
    stateListener_ = state_->addListener([this] {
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
    signOut_ = std::make_unique<SignOutFlow>(SignOutFlow::Options{
        .state = state_.get(),
        .signOut = p.signOut,
        .workbenchMounted = [this] { return workbenchKey().currentState<TarvikWorkbenchState>() != nullptr; },
        .confirmWorkspaceChange = [this](std::string text) -> awaitable<bool> {
          engine::Element* context = homeKey_.currentContext();
          if (!context) co_return false;
          co_return co_await confirmTeamWorkspaceChange(*context, std::move(text));
        }});
    if (p.workspaces) signOut_->attachDeparture(*p.workspaces);
  }

  void dispose() override {
    if (signOut_) signOut_->detachDeparture();
    stateListener_ = {};
    workspacesListener_ = {};
    sidebarListener_ = {};
    if (tasks_) tasks_->cancelAll();
    port_.reset();
    portOwner_ = nullptr;
    if (state_) {
      state_->unmount();
      state_->dispose();
    }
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
                                return RenewalTaskHost({.key = homeKey_, .child = shell()});
                              }}),
                         .title = TarvikAdeApp::kTitle,
                         .theme = RenewalTokens::theme(),
                         .darkTheme = RenewalTokens::theme(),
                         .themeMode = CoreThemeMode::dark});
  }

 private:
  DevelopmentAccessInputs accessInputs() const {
    const auto& p = widget().props;
    if (!p.workspaces) return {.offlineInput = p.offline};
    return developmentAccessInputs(*p.workspaces, controller_, p.offline);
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
      port_ = std::make_unique<WorkbenchStatePort>(*workbench, nullptr, std::function<awaitable<void>()>{});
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
    return TarvikWorkbench(std::move(props));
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
      return DesktopConnectionNotice({.controller = controller_, .signInAgain = std::move(signInAgain)});
    }
    return nullptr;
  }

  engine::WidgetRef shell() {
    const auto& p = widget().props;
    auto state = state_;
    RenewalShellInputs in;
    in.workbench = workbench();
    in.projects = state->projects().entries();
    if (state->root()) in.folder = state->root()->string();
    in.workbenchSidebarCollapsed = &sidebar_;
    in.onToggleWorkbenchSidebar = [this] { sidebar_.setValue(!sidebar_.value()); };
    in.onSelectProject = [state](std::string path) { return adeSelect(state, std::move(path)); };
    in.onOpenProjectPath = [this](std::string path) {
      spawnStep([path](DevelopmentState& s) -> awaitable<void> { co_await s.openProjectPath(path); });
    };
    in.accountName = adeGreetingName(p.account);
    in.accountEmail = p.account.email;
    in.roleLabel = "Admin";
    in.interactive = true;
    in.onRemoveProject = [this](std::string path) {
      spawnStep([path](DevelopmentState& s) { return s.removeProject(path); });
    };
    in.onRenameProject = [state](std::string path, std::string name) {
      return adeRename(state, std::move(path), std::move(name));
    };
    in.onSignOut = [this] {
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
    };
    in.notice = notice(in.onSignOut);
    in.dashboardPageBuilder = renewalDashboardPageBuilder();
    in.boardPageBuilder = renewalBoardPageBuilder();
    in.taskPanelBuilder = renewalTaskPanelBuilder();
    in.appsPageBuilder = [](engine::BuildContext&, const RenewalShellPageArgs& args) -> engine::WidgetRef {
      return RenewalAppsPage({.args = args});
    };
    return RenewalShell(std::move(in));
  }

  std::unique_ptr<platform::TaskSet> tasks_;
  std::shared_ptr<DevelopmentState> state_;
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
