#include "app/design/core/styles/core_switch_field_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

const CoreTextStyle& CoreSwitchFieldStyle::defaultLabelTextStyle() {
  static const CoreTextStyle style =
      style_rows::role(CoreTextStyleToken::labelLarge, CoreColorToken::onSurface, 500);
  return style;
}

const CoreTextStyle& CoreSwitchFieldStyle::defaultDisabledLabelTextStyle() {
  static const CoreTextStyle style =
      style_rows::role(CoreTextStyleToken::labelLarge, CoreColorToken::onSurfaceVariant, 500);
  return style;
}

}  // namespace tarvik
