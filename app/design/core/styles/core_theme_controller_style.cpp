#include "app/design/core/styles/core_theme_controller_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

namespace {

using namespace style_rows;

CoreThemeControllerStyle themeControllerRow(double swatch, double inner, double iconSize, double r, Role label,
                             double labelGap) {
  return {.swatchSize = swatch,
          .innerSize = inner,
          .iconSize = iconSize,
          .borderRadius = radius(r),
          .labelTextStyle = role(label),
          .labelGap = mainGap(labelGap)};
}

}  // namespace

const std::map<CoreThemeControllerSize, CoreThemeControllerStyle>&
CoreThemeControllerStyle::defaultsBySize() {
  static const std::map<CoreThemeControllerSize, CoreThemeControllerStyle> rows{
      // size, swatchSize, innerSize, iconSize, borderRadius, label role, labelGap
      {CoreThemeControllerSize::sm, themeControllerRow(32, 24, 12, 16, Role::labelSmall, 6)},
      {CoreThemeControllerSize::md, themeControllerRow(40, 32, 12, 20, Role::labelMedium, 6)},
      {CoreThemeControllerSize::lg, themeControllerRow(48, 40, 12, 24, Role::labelLarge, 6)},
  };
  return rows;
}

}  // namespace tarvik
