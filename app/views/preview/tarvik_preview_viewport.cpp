#include "app/views/preview/tarvik_preview_viewport.hpp"

namespace tarvik::views {

const TarvikPreviewDevice* TarvikPreviewViewport::maybeOf(engine::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<TarvikPreviewViewport>();
  return scope ? &scope->props.device : nullptr;
}

bool TarvikPreviewViewport::updateShouldNotify(const engine::InheritedWidget& oldWidget) const {
  const TarvikPreviewDevice& was = static_cast<const TarvikPreviewViewport&>(oldWidget).props.device;
  const TarvikPreviewDevice& now = props.device;
  return was.id != now.id || was.width != now.width || was.height != now.height ||
         was.condition != now.condition;
}

}  // namespace tarvik::views
