#include "app/customer/apps/remote/customer_remote_dialogs.hpp"

#include "app/cloud/workspace/customer_dialog.hpp"
#include "app/cloud/workspace/customer_field.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/apps/remote/customer_remote_look.hpp"
#include "app/customer/controllers/customer_remote_controller.hpp"
#include "app/customer/records/customer_record_fields.hpp"

#include "app/design/components/overlay/dialog.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <any>
#include <ctime>

namespace tarvik {

namespace {

using engine::WidgetRef;

WidgetRef dialogTitle(const std::string& text) {
  return customerText(text, {.height = 1.4, .size = 20, .weight = engine::FontWeight::w700});
}

// The close row ends the content: a pinned footer would stretch the panel to the window's
// height however short the list is.
WidgetRef closeFooter(std::function<void()> close) {
  return engine::Row({.mainAxisAlignment = engine::MainAxisAlignment::end,
                      .children = {CustomerButton({.label = "닫기", .onPressed = std::move(close), .quiet = true})}});
}

/// "3월 7일" for March 7 in local time.
std::string monthDay(Microseconds at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(at));
  std::tm local{};
  localtime_r(&seconds, &local);
  return std::to_string(local.tm_mon + 1) + "월 " + std::to_string(local.tm_mday) + "일";
}

std::string pointLabel(const CustomerRemoteTurn& turn) {
  if (turn.kind == "create") return "처음 만든 앱";
  if (turn.kind == "revert") return "되돌린 시점";
  return turn.instruction;
}

/// A dialog view that rebuilds on every notification of the controller and closes its own
/// route.
template <class W>
class RemoteDialogState : public engine::State<W> {
 public:
  void initState() override {
    listener_ = controller().addListener([weak = weak_.weak()] {
      if (weak && weak->mounted()) weak->setState();
    });
  }
  void dispose() override { listener_ = {}; }

 protected:
  CustomerRemoteController& controller() const { return *this->widget().controller; }
  void close() { kit::closeDialogRouteOf(this->context(), std::any()); }
  std::function<void()> closer() {
    return [weak = weak_.weak()] {
      if (weak && weak->mounted()) weak->close();
    };
  }
  /// Runs `task`; when it answers true and the dialog is still shown, closes it.
  void closeAfter(awaitable<bool> task) { controller().start(closeWhenDone(weak_.weak(), std::move(task))); }

  platform::WeakPtrFactory<RemoteDialogState> weak_{this};

 private:
  static awaitable<void> closeWhenDone(platform::WeakPtr<RemoteDialogState> weak, awaitable<bool> task) {
    // The request runs to its end even when the dialog or the controller goes.
    const bool ok = co_await platform::runUncancellable(std::move(task));
    if (ok && weak && weak->mounted()) weak->close();
  }

  platform::Subscription listener_;
};

class HistoryDialog final : public engine::StatefulWidget {
 public:
  explicit HistoryDialog(CustomerRemoteController* c) : StatefulWidget(engine::Key{}), controller(c) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  CustomerRemoteController* controller;
};

class HistoryDialogState final : public RemoteDialogState<HistoryDialog> {
 public:
  void initState() override {
    RemoteDialogState::initState();
    controller().start(controller().loadHistory());
  }

