#include "app/customer/team/customer_ide_workspace_menu.hpp"

#include "app/customer/controllers/customer_ide_workspace_controller.hpp"
#include "app/customer/team/customer_ide_invitation_inbox.hpp"
#include "app/customer/team/team_look.hpp"
#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/avatar.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/layout/shrink_wrap_scroll.hpp"
#include "app/design/components/menu/menu_item.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/design/components/overlay/popover.hpp"
#include "app/views/tarvik_artwork.hpp"
#include "app/views/tarvik_button.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/overlays/routes.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <utf8proc.h>

namespace tarvik {

using engine::WidgetRef;

std::string firstGraphemeOf(const std::string& name) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(name.data());
  const auto size = static_cast<utf8proc_ssize_t>(name.size());
  utf8proc_ssize_t at = 0;
  utf8proc_int32_t previous = -1;
  utf8proc_int32_t state = 0;
  while (at < size) {
    utf8proc_int32_t cp = -1;
    utf8proc_ssize_t length = utf8proc_iterate(bytes + at, size - at, &cp);
    if (length <= 0) return at == 0 ? name.substr(0, 1) : name.substr(0, static_cast<std::size_t>(at));
    if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, cp, &state)) break;
    previous = cp;
    at += length;
  }
  return name.substr(0, static_cast<std::size_t>(at));
}

