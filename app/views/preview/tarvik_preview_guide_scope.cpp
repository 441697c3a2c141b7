#include "app/views/preview/tarvik_preview_guide_scope.hpp"

namespace tarvik::views {

const TarvikPreviewGuideScope* TarvikPreviewGuideScope::maybeOf(engine::BuildContext& context) {
  return context.dependOnInheritedWidgetOfExactType<TarvikPreviewGuideScope>();
}

void TarvikPreviewGuideScope::guidesShown(bool shown) const {
  if (props.onGuidesShown && *props.onGuidesShown) (*props.onGuidesShown)(shown);
}

bool TarvikPreviewGuideScope::updateShouldNotify(const engine::InheritedWidget& oldWidget) const {
  const Props& was = static_cast<const TarvikPreviewGuideScope&>(oldWidget).props;
  return was.svg != props.svg || was.safeInsets != props.safeInsets ||
         was.onGuidesShown != props.onGuidesShown;
}

}  // namespace tarvik::views
