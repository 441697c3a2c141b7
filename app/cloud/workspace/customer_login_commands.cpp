#include "app/cloud/workspace/customer_login_commands.hpp"

#include "app/cloud/customer_controller.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

namespace tarvik {

struct CustomerLoginCommands::Impl {
  Impl(CustomerController& c, UrlOpener o, boost::asio::any_io_executor executor)
      : controller(c), opener(std::move(o)), tasks(std::move(executor), "customer.login") {}

  static awaitable<void> open(platform::WeakPtr<Impl> self, std::string uri) {
    if (!self || !self->opener) co_return;
    const UrlOpener opener = self->opener;
    bool opened = false;
    try {
      opened = co_await opener(std::move(uri));
    } catch (const std::exception&) {
      // An opener that cannot even start is shown like one that refused.
      opened = false;
    }
    if (opened || !self) co_return;
    self->controller.setMessage(std::string(kOpenFailed));
    self->controller.emit();
  }

  static awaitable<void> login(platform::WeakPtr<Impl> self, LoginProvider provider, std::string email) {
    CustomerController& controller = self->controller;
    co_await controller.login(provider, std::move(email));
    if (!self || controller.loginState() != CustomerLoginState::browser) co_return;
    const auto& challenge = controller.challenge();
    if (!challenge || !challenge->providerPage) co_return;
    std::string page = *challenge->providerPage;
    co_await open(self, std::move(page));
  }

  CustomerController& controller;
  UrlOpener opener;
  platform::TaskSet tasks;
  platform::WeakPtrFactory<Impl> weak{this};
};

CustomerLoginCommands::CustomerLoginCommands(CustomerController& controller, UrlOpener openUrl,
                                             boost::asio::any_io_executor executor)
    : impl_(std::make_unique<Impl>(controller, std::move(openUrl), std::move(executor))) {}

CustomerLoginCommands::~CustomerLoginCommands() = default;

void CustomerLoginCommands::login(LoginProvider provider, std::string email) {
  if (provider != LoginProvider::email) email.clear();
  impl_->tasks.spawn(Impl::login(impl_->weak.weak(), provider, std::move(email)));
}

void CustomerLoginCommands::openUrl(std::string uri) { impl_->tasks.spawn(Impl::open(impl_->weak.weak(), std::move(uri))); }

void CustomerLoginCommands::cancelLogin() { impl_->tasks.spawn(impl_->controller.cancelLogin()); }

void CustomerLoginCommands::browse() { impl_->tasks.spawn(impl_->controller.browse()); }

awaitable<void> CustomerLoginCommands::drain() { co_await impl_->tasks.drain(); }

}  // namespace tarvik
