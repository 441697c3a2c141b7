#include "app/cloud/workspace/customer_session_scope.hpp"

#include "app/cloud/customer_controller.hpp"

namespace tarvik {

CustomerController* CustomerSessionScope::maybeOf(engine::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<CustomerSessionScope>();
  return scope ? scope->props.notifier : nullptr;
}

}  // namespace tarvik
