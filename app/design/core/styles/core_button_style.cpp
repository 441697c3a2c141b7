#include "app/design/core/styles/core_button_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

namespace {

using namespace style_rows;

CoreButtonStyle buttonRow(double height, double r, CoreEdgeInsets padding, double g, Role label,
                    double sideIcon, double iconOnlyIcon) {
  return {.borderRadius = radius(r),
          .height = height,
          .padding = padding,
          .gap = mainGap(g),
          .labelStyle = role(label),
          .leadingIconStyle = icon(sideIcon),
          .trailingIconStyle = icon(sideIcon),
          .iconOnlyStyle = icon(iconOnlyIcon)};
}

}  // namespace

CoreButtonStyle CoreButtonStyle::copyWith(const Changes& changes) const {
  CoreButtonStyle out = *this;
  out.backgroundColor = laterWins(backgroundColor, changes.backgroundColor);
  out.foregroundColor = laterWins(foregroundColor, changes.foregroundColor);
  out.height = laterWins(height, changes.height);
  out.padding = laterWins(padding, changes.padding);
  out.width = laterWins(width, changes.width);
  return out;
}

const CoreSizeTable<CoreButtonStyle>& CoreButtonStyle::sizeTable() {
  static const CoreSizeTable<CoreButtonStyle> table{
      // size, height, radius, padding h / v, gap, label role, side icons, icon-only icon
      {CoreComponentSize::xs, buttonRow(24, 6, hv(8, 2), 4, Role::labelSmall, 12, 14)},
      {CoreComponentSize::sm, buttonRow(32, 8, hv(12, 4), 6, Role::labelMedium, 14, 16)},
      {CoreComponentSize::md, buttonRow(40, 10, hv(16, 8), 6, Role::labelLarge, 16, 18)},
      {CoreComponentSize::lg, buttonRow(48, 12, hv(20, 10), 6, Role::labelXl2, 18, 20)},
      {CoreComponentSize::xl, buttonRow(56, 14, hv(24, 12), 8, Role::labelXl2, 20, 24)},
      {CoreComponentSize::xl2, buttonRow(64, 16, hv(28, 14), 8, Role::labelXl2, 24, 28)},
  };
  return table;
}

CoreEdgeInsets CoreButtonStyle::paddingFor(std::optional<double> horizontal,
                                           CoreComponentSize size) {
  CoreEdgeInsets padding = *resolveSizeRow(sizeTable(), size).padding;
  if (horizontal) padding.left = padding.right = *horizontal;
  return padding;
}

CoreBorderRadius CoreButtonStyle::borderRadiusForSize(CoreComponentSize size) {
  return *resolveSizeRow(sizeTable(), size).borderRadius;
}

CoreTextStyle CoreButtonStyle::labelStyleFor(const std::optional<CoreTextStyle>& override,
                                             CoreComponentSize size) {
  return resolveSizeRow(sizeTable(), size).labelStyle->merge(override);
}

double CoreButtonStyle::iconSizeFor(const std::optional<CoreIconStyle>& iconOnly,
                                    const std::optional<CoreIconStyle>& leading,
                                    const std::optional<CoreIconStyle>& trailing, bool isIconOnly,
                                    CoreComponentSize size) {
  if (isIconOnly && iconOnly && iconOnly->size) return *iconOnly->size;
  if (leading && leading->size) return *leading->size;
  if (trailing && trailing->size) return *trailing->size;
  const CoreButtonStyle& buttonRow = resolveSizeRow(sizeTable(), size);
  return isIconOnly ? *buttonRow.iconOnlyStyle->size : *buttonRow.leadingIconStyle->size;
}

}  // namespace tarvik