namespace {

engine::Key menuKey(std::string value) { return engine::ValueKey(std::move(value)); }

std::string membershipLine(const CustomerIdeWorkspace& workspace, int appCount) {
  return std::string(workspace.role == "admin" ? "Admin" : "고객") + " " + std::to_string(workspace.memberCount) +
         "명 · 앱 " + std::to_string(appCount);
}

class WorkspaceMenuState final : public engine::State<CustomerIdeWorkspaceMenu> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "customer.workspaces");
    listen();
    popoverListening_ = popover_.addListener([weak = weak_.weak()] {
      if (weak && weak->mounted()) weak->setState([] {});
    });
  }
  void didUpdateWidget(const CustomerIdeWorkspaceMenu& old) override {
    if (old.props.controller != widget().props.controller) listen();
  }
  void dispose() override {
    subscription_ = {};
    popoverListening_ = {};
    popover_.dispose();
    tasks_.reset();
  }

  WidgetRef build(engine::BuildContext&) override {
    CustomerIdeWorkspaceController& c = *widget().props.controller;
    const auto& selected = c.selected();
    auto weak = weak_.weak();
    WidgetRef logo = engine::Container(
        {.width = 24,
         .height = 24,
         .alignment = engine::Alignment::center(),
         .decoration = engine::BoxDecoration{.color = engine::Color(0xFF000000),
                                             .borderRadius = engine::BorderRadius::circular(6)},
         .child = engine::SizedBox({.width = 16, .height = 16, .child = std::make_shared<views::TarvikBrandLogo>()})});
    WidgetRef content = engine::ConstrainedBox(
        {.constraints = engine::BoxConstraints{.maxWidth = 260},
         .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                               .spacing = 8,
                               .children = {logo,
                                            engine::Flexible({.child = engine::Text(
                                                                  {.key = menuKey("ide.workspace.menu.name"),
                                                                   .text = selected ? selected->name : "작업 공간 선택",
                                                                   .style = {.color = kTeamText,
                                                                             .fontSize = 14,
                                                                             .fontWeight = engine::FontWeight::w600},
                                                                   .softWrap = false,
                                                                   .overflow = engine::TextOverflow::ellipsis,
                                                                   .maxLines = 1})}),
                                            kit::Icon({.name = {"lucide", "chevron-down"},
                                                       .style = CoreIconStyle{.size = 14}})}})});
    std::function<void()> open;
    if (!c.switching()) {
      open = [weak] {
        if (weak) weak->popover_.toggle();
      };
    }
    // The list opens right below the trigger; a tooltip there would cover its first row.
    WidgetRef trigger = kit::Tooltip(
        {.message = popover_.isOpen() ? "" : "회사·팀 작업 공간 전환",
         .child = kit::Button({.key = menuKey("ide.workspace.menu"),
                               .child = std::move(content),
                               .onPressed = std::move(open),
                               .variant = CoreButtonVariant::ghost,
                               .size = CoreComponentSize::sm,
                               .shape = CoreButtonShape::rectangle})});
    return kit::Popover({.placement = CorePopoverPlacement::bottomStart,
                         .controller = &popover_,
                         .trigger = CorePopoverTrigger::manual,
                         .content = list(c),
                         .child = std::move(trigger)});
  }

 private:
  void listen() {
    subscription_ = widget().props.controller->addListener([weak = weak_.weak()] {
      if (weak) weak->setState([] {});
    });
  }

  /// Closes the popover, then runs `action` with the menu's context and controller.
  std::function<void()> closing(bool enabled, std::function<void(WorkspaceMenuState&)> action) {
    if (!enabled) return {};
    return [weak = weak_.weak(), action = std::move(action)] {
      if (!weak) return;
      weak->popover_.close();
      action(*weak);
    };
  }

  WidgetRef list(CustomerIdeWorkspaceController& c) {
    const bool remote = c.remoteAllowed();
    engine::WidgetList items;
    if (const auto& catalog = c.catalog()) {
      for (const auto& workspace : catalog->workspaces) {
        const bool open = c.selected() && c.selected()->id == workspace.id;
        WidgetRef trailing;
        if (open) {
          trailing = teamText("사용 중", kTeamAccent, menuKey("ide.workspace.current"), 12, 600);
        }
        items.push_back(kit::MenuItem(
            {.key = menuKey("ide.workspace.select." + workspace.id),
             .label = engine::Text(workspace.name),
             .description = engine::Text(membershipLine(
                 workspace, open ? widget().props.openWorkspaceAppCount.value_or(workspace.appCount) : workspace.appCount)),
             .leading = kit::Avatar({.initials = firstGraphemeOf(workspace.name), .size = CoreComponentSize::sm}),
             .trailing = std::move(trailing),
             .selected = open,
             .onPressed = closing(!c.busy() && remote, [id = workspace.id](WorkspaceMenuState& s) {
               s.start([](CustomerIdeWorkspaceController* controller, std::string target) -> awaitable<void> {
                 // The switch runs to its end even when the menu goes.
                 co_await platform::runUncancellable(controller->selectWorkspace(std::move(target)));
               }(s.widget().props.controller, id));
             })}));
      }
    }
    items.push_back(kit::MenuItem({.key = menuKey("ide.workspace.invitations"),
                                   .label = engine::Text("받은 초대"),
                                   .onPressed = closing(remote, [](WorkspaceMenuState& s) {
                                     s.start(showCustomerIdeInvitations(s.context(), *s.widget().props.controller));
                                   })}));
    items.push_back(engine::SizedBox(
        {.height = 36,
         .child = kit::MenuItem({.key = menuKey("ide.workspace.create"),
                                 .label = engine::Text("새 작업 공간 만들기"),
                                 .onPressed = closing(!c.busy() && remote, [](WorkspaceMenuState& s) {
                                   s.start(showCreateIdeWorkspace(s.context(), *s.widget().props.controller));
                                 })})}));
    // Notes line up with the items' labels.
    auto note = [](WidgetRef text) {
      return engine::Padding({.padding = engine::EdgeInsets{.left = 8, .top = 4, .right = 8}, .child = std::move(text)});
    };
    if (c.error()) items.push_back(note(teamText(*c.error(), kTeamError, menuKey("ide.workspace.error"), 12)));
    if (c.offline()) {
      items.push_back(
          note(teamText("오프라인에서는 작업 공간을 바꿀 수 없어요.", kTeamMuted, menuKey("ide.workspace.offline"), 12)));
    }
    return engine::SizedBox(
        {.width = 282,
         .child = kit::ShrinkWrapScrollView(
             {.key = menuKey("ide.workspace.memberships"),
              .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                       .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                       .spacing = 2,
                                       .children = std::move(items)})})});
  }

  kit::PopoverController popover_;
  platform::Subscription subscription_;
  platform::Subscription popoverListening_;
  void start(awaitable<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
  }
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<WorkspaceMenuState> weak_{this};
};

