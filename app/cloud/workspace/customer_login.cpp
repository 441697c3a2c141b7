#include "app/cloud/workspace/customer_login.hpp"

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/workspace/customer_login_view.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include "engine/editing/text_editing_value.hpp"

#include <optional>

namespace tarvik {

namespace {

class CustomerLoginScreenState final : public engine::State<CustomerLogin> {
 public:
  void initState() override {
    tasks_.emplace(widget().props.executor, "customer.login");
    email_.emplace(controller().email());
    listen();
  }

  void didUpdateWidget(const CustomerLogin& old) override {
    if (old.props.controller != widget().props.controller) listen();
  }

  void dispose() override {
    weak_.invalidate();
    subscription_ = {};
    tasks_.reset();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    return CustomerLoginView({.model = CustomerLoginModel::of(controller()),
                              .emailController = &*email_,
                              .actions = {.login = [this](LoginProvider p) { spawn(login(weak_.weak(), p)); },
                                          .cancelLogin = [this] { spawn(controller().cancelLogin()); },
                                          .browse = [this] { spawn(controller().browse()); },
                                          .openUrl = [this](std::string url) { spawn(open(weak_.weak(), std::move(url))); }}});
  }

 private:
  CustomerController& controller() const { return *widget().props.controller; }

  void listen() {
    subscription_ = controller().addListener([weak = weak_.weak()] {
      if (weak) weak->setState();
    });
  }

  void spawn(awaitable<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
  }

  static awaitable<void> login(platform::WeakPtr<CustomerLoginScreenState> self, LoginProvider provider) {
    CustomerController& controller = self->controller();
    std::string email = provider == LoginProvider::email ? self->email_->text() : std::string();
    co_await controller.login(provider, std::move(email));
    if (!self || controller.loginState() != tarvik::CustomerLoginState::browser) co_return;
    const auto& challenge = controller.challenge();
    if (!challenge || !challenge->providerPage) co_return;
    co_await open(self, *challenge->providerPage);
  }

  static awaitable<void> open(platform::WeakPtr<CustomerLoginScreenState> self, std::string url) {
    if (!self || !self->widget().props.openUrl) co_return;
    CustomerLogin::UrlOpener opener = self->widget().props.openUrl;
    bool opened = false;
    try {
      opened = co_await opener(std::move(url));
    } catch (const std::exception&) {
      opened = false;
    }
    if (opened || !self) co_return;
    CustomerController& controller = self->controller();
    controller.setMessage(std::string(CustomerLogin::kOpenFailed));
    controller.emit();
  }

  std::optional<platform::TaskSet> tasks_;
  std::optional<engine::TextEditingController> email_;
  platform::Subscription subscription_;
  platform::WeakPtrFactory<CustomerLoginScreenState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> CustomerLogin::createState() const { return std::make_unique<CustomerLoginScreenState>(); }

}  // namespace tarvik
