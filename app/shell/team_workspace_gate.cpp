#include "app/shell/team_workspace_gate.hpp"

#include "app/cloud/unconfigured_customer_service.hpp"
#include "app/customer/controllers/customer_ide_workspace_controller.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/views/tarvik_button.hpp"
#include "engine/widgets/container.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/prefs/preferences_store.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"

namespace tarvik {

namespace {

const engine::Color kGateBackground{0xFF0D0F12};
const engine::Color kGateText{0xFFE8EAED};
const engine::Color kGateMuted{0xFF9AA0A6};
const engine::Color kGateError{0xFFFF8A80};
const engine::Color kGateWarning{0xFFFFD479};

engine::Key gateKey(const char* value) { return engine::ValueKey(std::string(value)); }

engine::WidgetRef gateText(std::string text, engine::Color color, engine::Key key = {}) {
  return engine::Text({.key = std::move(key),
                       .text = std::move(text),
                       .style = {.color = color, .fontSize = 14, .height = 1.5}});
}

/// `action` when `enabled`, else nothing (a disabled button).
std::function<void()> gateAction(bool enabled, std::function<void()> action) {
  if (!enabled || !action) return {};
  return action;
}

}  // namespace

std::string teamWorkspaceButtonLabel(const CustomerIdeWorkspace& workspace) {
  return workspace.name + " · " + (workspace.role == "admin" ? "Admin" : "고객");
}

engine::WidgetRef teamWorkspaceGateScreen(TeamWorkspaceGateModel model) {
  const bool usable = !model.busy && model.serverAvailable;
  engine::WidgetList items;
  items.push_back(engine::Text({.key = gateKey("ide.workspace.gate"),
                                .text = "작업 공간 선택",
                                .style = {.color = kGateText, .fontSize = 24, .fontWeight = engine::FontWeight::bold}}));
  if (model.busy) items.push_back(engine::Center({.child = kit::Loading({})}));
  if (model.activeRole == "customer") items.push_back(gateText(kGateCustomerRoleNotice, kGateMuted));
  if (model.error) items.push_back(gateText(*model.error, kGateError, gateKey("ide.workspace.gate.error")));
  if (!model.serverAvailable) {
    items.push_back(gateText(model.serverNotice.empty() ? std::string(kGateServerNotice) : model.serverNotice,
                             kGateWarning, gateKey("ide.workspace.gate.notice")));
  }
  items.push_back(views::TarvikButton({.key = gateKey("ide.workspace.gate.invitations"),
                                       .label = "받은 초대",
                                       .onPressed = gateAction(model.serverAvailable, model.onInvitations),
                                       .expand = true}));
  for (const auto& workspace : model.workspaces) {
    auto select = model.onSelect;
    const std::string id = workspace.id;
    items.push_back(views::TarvikButton(
        {.key = engine::ValueKey("ide.workspace.gate.workspace." + workspace.id),
         .label = teamWorkspaceButtonLabel(workspace),
         .onPressed = gateAction(usable && select, [select, id] { select(id); }),
         .expand = true}));
  }
  if (model.loaded && model.workspaces.empty()) {
    items.push_back(gateText(kGateEmptyNotice, kGateMuted, gateKey("ide.workspace.gate.empty")));
  }
  items.push_back(views::TarvikButton({.key = gateKey("ide.workspace.gate.create"),
                                       .label = "새 작업 공간 만들기",
                                       .onPressed = gateAction(usable, model.onCreate),
                                       .primary = true,
                                       .expand = true}));
  items.push_back(views::TarvikButton({.key = gateKey("ide.workspace.gate.refresh"),
                                       .label = "다시 확인",
                                       .onPressed = gateAction(usable, model.onRefresh),
                                       .expand = true}));
  items.push_back(views::TarvikButton({.key = gateKey("ide.workspace.gate.sign_out"),
                                       .label = "로그아웃",
                                       .onPressed = gateAction(!model.busy, model.onSignOut),
                                       .quiet = true,
                                       .expand = true}));
  engine::WidgetRef column = engine::Padding(
      {.padding = engine::EdgeInsets::all(24),
       .child = engine::ConstrainedBox({.constraints = {.maxWidth = 560},
                                        .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                 .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                 .spacing = 12,
                                                                 .children = std::move(items)})})});
  // Centred in the window while it fits, scrolling when a long list does not.
  return engine::ColoredBox(
      {.color = kGateBackground,
       .child = engine::LayoutBuilder(
           {.builder = [column](engine::BuildContext&, const engine::BoxConstraints& constraints) -> engine::WidgetRef {
             return engine::SingleChildScrollView(
                 {.child = engine::ConstrainedBox({.constraints = {.minWidth = constraints.maxWidth,
                                                                   .minHeight = constraints.maxHeight},
                                                   .child = engine::Center({.child = column})})});
           }})});
}

