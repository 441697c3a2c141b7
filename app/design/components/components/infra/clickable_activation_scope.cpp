#include "app/design/components/components/infra/clickable_activation_scope.hpp"

namespace tarvik::kit {

void ClickableActivationScope::activate(engine::BuildContext& context) {
  const auto* scope = context.getInheritedWidgetOfExactType<ClickableActivationScope>();
  if (scope && scope->props.onActivate) {
    const auto onActivate = scope->props.onActivate;
    onActivate();
  }
}

}  // namespace tarvik::kit
