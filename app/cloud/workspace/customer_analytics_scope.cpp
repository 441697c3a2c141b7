#include "app/cloud/workspace/customer_analytics_scope.hpp"

#include "app/cloud/unconfigured_customer_service.hpp"
#include "platform/async/subscription.hpp"

#include "engine/widgets/listener.hpp"
#include "engine/widgets/widgets_binding.hpp"

namespace tarvik {

namespace {

class CustomerAnalyticsScopeState final : public engine::State<CustomerAnalyticsScope> {
 public:
  void initState() override { listen(); }

  void didUpdateWidget(const CustomerAnalyticsScope& old) override {
    if (old.props.client != widget().props.client) listen();
  }

  void dispose() override {
    keys_ = {};
    focus_ = {};
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    UnconfiguredCustomerService* client = widget().props.client;
    if (!client) return widget().props.child;
    auto active = [client](const engine::PointerEvent&) { client->analyticsActivity(); };
    return engine::Listener({.onPointerDown = active,
                             .onPointerSignal = active,
                             .behavior = engine::HitTestBehavior::translucent,
                             .child = widget().props.child});
  }

 private:
  void listen() {
    keys_ = {};
    focus_ = {};
    UnconfiguredCustomerService* client = widget().props.client;
    if (!client) return;
    engine::WidgetsBinding& binding = context().binding();
    keys_ = binding.focusManager().addEarlyKeyEventHandler([client](const engine::KeyEvent&) {
      client->analyticsActivity();
      return engine::KeyEventResult::ignored;
    });
    focus_ = binding.platformDispatcher().addWindowFocusListener(
        [client](bool focused) { client->analyticsForeground(focused); });
  }

  platform::Subscription keys_;
  platform::Subscription focus_;
};

}  // namespace

std::unique_ptr<engine::StateBase> CustomerAnalyticsScope::createState() const {
  return std::make_unique<CustomerAnalyticsScopeState>();
}

}  // namespace tarvik