namespace {

/// Tells the gate screen inside the kit frame (which keeps its first route) to rebuild.
class GateScreenRefresh final : public engine::ChangeNotifier {
 public:
  void changed() { notifyListeners(); }
};

class DesktopIdeWorkspaceHostState final : public engine::State<DesktopIdeWorkspaceHost> {
 public:
  void initState() override {
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.workspace.gate");
    lastOffline_ = widget().props.offline;
    makeController();
  }

  void didUpdateWidget(const DesktopIdeWorkspaceHost& old) override {
    const auto& p = widget().props;
    if (old.props.apiBase != p.apiBase || old.props.userId != p.userId || old.props.client != p.client) {
      dropController();
      lastOffline_ = p.offline;
      makeController();
      return;
    }
    // The connection came back: read the list again. Going offline reads nothing.
    if (lastOffline_ && !p.offline) tasks_->spawn(controller_->refresh());
    lastOffline_ = p.offline;
    screen_.changed();
  }

  void dispose() override {
    weak_.invalidate();
    dropController();
    screen_.dispose();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    CustomerIdeWorkspaceController& c = *controller_;
    const auto& selected = c.selected();
    if (c.loaded() && selected && selected->role == "admin") {
      const std::string scope = workspaceScopeOf(p.apiBase, p.userId, selected->id);
      auto appBuilder = p.appBuilder;
      CustomerIdeWorkspaceController* controller = controller_.get();
      return WorkspaceResources(
          {.key = engine::ValueKey("tarvik.workspace.resources." + workspaceResourcesKey(scope, c.switchEpoch())),
           .scope = scope,
           .workspace = *selected,
           .preferences = p.preferences,
           .applicationSupport = p.applicationSupport,
           .claimLaunchRoot = p.claimLaunchRoot,
           .signOut = p.signOut,
           .builder = [appBuilder, controller](engine::BuildContext& inner,
                                               const DesktopIdeWorkspaceContext& workspace) -> engine::WidgetRef {
             if (!appBuilder) return engine::SizedBox({});
             return appBuilder(inner, workspace, *controller);
           },
           .prefetch = prefetch_});
    }
    return workspaceChainApp(
        gateKey("tarvik.workspace.gate.app"),
        engine::ListenableBuilder(
            {.listenable = &screen_,
             .builder = [weak = weak_.weak()](engine::BuildContext& inner, const engine::WidgetRef&) -> engine::WidgetRef {
               if (!weak) return engine::SizedBox({});
               return teamWorkspaceGateScreen(weak->gateModel(inner));
             }}));
  }

 private:
  void makeController() {
    const auto& p = widget().props;
    auto serverAvailable = p.serverAvailable;
    controller_ = std::make_unique<CustomerIdeWorkspaceController>(
        [serverAvailable] { return !serverAvailable || serverAvailable(); }, *p.client, p.currentUserId,
        workspaceCacheScope(p.apiBase, p.userId), p.userId, *p.preferences);
    listener_ = controller_->addListener([this] {
      if (!mounted()) return;
      dropUnusedPrefetch();
      setState();
      screen_.changed();
    });
    startPrefetch();
    tasks_->spawn(controller_->initialize(p.offline));
  }

  /// Starts loading the workspace selected at the last start while the list is asked for,
  /// unless that began before this view.
  void startPrefetch() {
    const auto& p = widget().props;
    if (!p.preferences) return;
    // One for another workspace than the list selects is dropped once the list is in.
    if (p.prefetch && !p.prefetch->adopted()) {
      prefetch_ = p.prefetch;
      return;
    }
    prefetch_ = startWorkspacePrefetch(p.apiBase, p.userId, *p.preferences, p.applicationSupport, *tasks_);
  }

