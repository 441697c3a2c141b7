#include "app/cloud/workspace/customer_login.hpp"

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/workspace/customer_login_commands.hpp"
#include "app/cloud/workspace/customer_login_view.hpp"
#include "platform/async/weak_ptr.hpp"

#include "engine/editing/text_editing_value.hpp"

#include <optional>

namespace tarvik {

namespace {

class CustomerLoginScreenState final : public engine::State<CustomerLogin> {
 public:
  void initState() override {
    email_.emplace(controller().email());
    start();
  }

  void didUpdateWidget(const CustomerLogin& old) override {
    if (old.props.controller != widget().props.controller) start();
  }

  void dispose() override {
    weak_.invalidate();
    subscription_ = {};
    commands_.reset();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    CustomerLoginCommands* commands = commands_.get();
    engine::TextEditingController* email = &*email_;
    return CustomerLoginView(
        {.model = CustomerLoginModel::of(controller()),
         .emailController = email,
         .actions = {.login = [commands, email](LoginProvider p) { commands->login(p, email->text()); },
                     .cancelLogin = [commands] { commands->cancelLogin(); },
                     .browse = [commands] { commands->browse(); },
                     .openUrl = [commands](std::string url) { commands->openUrl(std::move(url)); }}});
  }

 private:
  CustomerController& controller() const { return *widget().props.controller; }

  void start() {
    commands_ = std::make_unique<CustomerLoginCommands>(controller(), widget().props.openUrl, widget().props.executor);
    subscription_ = controller().addListener([weak = weak_.weak()] {
      if (weak) weak->setState();
    });
  }

  std::unique_ptr<CustomerLoginCommands> commands_;
  std::optional<engine::TextEditingController> email_;
  platform::Subscription subscription_;
  platform::WeakPtrFactory<CustomerLoginScreenState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> CustomerLogin::createState() const {
  return std::make_unique<CustomerLoginScreenState>();
}

}  // namespace tarvik
