#include "app/cloud/workspace/customer_account_dialog.hpp"

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/workspace/customer_dialog.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/overlays/routes.hpp"
#include "engine/widgets/basic.hpp"

#include <boost/asio/this_coro.hpp>

#include <optional>

namespace tarvik {

namespace {

constexpr engine::Color kAccountDialogError{0xFFF0565C};
constexpr engine::Color kAccountDialogSubtle{0xFFB1B5BA};
constexpr engine::Color kAccountDialogTint{0xFF2A1C1F};

engine::Key accountKey(std::string_view name) { return engine::ValueKey(std::string(name)); }

std::string trimmedBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

class CustomerAccountDialogState final : public engine::State<CustomerAccountDialog> {
 public:
  void initState() override { tasks_.emplace(widget().props.executor, "customer.account-dialog"); }

  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& props = widget().props;
    engine::WidgetList children{customerText(props.deleting ? "계정을 삭제할까요?" : "로그아웃할까요?",
                                             {.height = 1.3, .size = 24, .weight = engine::FontWeight::w700})};
    if (props.deleting) {
      engine::WidgetList lines;
      for (const char* line : {"· 만든 앱, 공유 링크, 공개 주소가 모두 지워져요", "· 스토어에 올린 앱은 스토어에서 따로 내려야 해요",
                               "· 되돌릴 수 없어요"}) {
        lines.push_back(customerText(line, {.color = kAccountDialogSubtle}));
      }
      children.push_back(CustomerPanel({.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                 .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                                 .spacing = 4,
                                                                 .children = std::move(lines)}),
                                        .contentInset = engine::EdgeInsets::all(14),
                                        .color = kAccountDialogTint,
                                        .radius = 12}));
      children.push_back(engine::Column(
          {.mainAxisSize = engine::MainAxisSize::min,
           .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
           .spacing = 6,
           .children = {customerText("확인을 위해 이메일을 입력하세요", {.color = kAccountDialogSubtle, .size = 13}),
                        kit::TextField({.key = accountKey("customer.account.confirmation"),
                                        .controller = &confirmation_,
                                        .enabled = !working_,
                                        .hintText = props.accountEmail.value_or(""),
                                        .onChanged = [weak = weak_.weak()](const std::string&) {
                                          if (weak) weak->setState();
                                        }})}}));
    } else {
      children.push_back(customerText(
          "이 컴퓨터에서만 로그아웃돼요. 만드는 중이던 작업은 서버에서 계속되고, 다시 로그인하면 그대로 보여요.",
          {.color = kAccountDialogSubtle}));
    }
    if (failure_) children.push_back(customerText(*failure_, {.color = kAccountDialogError, .size = 13}));

    const bool confirmable =
        !working_ && (!props.deleting || CustomerAccountDialog::confirms(confirmation_.text(), props.accountEmail));
    engine::WidgetRef cancel = CustomerButton({.key = accountKey("customer.account.cancel"),
                                               .label = "취소",
                                               .onPressed = working_ ? std::function<void()>{} : props.onClose,
                                               .height = 40});
    engine::WidgetRef confirm = CustomerButton(
        {.key = accountKey("customer.account.confirm"),
         .label = working_ ? "처리 중…" : props.deleting ? "계정 삭제" : "로그아웃",
         .onPressed = confirmable ? std::function<void()>([weak = weak_.weak()] {
           if (weak) weak->submit();
         })
                                  : std::function<void()>{},
         .primary = !props.deleting,
         .danger = props.deleting,
         .height = 40});
    engine::WidgetList buttons;
    if (props.deleting) {
      buttons = {std::move(cancel), engine::Spacer(), std::move(confirm)};
    } else {
      buttons = {engine::Spacer(), std::move(cancel), std::move(confirm)};
    }
    children.push_back(engine::Row({.spacing = 8, .children = std::move(buttons)}));
    return engine::PopScope(
        {.canPop = !working_,
         .child = CustomerDialog({.key = accountKey(props.deleting ? "customer.account.delete-dialog"
                                                                   : "customer.account.sign-out-dialog"),
                                  .children = std::move(children),
                                  .maxWidth = 480,
                                  .fixedWidth = true,
                                  .shadow = true})});
  }

 private:
  void submit() {
    if (working_ || !tasks_) return;
    setState([this] {
      working_ = true;
      failure_.reset();
    });
    std::optional<std::string> email;
    if (widget().props.deleting) email = trimmedBlanks(confirmation_.text());
    tasks_->spawn(request(weak_.weak(), widget().props.signOut, std::move(email)));
  }

  static awaitable<void> request(platform::WeakPtr<CustomerAccountDialogState> self, CustomerAccountDialog::SignOut signOut,
                                 std::optional<std::string> email) {
    const bool done = co_await signOut(std::move(email));
    if (!self) co_return;
    if (done) {
      if (self->widget().props.onClose) self->widget().props.onClose();
      co_return;
    }
    const auto& failureMessage = self->widget().props.failureMessage;
    std::optional<std::string> message = failureMessage ? failureMessage() : std::nullopt;
    self->setState([&] {
      self->working_ = false;
      self->failure_ = std::move(message);
    });
  }

  engine::TextEditingController confirmation_;
  bool working_ = false;
  std::optional<std::string> failure_;
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<CustomerAccountDialogState> weak_{this};
};

}  // namespace

bool CustomerAccountDialog::confirms(const std::string& typed, const std::optional<std::string>& accountEmail) {
  return accountEmail && !accountEmail->empty() && trimmedBlanks(typed) == *accountEmail;
}

std::unique_ptr<engine::StateBase> CustomerAccountDialog::createState() const {
  return std::make_unique<CustomerAccountDialogState>();
}

awaitable<void> showCustomerAccountDialog(engine::BuildContext& context, CustomerController& controller, bool deleting) {
  const auto executor = co_await boost::asio::this_coro::executor;
  std::optional<std::string> email;
  if (const CustomerSnapshot* snapshot = controller.snapshot()) email = snapshot->account.email;
  CustomerController* c = &controller;
  kit::DialogBuilder builder = [c, deleting, email, executor](engine::BuildContext&) -> engine::WidgetRef {
    return engine::Builder({.builder = [c, deleting, email, executor](engine::BuildContext& inner) -> engine::WidgetRef {
      return CustomerAccountDialog(
          {.deleting = deleting,
           .accountEmail = email,
           .signOut = [c](std::optional<std::string> confirmation) { return c->signOut(std::move(confirmation)); },
           .failureMessage = [c] { return c->message(); },
           .onClose = [&inner] { kit::closeDialogRouteOf(inner, std::any(true)); },
           .executor = executor});
    }});
  };
  const auto route = kit::showDialog(
      std::move(builder), context,
      kit::ShowDialogOptions{.barrierColor = engine::Color(0x99000000), .barrierDismissible = false});
  co_await route->result<bool>();
}

}  // namespace tarvik
