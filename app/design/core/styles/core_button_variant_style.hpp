#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/styles/core_button_style.hpp"
#include "app/design/core/styles/core_state_layer.hpp"
#include "app/design/core/styles/core_style_merge.hpp"

#include <map>
#include <optional>
#include <tuple>

namespace tarvik {

/// The colour set of one button variant, under the theme's and the view's button styles.
/// Absent state colours fall back as the kit's button documents: icon to foreground, hover
/// colours to the resting ones, pressed to hover.
struct CoreButtonVariantStyle {
  CoreColor backgroundColor;
  CoreColor foregroundColor;
  std::optional<CoreColor> borderColor{};
  std::optional<CoreColor> iconColor{};
  std::optional<CoreColor> hoverBackgroundColor{};
  std::optional<CoreColor> hoverForegroundColor{};
  std::optional<CoreColor> hoverBorderColor{};
  std::optional<CoreColor> hoverIconColor{};
  std::optional<CoreColor> pressedBackgroundColor{};
  std::optional<CoreColor> pressedForegroundColor{};
  std::optional<CoreStateLayer> stateLayer{};
  std::optional<CoreColor> disabledBackgroundColor{};
  std::optional<CoreColor> disabledForegroundColor{};
  std::optional<CoreColor> disabledBorderColor{};
  std::optional<CoreColor> selectedBackgroundColor{};  ///< only when `selectable`
  std::optional<CoreColor> selectedForegroundColor{};  ///< only when `selectable`
  std::optional<CoreColor> focusedBackgroundColor{};   ///< only when `fillsOnFocus`
  std::optional<double> horizontalPadding{};  ///< replaces the size row's left and right padding
  double borderWidth = 0;                     ///< 0 = no border
  bool selectable = false;
  bool fillsOnFocus = false;

  static constexpr auto fields() {
    using S = CoreButtonVariantStyle;
    return std::tuple(&S::backgroundColor, &S::foregroundColor, &S::borderColor, &S::iconColor,
                      &S::hoverBackgroundColor, &S::hoverForegroundColor, &S::hoverBorderColor,
                      &S::hoverIconColor, &S::pressedBackgroundColor, &S::pressedForegroundColor,
                      &S::stateLayer, &S::disabledBackgroundColor, &S::disabledForegroundColor,
                      &S::disabledBorderColor, &S::selectedBackgroundColor,
                      &S::selectedForegroundColor, &S::focusedBackgroundColor,
                      &S::horizontalPadding, &S::borderWidth, &S::selectable, &S::fillsOnFocus);
  }
  bool operator==(const CoreButtonVariantStyle&) const = default;

  /// The kit's row for every variant.
  static const std::map<CoreButtonVariant, CoreButtonVariantStyle>& defaultsByVariant();
  /// The kit's row for `variant`.
  static const CoreButtonVariantStyle& of(CoreButtonVariant variant);
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreButtonVariantStyle>
    : tarvik::FieldHash<tarvik::CoreButtonVariantStyle> {};
