#include "app/design/core/styles/core_navigation_bar_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

#include <limits>

namespace tarvik {

using namespace style_rows;

CoreNavigationLabelMode defaultLabelModeFor(CoreNavigationBarMode mode, bool glass) {
  return glass && mode == CoreNavigationBarMode::rail ? CoreNavigationLabelMode::none
                                                      : CoreNavigationLabelMode::all;
}

CoreNavigationSelectionIndicator defaultIndicatorFor(CoreNavigationBarMode mode, bool glass) {
  return glass || mode == CoreNavigationBarMode::bar ? CoreNavigationSelectionIndicator::color
                                                     : CoreNavigationSelectionIndicator::fill;
}

const CoreTextStyle& CoreNavigationBarStyle::defaultSelectedLabelTextStyle() {
  static const CoreTextStyle style = role(Role::labelSmall, Token::onSurface, 700);
  return style;
}

const CoreTextStyle& CoreNavigationBarStyle::defaultDisabledSelectedLabelTextStyle() {
  static const CoreTextStyle style = role(Role::labelSmall, Token::disabledContent, 700);
  return style;
}

const CoreTextStyle& CoreNavigationBarStyle::defaultSectionLabelTextStyle() {
  static const CoreTextStyle style = role(Role::labelSmall, Token::onSurfaceSubtle, 600);
  return style;
}

const std::optional<CoreNavigationBarStyle>& CoreNavigationBarStyle::glassDefaultsFor(
    CoreNavigationBarMode mode) {
  static const std::optional<CoreNavigationBarStyle> none;
  static const CoreNavigationBarStyle shared{
      .padding = all(4),
      .borderRadius = pill(),
      .margin = all(8),
      .itemRadius = pill(),
      .itemMinHeight = 48.0,
      .indicatorColor = tokenColor(Token::shadow, 0.2),
      .selectedLabelTextStyle = textColor(Token::primary),
      .itemClickableStyle = CoreClickableStyle{.borderRadius = pill()},
      .badgeStyle = CoreBadgeStyle{.backgroundColor = tokenColor(Token::primary)}};
  static const std::optional<CoreNavigationBarStyle> bar = [] {
    CoreNavigationBarStyle out = shared;
    out.itemMaxWidth = std::numeric_limits<double>::infinity();
    out.compactScale = 0.84;
    return out;
  }();
  static const std::optional<CoreNavigationBarStyle> rail = [] {
    CoreNavigationBarStyle out = shared;
    out.itemSpacing = 4.0;
    out.iconOnlyItemMinWidth = 40.0;
    out.stackedLabelPadding = ltrb(4, 2, 4, 2);
    return out;
  }();
  switch (mode) {
    case CoreNavigationBarMode::bar:
      return bar;
    case CoreNavigationBarMode::rail:
      return rail;
    case CoreNavigationBarMode::sidebar:
      break;
  }
  return none;
}

const std::map<CoreNavigationBarMode, CoreNavigationBarModeStyle>&
CoreNavigationBarModeStyle::defaultsByMode() {
  using M = CoreNavigationBarMode;
  static const std::map<M, CoreNavigationBarModeStyle> rows{
      {M::bar,
       {.itemSpacing = 0,
        .padding = ltrb(12, 8, 12, 8),
        .itemMaxWidth = 96.0,
        .backgroundColor = tokenColor(Token::surface)}},
      {M::rail, {.itemSpacing = 8}},
      {M::sidebar,
       {.itemSpacing = 2,
        .padding = ltrb(12, 16, 12, 16),
        .itemMinHeight = 40.0,
        .itemPadding = ltrb(12, 10, 12, 10),
        .iconStyle = icon(20),
        .iconLabelGap = 10.0,
        .labelTextStyle = role(Role::labelLarge)}},
  };
  return rows;
}

const std::map<CoreNavigationSelectionIndicator, CoreNavigationBarIndicatorStyle>&
CoreNavigationBarIndicatorStyle::defaultsByIndicator() {
  using I = CoreNavigationSelectionIndicator;
  static const std::map<I, CoreNavigationBarIndicatorStyle> rows{
      {I::fill,
       {.indicatorColor = tokenColor(Token::surfaceContainerHigh),
        .selectedLabelTextStyle = textColor(Token::primary),
        .selectedIconStyle = style_rows::iconColor(Token::primary),
        .disabledIndicatorColor = tokenColor(Token::disabledContainer)}},
      {I::color,
       {.indicatorColor = transparent(),
        .selectedLabelTextStyle = textColor(Token::primary),
        .selectedIconStyle = style_rows::iconColor(Token::primary),
        .hoverLabelColor = tokenColor(Token::onSurface),
        .badgeStyle = CoreBadgeStyle{.backgroundColor = tokenColor(Token::primary)},
        .stateLayer = layer(0.0, 0.08, 0.08),
        .disabledIndicatorColor = transparent()}},
  };
  return rows;
}

const std::map<CoreNavigationBarVariant, CoreNavigationBarVariantStyle>&
CoreNavigationBarVariantStyle::defaultsByVariant() {
  static const std::map<CoreNavigationBarVariant, CoreNavigationBarVariantStyle> rows{
      {CoreNavigationBarVariant::standard,
       {.backgroundColor = tokenColor(Token::surfaceContainerLow)}},
  };
  return rows;
}

}  // namespace tarvik
