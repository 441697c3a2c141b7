#include "app/customer/team/customer_ide_member_dialogs.hpp"

#include "app/customer/controllers/customer_ide_members_controller.hpp"
#include "app/customer/team/team_look.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/views/tarvik_button.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"

namespace tarvik {

using engine::WidgetRef;

namespace {

engine::Key dialogKey(std::string value) { return engine::ValueKey(std::move(value)); }

/// A kit dialog that stays open while `open` holds; its own close request runs `onDismiss`
/// unless withheld (none while busy).
WidgetRef memberDialog(std::string key, std::string title, WidgetRef content, engine::WidgetList actions,
                       double maxWidth, std::function<void()> onDismiss) {
  return kit::Dialog({.key = dialogKey(std::move(key)),
                      .title = engine::Text(std::move(title)),
                      .content = std::move(content),
                      .actions = std::move(actions),
                      .open = true,
                      .onDismiss = std::move(onDismiss),
                      .style = teamDialogStyle(maxWidth)});
}

/// Subscribes a dialog's state to the members controller.
template <class S>
platform::Subscription rebuildOn(CustomerIdeMembersController& controller, platform::WeakPtr<S> weak) {
  return controller.addListener([weak] {
    if (weak) weak->setState([] {});
  });
}

class InviteDialog final : public engine::StatefulWidget {
 public:
  struct Props {
    CustomerIdeMembersController* controller = nullptr;
    std::function<void()> onClose{};
  };
  explicit InviteDialog(Props p) : StatefulWidget(), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class InviteDialogState final : public engine::State<InviteDialog> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "customer.members");
    subscription_ = rebuildOn(*widget().props.controller, weak_.weak());
    fieldListener_ = emails_.addListener([weak = weak_.weak()] {
      if (weak) weak->setState([&] { weak->list_ = CustomerIdeMembersController::emailList(weak->emails_.text()); });
    });
  }
  void dispose() override {
    subscription_ = {};
    fieldListener_ = {};
    tasks_.reset();
  }

  WidgetRef build(engine::BuildContext&) override {
    CustomerIdeMembersController& c = *widget().props.controller;
    const bool busy = c.busy();
    auto weak = weak_.weak();
    auto choice = [&](const char* value, const char* label, const char* line) {
      const bool chosen = role_ == value;
      std::function<void()> choose;
      if (!busy) {
        choose = [weak, value] {
          if (weak) weak->setState([&] { weak->role_ = value; });
        };
      }
      WidgetRef body = engine::Container(
          {.padding = engine::EdgeInsets::all(12),
           .decoration = engine::BoxDecoration{.color = chosen ? engine::Color(0xFF1D2A3F) : kTeamPanel,
                                               .border = engine::Border::all(chosen ? kTeamAccent : kTeamBorder,
                                                                             chosen ? 1.5 : 1),
                                               .borderRadius = engine::BorderRadius::circular(10)},
           .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                    .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                    .spacing = 2,
                                    .children = {teamText(label, busy ? kTeamMuted : kTeamText, {}, 14, 600),
                                                 teamText(line, kTeamMuted, {}, 12)}})});
      return engine::Expanded({.child = engine::GestureDetector({.key = dialogKey(std::string("ide.members.invite.role.") + value),
                                                                 .onTap = std::move(choose),
                                                                 .child = std::move(body)})});
    };
    engine::WidgetList content;
    content.push_back(teamText("이메일", kTeamText, {}, 13, 600));
    content.push_back(kit::TextField({.key = dialogKey("ide.members.invite.emails"),
                                      .controller = &emails_,
                                      .enabled = !busy,
                                      .placeholder = engine::Text("이메일을 쉼표로 구분해 입력")}));
    content.push_back(teamText("역할", kTeamText, {}, 13, 600));
    content.push_back(engine::Row({.spacing = 10,
                                   .children = {choice("admin", "Admin", "모든 기능 · 관리"),
                                                choice("customer", "고객", "말로 만들기 · 다듬기")}}));
    if (error_) content.push_back(teamText(*error_, kTeamError, dialogKey("ide.members.invite.error"), 13));

    const std::size_t count = list_ ? list_->size() : 0;
    std::function<void()> submit;
    if (c.writable() && list_) {
      submit = [weak] {
        if (weak) weak->submit();
      };
    }
    std::function<void()> close;
    if (!busy) close = widget().props.onClose;
    engine::WidgetList actions{
        engine::Expanded({.child = teamText("초대는 7일간 유효해요.", kTeamMuted, {}, 13)}),
        views::TarvikButton({.key = dialogKey("ide.members.invite.cancel"), .label = "취소", .onPressed = close}),
        views::TarvikButton({.key = dialogKey("ide.members.invite.submit"),
                             .label = std::to_string(count) + "명 초대",
                             .onPressed = std::move(submit),
                             .primary = true})};
    return memberDialog("ide.members.invite.dialog", "멤버 초대",
                        engine::SizedBox({.width = 508,
                                          .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                   .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                   .spacing = 10,
                                                                   .children = std::move(content)})}),
                        {engine::SizedBox({.width = 508, .child = engine::Row({.spacing = 8, .children = std::move(actions)})})}, 560, close);
  }

 private:
  void submit() {
    if (!list_) return;
    start(run(weak_.weak(), widget().props.controller, *list_, role_));
  }

  static awaitable<void> run(platform::WeakPtr<InviteDialogState> weak, CustomerIdeMembersController* controller,
                             std::vector<std::string> emails, std::string role) {
    // The invitation runs to its end even when the dialog goes: the server may have sent it.
    const bool invited = co_await platform::runUncancellable(controller->invite(std::move(emails), std::move(role)));
    if (!weak) co_return;
    if (invited) {
      if (weak->widget().props.onClose) weak->widget().props.onClose();
      co_return;
    }
    weak->setState([&] { weak->error_ = "초대 상태를 확인해 주세요. 다시 확인 후 재시도할 수 있어요."; });
  }

  engine::TextEditingController emails_;
  std::optional<std::vector<std::string>> list_;
  std::string role_ = "admin";
  std::optional<std::string> error_;
  platform::Subscription subscription_;
  platform::Subscription fieldListener_;
  void start(awaitable<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
  }
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<InviteDialogState> weak_{this};
};

