#include "app/design/core/styles/core_select_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

using namespace style_rows;

double CoreSelectStyle::iconSizeFor(CoreSelectSize size) {
  switch (size) {
    case CoreSelectSize::sm:
      return 14;
    case CoreSelectSize::lg:
      return 18;
    case CoreSelectSize::md:
      break;
  }
  return 16;
}

CoreTextFieldStyle CoreSelectStyle::effectiveTriggerStyle() const {
  const CoreTextFieldStyle base{.stateLayer = layer(0, 0, 0.12),
                                .placeholderTextStyle = textColor(Token::placeholder),
                                .valueTextStyle = textColor(Token::onSurface)};
  return base.merge(triggerStyle);
}

CoreTextFieldStyle CoreSelectStyle::effectiveDisabledTriggerStyle() const {
  const CoreTextFieldStyle base{.stateLayer = layer(0, 0, 0.12)};
  return base.merge(triggerStyle);
}

CoreMenuItemStyle CoreSelectStyle::effectiveOptionStyle() const {
  return {.borderRadius = radius(6), .trailingIconStyle = style_rows::iconColor(Token::onSurface)};
}

}  // namespace tarvik
