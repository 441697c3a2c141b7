#include "app/design/core/styles/core_menubar_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

using namespace style_rows;

const CoreTextStyle& CoreMenubarStyle::defaultLabelTextStyle() {
  static const CoreTextStyle style =
      role(Role::labelLarge, Token::onSurface).merge(style_rows::fontWeight(400));
  return style;
}

const std::map<CoreMenubarVariant, CoreMenubarVariantStyle>&
CoreMenubarVariantStyle::defaultsByVariant() {
  static const std::map<CoreMenubarVariant, CoreMenubarVariantStyle> rows{
      {CoreMenubarVariant::standard,
       {.backgroundColor = tokenColor(Token::surfaceBright),
        .borderColor = tokenColor(Token::outlineSubtle)}},
  };
  return rows;
}

}  // namespace tarvik
