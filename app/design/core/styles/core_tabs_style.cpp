#include "app/design/core/styles/core_tabs_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

using namespace style_rows;

const std::map<CoreTabsSize, CoreTabsStyle>& CoreTabsStyle::defaultsBySize() {
  static const std::map<CoreTabsSize, CoreTabsStyle> rows{
      {CoreTabsSize::sm, {.height = 32.0, .labelTextStyle = role(Role::labelMedium)}},
      {CoreTabsSize::md, {.height = 40.0, .labelTextStyle = role(Role::labelLarge)}},
      {CoreTabsSize::lg, {.height = 48.0, .labelTextStyle = role(Role::labelXl)}},
  };
  return rows;
}

const std::map<CoreTabVariant, CoreTabVariantStyle>& CoreTabVariantStyle::defaultsByVariant() {
  static const std::map<CoreTabVariant, CoreTabVariantStyle> rows{
      {CoreTabVariant::pill,
       {.trackColor = tokenColor(Token::surfaceContainer),
        .indicatorColor = tokenColor(Token::surfaceRaised),
        .disabledIndicatorColor = tokenColor(Token::disabledContainer),
        .labelColor = tokenColor(Token::onSurfaceSubtle),
        .padding = all(2),
        .tabPadding = ltrb(12, 0, 12, 0),
        .selectedFontWeight = 600,
        .fontWeight = 500,
        .tabSpacing = 2,
        .filledIndicator = true}},
      {CoreTabVariant::underline,
       {.indicatorColor = tokenColor(Token::primary),
        .disabledIndicatorColor = tokenColor(Token::disabledContent),
        .dividerColor = tokenColor(Token::outlineSubtle),
        .labelColor = tokenColor(Token::onSurfaceSubtle),
        .padding = all(0),
        .tabPadding = all(0),
        .selectedFontWeight = 600,
        .fontWeight = 500,
        .tabSpacing = 20,
        .filledIndicator = false}},
  };
  return rows;
}

}  // namespace tarvik
