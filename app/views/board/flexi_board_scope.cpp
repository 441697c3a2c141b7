#include "app/views/board/flexi_board_scope.hpp"

namespace tarvik {

bool FlexiBoardScope::updateShouldNotify(const engine::InheritedWidget& oldWidget) const {
  const Props& old = static_cast<const FlexiBoardScope&>(oldWidget).props;
  return old.workspaceIdentity != props.workspaceIdentity || !(old.physics == props.physics) ||
         old.session != props.session;
}

const FlexiBoardScope& FlexiBoardScope::of(engine::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<FlexiBoardScope>();
  if (!scope) throw platform::StateError("NO_FLEXI_BOARD", "FlexiBoardScope.of() called without a board above");
  return *scope;
}

}  // namespace tarvik