/// The create dialog's view.
class CreateWorkspace final : public engine::StatefulWidget {
 public:
  struct Props {
    CustomerIdeWorkspaceController* controller = nullptr;
    std::function<void()> onClose{};
  };
  explicit CreateWorkspace(Props p) : StatefulWidget(), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class CreateWorkspaceState final : public engine::State<CreateWorkspace> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "customer.workspaces");
    subscription_ = widget().props.controller->addListener([weak = weak_.weak()] {
      if (weak) weak->setState([] {});
    });
  }
  void dispose() override {
    subscription_ = {};
    tasks_.reset();
  }

  WidgetRef build(engine::BuildContext&) override {
    CustomerIdeWorkspaceController& c = *widget().props.controller;
    auto weak = weak_.weak();
    engine::WidgetList body;
    body.push_back(kit::TextField({.key = menuKey("ide.workspace.create.name"),
                                   .controller = &name_,
                                   .enabled = !submitting_,
                                   .autofocus = true,
                                   .placeholder = engine::Text("회사·팀 이름")}));
    body.push_back(teamText("새 작업 공간에는 별도의 앱 목록과 작업 기록을 사용해요. 기존 로컬 목록은 자동으로 가져오지 않아요.",
                            kTeamMuted));
    if (c.error()) body.push_back(teamText(*c.error(), kTeamError, menuKey("ide.workspace.create.error")));
    std::function<void()> cancel;
    std::function<void()> submit;
    if (!submitting_) {
      cancel = widget().props.onClose;
      submit = [weak] {
        if (weak) weak->submit();
      };
    }
    return engine::PopScope(
        {.canPop = !submitting_,
         .child = kit::DialogContent(
             {.key = menuKey("ide.workspace.create.dialog"),
              .title = engine::Text("새 작업 공간 만들기"),
              .content = engine::SizedBox({.width = 420,
                                           .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                    .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                    .spacing = 16,
                                                                    .children = std::move(body)})}),
              .actions = engine::WidgetList{views::TarvikButton({.key = menuKey("ide.workspace.create.cancel"),
                                                                 .label = "취소",
                                                                 .onPressed = std::move(cancel)}),
                                            views::TarvikButton({.key = menuKey("ide.workspace.create.submit"),
                                                                 .label = submitting_ ? "만드는 중…" : "만들기",
                                                                 .onPressed = std::move(submit),
                                                                 .primary = true})},
              .style = teamDialogStyle(480)})});
  }

 private:
  void submit() {
    setState([&] { submitting_ = true; });
    start(run(weak_.weak(), widget().props.controller, name_.text(), widget().props.onClose));
  }

  static awaitable<void> run(platform::WeakPtr<CreateWorkspaceState> weak, CustomerIdeWorkspaceController* controller,
                             std::string name, std::function<void()> onClose) {
    // The creation and the switch to it run to their end: the dialog closes between them.
    std::optional<CustomerIdeWorkspace> created =
        co_await platform::runUncancellable(controller->createWorkspace(std::move(name)));
    if (!weak) co_return;
    if (!created) {
      weak->setState([&] { weak->submitting_ = false; });
      co_return;
    }
    // The dialog goes first, so that the development environment's departure question
    // is asked over the window, not over this dialog. It stays disabled while it fades
    // out: the switch may start before the last frame of the fade.
    onClose();
    co_await platform::runUncancellable(controller->selectWorkspace(created->id));
  }

  engine::TextEditingController name_;
  bool submitting_ = false;
  platform::Subscription subscription_;
  void start(awaitable<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
  }
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<CreateWorkspaceState> weak_{this};
};

std::unique_ptr<engine::StateBase> CreateWorkspace::createState() const {
  return std::make_unique<CreateWorkspaceState>();
}

}  // namespace

std::unique_ptr<engine::StateBase> CustomerIdeWorkspaceMenu::createState() const {
  return std::make_unique<WorkspaceMenuState>();
}

awaitable<void> showCreateIdeWorkspace(engine::BuildContext& context, CustomerIdeWorkspaceController& controller) {
  kit::DialogBuilder builder = [controller = &controller](engine::BuildContext&) {
    return engine::Builder({.builder = [controller](engine::BuildContext& inner) -> WidgetRef {
      return CreateWorkspace(
          {.controller = controller, .onClose = [&inner] { kit::closeDialogRouteOf(inner, std::any(true)); }});
    }});
  };
  auto route = kit::showDialog(std::move(builder), context,
                               kit::ShowDialogOptions{.barrierDismissible = false, .dialogStyle = teamDialogStyle(480)});
  co_await route->result<bool>();
}

}  // namespace tarvik