std::unique_ptr<engine::StateBase> InviteDialog::createState() const { return std::make_unique<InviteDialogState>(); }

class DisableDialog final : public engine::StatefulWidget {
 public:
  struct Props {
    CustomerIdeMembersController* controller = nullptr;
    CustomerIdeMember member;
    std::function<void()> onClose{};
  };
  explicit DisableDialog(Props p) : StatefulWidget(), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class DisableDialogState final : public engine::State<DisableDialog> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "customer.members");
    subscription_ = rebuildOn(*widget().props.controller, weak_.weak());
  }
  void dispose() override {
    subscription_ = {};
    tasks_.reset();
  }

  WidgetRef build(engine::BuildContext&) override {
    CustomerIdeMembersController& c = *widget().props.controller;
    auto weak = weak_.weak();
    std::function<void()> close;
    if (!c.busy()) close = widget().props.onClose;
    std::function<void()> submit;
    if (c.writable()) {
      submit = [weak] {
        if (weak) {
          weak->start(run(weak, weak->widget().props.controller, weak->widget().props.member));
        }
      };
    }
    return memberDialog(
        "ide.members.disable.dialog", widget().props.member.name + " 님을 비활성화할까요?",
        teamText("이 작업 공간의 새 요청을 사용할 수 없어요.\n이미 실행 중인 로컬 작업은 기기에서 정리해야 해요.", kTeamMuted),
        {views::TarvikButton({.key = dialogKey("ide.members.disable.cancel"), .label = "취소", .onPressed = close}),
         views::TarvikButton({.key = dialogKey("ide.members.disable.submit"),
                              .label = "비활성화",
                              .onPressed = std::move(submit),
                              .danger = true})},
        480, close);
  }

 private:
  static awaitable<void> run(platform::WeakPtr<DisableDialogState> weak, CustomerIdeMembersController* controller,
                             CustomerIdeMember member) {
    const bool done = co_await platform::runUncancellable(controller->setMember(std::move(member), std::nullopt, false));
    if (done && weak && weak->widget().props.onClose) weak->widget().props.onClose();
  }

  platform::Subscription subscription_;
  void start(awaitable<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
  }
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<DisableDialogState> weak_{this};
};

std::unique_ptr<engine::StateBase> DisableDialog::createState() const { return std::make_unique<DisableDialogState>(); }

}  // namespace

WidgetRef customerIdeInviteDialog(CustomerIdeMembersController& controller, std::function<void()> onClose) {
  return std::make_shared<InviteDialog>(InviteDialog::Props{.controller = &controller, .onClose = std::move(onClose)});
}

WidgetRef customerIdeDisableDialog(CustomerIdeMembersController& controller, const CustomerIdeMember& member,
                                   std::function<void()> onClose) {
  return std::make_shared<DisableDialog>(
      DisableDialog::Props{.controller = &controller, .member = member, .onClose = std::move(onClose)});
}

WidgetRef customerIdeSharedAppsDialog(const CustomerIdeMember& member, std::function<void()> onClose) {
  engine::WidgetList content;
  content.push_back(
      teamText("이 작업 공간에 공유된 앱 정보예요. 고객 권한으로 접속하거나 앱을 변경하지 않아요.", kTeamMuted));
  for (const auto& project : member.projects) {
    content.push_back(teamPanel(teamText(project.name, kTeamText), dialogKey("ide.members.shared." + project.id)));
  }
  if (member.projects.empty()) content.push_back(teamText("공유된 앱이 없어요.", kTeamMuted));
  const std::string& who = member.businessName.empty() ? member.name : member.businessName;
  return memberDialog("ide.members.shared.dialog", who + " · 공유 앱",
                      engine::SizedBox({.width = 508,
                                        .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                 .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                 .spacing = 10,
                                                                 .children = std::move(content)})}),
                      {views::TarvikButton({.key = dialogKey("ide.members.shared.close"), .label = "닫기", .onPressed = onClose})},
                      560, onClose);
}

}  // namespace tarvik