  /// Once the list is in, loads started for another workspace than the selected one end.
  void dropUnusedPrefetch() {
    if (!prefetch_ || !controller_->loaded()) return;
    const auto& p = widget().props;
    const auto& selected = controller_->selected();
    if (prefetch_->adopted() || !selected || selected->role != "admin" ||
        workspaceScopeOf(p.apiBase, p.userId, selected->id) != prefetch_->scope()) {
      prefetch_.reset();
    }
  }

  void dropController() {
    prefetch_.reset();
    listener_ = {};
    // The reads of the list serve only this controller; a selection already sent runs on
    // to its end and finds the controller gone.
    tasks_->cancelAll();
    if (controller_) {
      controller_->dispose();
      // Operations still in flight check the controller through their own weak handle.
      controller_.reset();
    }
  }

  TeamWorkspaceGateModel gateModel(engine::BuildContext& context) {
    const auto& p = widget().props;
    CustomerIdeWorkspaceController& c = *controller_;
    TeamWorkspaceGateModel model;
    model.busy = c.busy() || c.switching();
    model.serverAvailable = !p.serverAvailable || p.serverAvailable();
    model.loaded = c.loaded();
    if (c.selected()) model.activeRole = c.selected()->role;
    model.error = c.error();
    if (p.noticeText) model.serverNotice = p.noticeText().value_or("");
    if (c.catalog()) model.workspaces = c.catalog()->workspaces;
    engine::BuildContext* gateContext = &context;
    auto weak = weak_.weak();
    if (p.showInvitations) {
      model.onInvitations = [weak, gateContext] {
        if (weak) weak->widget().props.showInvitations(*gateContext, *weak->controller_);
      };
    }
    if (p.showCreateWorkspace) {
      model.onCreate = [weak, gateContext] {
        if (weak) weak->widget().props.showCreateWorkspace(*gateContext, *weak->controller_);
      };
    }
    model.onSelect = [weak](const std::string& id) {
      if (weak) weak->tasks_->spawn(platform::runUncancellable(selectOnly(weak->controller_.get(), id)));
    };
    model.onRefresh = [weak] {
      if (weak) weak->tasks_->spawn(weak->controller_->refresh());
    };
    model.onSignOut = p.signOut;
    return model;
  }

  static awaitable<void> selectOnly(CustomerIdeWorkspaceController* controller, std::string id) {
    co_await controller->selectWorkspace(std::move(id));
  }

  std::unique_ptr<CustomerIdeWorkspaceController> controller_;
  std::shared_ptr<WorkspacePrefetch> prefetch_;
  platform::Subscription listener_;
  GateScreenRefresh screen_;
  bool lastOffline_ = false;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<DesktopIdeWorkspaceHostState> weak_{this};
};

}  // namespace

std::shared_ptr<WorkspacePrefetch> startWorkspacePrefetch(std::string_view apiBase, std::string_view userId,
                                                          platform::PreferencesStore& preferences,
                                                          const std::filesystem::path& applicationSupport,
                                                          platform::TaskSet& tasks) {
  std::optional<CustomerIdeWorkspaces> cached;
  try {
    cached = decodeIdeWorkspaceCache(
        preferences.getString(std::string(kIdeWorkspaceCachePrefix) + workspaceCacheScope(apiBase, userId)),
        std::string(userId));
  } catch (const std::exception&) {
    // No usable list from the last start: nothing to start early.
    return nullptr;
  }
  const auto* last = cached->find(cached->selectedWorkspaceId);
  if (!last || last->role != "admin") return nullptr;
  auto prefetch = std::make_shared<WorkspacePrefetch>(workspaceScopeOf(apiBase, userId, last->id), preferences,
                                                      applicationSupport);
  tasks.spawn(prefetch->database()->run());
  tasks.spawn(prefetch->runRegistry());
  return prefetch;
}

std::unique_ptr<engine::StateBase> DesktopIdeWorkspaceHost::createState() const {
  return std::make_unique<DesktopIdeWorkspaceHostState>();
}

}  // namespace tarvik
