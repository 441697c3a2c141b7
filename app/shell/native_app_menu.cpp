#include "app/shell/native_app_menu.hpp"

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/workspace/customer_session_scope.hpp"
#include "app/customer/controllers/customer_ide_workspace_controller.hpp"
#include "app/customer/team/customer_ide_invitation_inbox.hpp"
#include "app/design/components/components/control/button.hpp"
#include "app/design/components/menu/dropdown_menu.hpp"
#include "app/shell/workspace_resources.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <memory>
#include <optional>

namespace tarvik {

namespace {

/// The height of the window's top bar, whose free left corner holds the menu's title.
constexpr double kMenuRowHeight = 48;

CoreItemCallback callback(std::function<void()> fn) { return std::make_shared<const std::function<void()>>(std::move(fn)); }

std::string membershipLine(const CustomerIdeWorkspace& workspace) {
  return std::string(workspace.role == "admin" ? "Admin" : "고객") + " " + std::to_string(workspace.memberCount) +
         "명 · 앱 " + std::to_string(workspace.appCount);
}

}  // namespace

engine::WidgetRef NativeAppMenu::build(engine::BuildContext& context) const {
  std::vector<kit::MenuEntry> entries = props.entries;
  if (props.showUpdates) {
    engine::BuildContext* where = &context;
    entries.push_back({.label = "업데이트 확인",
                       .onSelected = callback([show = props.showUpdates, where] { show(*where); })});
  }
  engine::WidgetRef trigger = kit::Button({.key = engine::ValueKey(std::string("tarvik.app-menu")),
                                           .child = engine::Text(props.title),
                                           .onPressed = [] {},
                                           .variant = CoreButtonVariant::ghost,
                                           .size = CoreComponentSize::sm,
                                           .shape = CoreButtonShape::rectangle});
  if (props.onOpening) {
    trigger = engine::Listener({.onPointerDown = [opening = props.onOpening](const engine::PointerEvent&) { opening(); },
                                .behavior = engine::HitTestBehavior::translucent,
                                .child = std::move(trigger)});
  }
  return engine::Stack(
      {.children = {engine::Positioned::fill(props.child ? props.child : engine::SizedBox({})),
                    engine::Positioned(
                        {.left = 8,
                         .top = 0,
                         .height = kMenuRowHeight,
                         .child = engine::Align(
                             {.alignment = engine::Alignment::centerLeft(),
                              .widthFactor = 1,
                              .child = kit::DropdownMenu({.child = std::move(trigger), .items = std::move(entries)})})})}});
}

namespace {

class CustomerNativeAppMenuState final : public engine::State<CustomerNativeAppMenu> {
 public:
  void initState() override {
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.workspace.menu");
  }

  void dispose() override {
    self_.invalidate();
    drop();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    CustomerController* session = CustomerSessionScope::maybeOf(context);
    follow(session);
    NativeAppMenu::Props menu{.showUpdates = p.showUpdates, .child = p.child};
    if (workspaces_) {
      menu.title = "작업 공간";
      menu.entries = workspaceEntries(context, *session);
      menu.onOpening = [weak = std::weak_ptr<CustomerIdeWorkspaceController>(workspaces_), self = self_.weak()] {
        auto controller = weak.lock();
        if (self && controller && !controller->busy()) self->tasks_->spawn(refreshOf(weak));
      };
    }
    return NativeAppMenu(std::move(menu));
  }

 private:
  static awaitable<void> refreshOf(std::weak_ptr<CustomerIdeWorkspaceController> weak) {
    if (auto controller = weak.lock()) co_await controller->refresh();
  }

  static awaitable<void> selectIn(std::weak_ptr<CustomerIdeWorkspaceController> weak, std::string id) {
    if (auto controller = weak.lock()) co_await controller->selectWorkspace(std::move(id));
  }

  /// A workspace list for the signed-in customer who is not browsing, made afresh for
  /// another user; none otherwise.
  void follow(CustomerController* session) {
    const auto& p = widget().props;
    std::optional<std::string> user;
    if (session && p.service && p.preferences && !session->browsing() && session->snapshot() &&
        session->snapshot()->account.role != CustomerRole::admin) {
      user = session->userId();
    }
    if (user == user_) return;
    drop();
    user_ = user;
    if (!user_) return;
    auto remoteAllowed = [session] { return session->canUseServer() && !session->browsing(); };
    auto currentUserId = [session] { return session->userId(); };
    workspaces_ = std::make_shared<CustomerIdeWorkspaceController>(
        remoteAllowed, *p.service, currentUserId, workspaceCacheScope(p.apiBase, *user_), *user_, *p.preferences);
    listener_ = workspaces_->addListener([this] {
      if (mounted()) setState();
    });
    tasks_->spawn(workspaces_->initialize(!session->canUseServer()));
  }

  void drop() {
    listener_ = {};
    // The list's reads serve only this list; a selection already sent runs on to its end.
    tasks_->cancelAll();
    if (workspaces_) workspaces_->dispose();
    // Calls in flight hold it until they return, and find it disposed.
    workspaces_.reset();
    user_.reset();
  }

  std::vector<kit::MenuEntry> workspaceEntries(engine::BuildContext& context, CustomerController& session) {
    CustomerIdeWorkspaceController& c = *workspaces_;
    const std::weak_ptr<CustomerIdeWorkspaceController> weak = workspaces_;
    const bool remote = c.remoteAllowed();
    std::vector<kit::MenuEntry> entries;
    if (const auto& catalog = c.catalog()) {
      for (const auto& workspace : catalog->workspaces) {
        const bool open = c.selected() && c.selected()->id == workspace.id;
        entries.push_back({.label = workspace.name,
                           .description = membershipLine(workspace),
                           .trailing = open ? std::optional<std::string>("사용 중") : std::nullopt,
                           .onSelected = callback([weak, id = workspace.id, self = self_.weak()] {
                             if (self) self->tasks_->spawn(platform::runUncancellable(selectIn(weak, id)));
                           }),
                           .highlighted = open,
                           .disabled = c.busy() || !remote});
      }
    }
    // The inbox follows the session, which outlives this menu; the list is read again after
    // an accept while it is still here.
    CustomerController* changes = &session;
    entries.push_back({.label = "받은 초대",
                       .onSelected = callback([weak, changes, &context, self = self_.weak()] {
                         auto controller = weak.lock();
                         if (!controller || !self) return;
                         // A dialog does not close when its wait is cancelled: it runs to its answer.
                         self->tasks_->spawn(platform::runUncancellable(showCustomerIdeInvitations(
                             context, changes, controller->remoteAllowedTest(), controller->service(),
                             controller->currentUserId(), controller->userId(),
                             [weak]() { return refreshOf(weak); })));
                       }),
                       .disabled = !remote});
    if (c.error()) entries.push_back({.label = *c.error(), .disabled = true});
    if (c.offline()) entries.push_back({.label = "오프라인에서는 작업 공간을 바꿀 수 없어요.", .disabled = true});
    return entries;
  }

  std::optional<std::string> user_;
  std::shared_ptr<CustomerIdeWorkspaceController> workspaces_;
  platform::Subscription listener_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<CustomerNativeAppMenuState> self_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> CustomerNativeAppMenu::createState() const {
  return std::make_unique<CustomerNativeAppMenuState>();
}

}  // namespace tarvik