  WidgetRef build(engine::BuildContext&) override {
    CustomerRemoteController& c = controller();
    const std::vector<CustomerRemoteTurn> points = c.savedPoints();
    const CustomerRemoteProject* project = c.project();
    const std::optional<std::string> head = project ? project->headCommit : std::nullopt;
    engine::WidgetList children{dialogTitle("변경 기록")};
    if (points.empty()) children.push_back(customerText("고친 내용이 여기에 쌓여요.", {.color = kRemoteGrey, .size = 14}));
    engine::WidgetList rows;
    for (const CustomerRemoteTurn& point : points) {
      const bool current = head && point.resultCommit == head;
      if (!rows.empty()) rows.push_back(remoteRule());
      WidgetRef trailing;
      if (current) {
        trailing = customerText("지금", {.color = kRemoteGreen, .size = 13, .weight = engine::FontWeight::w600});
      } else {
        std::function<void()> revert;
        if (!c.busy() && !c.turnActive()) {
          revert = [this, commit = *point.resultCommit] { closeAfter(controller().revert(commit)); };
        }
        trailing = CustomerButton({.label = "이 시점으로 되돌리기", .onPressed = std::move(revert), .quiet = true, .height = 32});
      }
      rows.push_back(engine::Padding(
          {.key = remoteKey("customer.remote.point." + point.id),
           .padding = engine::EdgeInsets::symmetric(0, 10),
           .child = engine::Row(
               {.spacing = 12,
                .children = {engine::Expanded({.child = engine::Column(
                                                   {.mainAxisSize = engine::MainAxisSize::min,
                                                    .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                    .spacing = 2,
                                                    .children = {customerText(pointLabel(point),
                                                                              {.color = current ? kRemoteBright : kRemoteGrey,
                                                                               .size = 14,
                                                                               .weight = engine::FontWeight::w600}),
                                                                 customerText(monthDay(point.createdAt),
                                                                              {.color = kRemoteDimGrey, .size = 12})}})}),
                             std::move(trailing)}})}));
    }
    if (!rows.empty()) {
      children.push_back(engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                         .children = std::move(rows)}));
    }
    children.push_back(closeFooter(closer()));
    return CustomerDialog({.key = remoteKey("customer.remote.history"),
                           .children = std::move(children),
                           .maxWidth = 520,
                           .fixedWidth = true});
  }
};

std::unique_ptr<engine::StateBase> HistoryDialog::createState() const { return std::make_unique<HistoryDialogState>(); }

class ConversationsDialog final : public engine::StatefulWidget {
 public:
  explicit ConversationsDialog(CustomerRemoteController* c) : StatefulWidget(engine::Key{}), controller(c) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  CustomerRemoteController* controller;
};

class ConversationsDialogState final : public RemoteDialogState<ConversationsDialog> {
 public:
  WidgetRef build(engine::BuildContext&) override {
    CustomerRemoteController& c = controller();
    const std::vector<CustomerRemoteConversation> conversations = c.conversations();
    engine::WidgetList children{dialogTitle("대화 목록")};
    if (conversations.empty()) children.push_back(customerText("아직 대화가 없어요.", {.color = kRemoteGrey, .size = 14}));
    engine::WidgetList buttons;
    for (const CustomerRemoteConversation& conversation : conversations) {
      buttons.push_back(CustomerButton({.key = remoteKey("customer.remote.conversation." + conversation.id),
                                        .label = conversation.title,
                                        .onPressed =
                                            [this, id = conversation.id] {
                                              controller().selectConversation(id);
                                              close();
                                            },
                                        .quiet = c.conversationId() != conversation.id,
                                        .expand = true,
                                        .listStyle = true}));
    }
    if (!buttons.empty()) {
      children.push_back(engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                         .spacing = 4,
                                         .children = std::move(buttons)}));
    }
    children.push_back(closeFooter(closer()));
    return CustomerDialog({.key = remoteKey("customer.remote.conversations"),
                           .children = std::move(children),
                           .maxWidth = 480,
                           .fixedWidth = true});
  }
};

std::unique_ptr<engine::StateBase> ConversationsDialog::createState() const {
  return std::make_unique<ConversationsDialogState>();
}

class DeleteDialog final : public engine::StatefulWidget {
 public:
  DeleteDialog(CustomerRemoteController* c, CustomerRemoteProject p)
      : StatefulWidget(engine::Key{}), controller(c), project(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  CustomerRemoteController* controller;
  CustomerRemoteProject project;
};

class DeleteDialogState final : public RemoteDialogState<DeleteDialog> {
 public:
  void initState() override {
    RemoteDialogState::initState();
    nameListener_ = name_.addListener([weak = weak_.weak()] {
      if (weak && weak->mounted()) weak->setState();
    });
  }
  void dispose() override {
    nameListener_ = {};
    RemoteDialogState::dispose();
  }

