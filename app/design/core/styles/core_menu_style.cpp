#include "app/design/core/styles/core_menu_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

namespace {

using namespace style_rows;

CoreMenuItemStyle menuRow(double height, CoreEdgeInsets padding, double g, double r, double iconSize,
                      Role label, Role description, Role trailing) {
  return {.height = height,
          .padding = padding,
          .gap = mainGap0(g),
          .borderRadius = radius(r),
          .iconStyle = icon(iconSize),
          .labelTextStyle = role(label),
          .descriptionTextStyle = role(description, Token::onSurfaceVariant),
          .trailingTextStyle = role(trailing, Token::onSurfaceVariant)};
}

}  // namespace

const std::map<CoreMenuItemSize, CoreMenuItemStyle>& CoreMenuItemStyle::defaultsBySize() {
  static const std::map<CoreMenuItemSize, CoreMenuItemStyle> rows{
      // size, height, padding, gap, borderRadius, icon size, label role, description role,
      // trailing text role
      {CoreMenuItemSize::sm,
       menuRow(32, ltrb(8, 6, 8, 6), 8, 8, 16, Role::labelLarge, Role::bodyXs, Role::bodyXs)},
      {CoreMenuItemSize::md,
       menuRow(36, ltrb(10, 8, 10, 8), 10, 8, 18, Role::labelLarge, Role::bodySmall, Role::bodyXs)},
      {CoreMenuItemSize::lg,
       menuRow(48, ltrb(16, 12, 16, 12), 12, 12, 24, Role::labelXl, Role::bodyMedium, Role::bodySmall)},
  };
  return rows;
}

const std::map<CoreMenuItemTone, CoreMenuItemStyle>& CoreMenuItemStyle::defaultsByTone() {
  static const std::map<CoreMenuItemTone, CoreMenuItemStyle> rows{
      {CoreMenuItemTone::neutral, {.foregroundColor = tokenColor(Token::onSurface)}},
      {CoreMenuItemTone::critical,
       {.foregroundColor = tokenColor(Token::error),
        .activeBackgroundColor = tokenColor(Token::errorContainer),
        .pressedActiveBackgroundColor = tokenColor(Token::errorContainer)}},
  };
  return rows;
}

}  // namespace tarvik