  WidgetRef build(engine::BuildContext&) override {
    CustomerRemoteController& c = controller();
    const std::string& appName = widget().project.name;
    engine::WidgetList children{
        dialogTitle("이 앱을 지울까요?"),
        customerText("앱과 대화, 변경 기록이 모두 사라지고 되돌릴 수 없어요. 지우려면 앱 이름을 그대로 적어 주세요.",
                     {.color = kRemoteGrey, .height = 1.55, .size = 14}),
        CustomerField({.controller = &name_,
                       .label = appName,
                       .hint = appName,
                       .onSubmitted =
                           [this](const std::string&) {
                             if (matches()) submit();
                           },
                       .enabled = !c.busy(),
                       .autofocus = true})};
    if (const auto& notice = c.notice()) {
      children.push_back(customerText(notice->body.empty() ? notice->title : notice->title + ". " + notice->body,
                                      {.color = kRemoteAmber, .size = 13}));
    }
    std::function<void()> remove;
    if (matches() && !c.busy()) remove = [this] { submit(); };
    children.push_back(engine::Row({.mainAxisAlignment = engine::MainAxisAlignment::end,
                                    .spacing = 8,
                                    .children = {CustomerButton({.label = "닫기",
                                                                 .onPressed =
                                                                     [this] {
                                                                       controller().dismissError();
                                                                       close();
                                                                     },
                                                                 .quiet = true}),
                                                 CustomerButton({.key = remoteKey("customer.remote.delete.confirm"),
                                                                 .label = "지우기",
                                                                 .onPressed = std::move(remove),
                                                                 .danger = true})}}));
    return CustomerDialog({.key = remoteKey("customer.remote.delete"),
                           .children = std::move(children),
                           .maxWidth = 480,
                           .fixedWidth = true});
  }

 private:
  // Case and inner spaces count; only the ends are forgiven.
  bool matches() const { return trimmedUnicodeText(name_.text()) == widget().project.name; }

  void submit() {
    if (controller().busy()) return;
    // Sent exactly as typed: the service holds the user to what they wrote.
    closeAfter(controller().Delete(widget().project.id, name_.text()));
  }

  engine::TextEditingController name_;
  platform::Subscription nameListener_;
};

std::unique_ptr<engine::StateBase> DeleteDialog::createState() const { return std::make_unique<DeleteDialogState>(); }

awaitable<void> showRemoteDialog(engine::BuildContext& context, std::function<WidgetRef()> make) {
  kit::DialogBuilder builder = [make = std::move(make)](engine::BuildContext&) -> WidgetRef { return make(); };
  const auto route = kit::showDialog(std::move(builder), context,
                                     kit::ShowDialogOptions{.barrierColor = engine::Color(0x99000000)});
  co_await route->result<bool>();
}

}  // namespace

awaitable<void> showCustomerRemoteHistory(engine::BuildContext& context, CustomerRemoteController& controller) {
  return showRemoteDialog(context, [c = &controller] { return WidgetRef(HistoryDialog(c)); });
}

awaitable<void> showCustomerRemoteConversations(engine::BuildContext& context, CustomerRemoteController& controller) {
  return showRemoteDialog(context, [c = &controller] { return WidgetRef(ConversationsDialog(c)); });
}

awaitable<void> showCustomerRemoteDeleteDialog(engine::BuildContext& context, CustomerRemoteController& controller,
                                               CustomerRemoteProject project) {
  return showRemoteDialog(context, [c = &controller, project = std::move(project)] {
    return WidgetRef(DeleteDialog(c, project));
  });
}

}  // namespace tarvik
