#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/geometry/core_gradient.hpp"
#include "app/design/core/geometry/core_layout_enums.hpp"
#include "app/design/core/styles/core_shadow_layer.hpp"
#include "app/design/core/styles/core_style_merge.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <chrono>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

namespace tarvik {

enum class CoreOutlinedContainerBorderStyle { solid, dashed, dotted, none };
enum class CoreOutlinedContainerElevation { none, soft, medium, strong };

/// The bordered, optionally gradient-filled and elevated surface on which most kit controls
/// draw their boxes. Kit values: fill "surface", border "outline-variant" of 1, dashes 3 with
/// gaps 2, shadows in "shadow", no animation, anti-aliased clipping.
///
/// Merging replaces every set field, except the gradient: a layer with
/// `clearBackgroundGradient` true removes the gradients below it, and a layer with a gradient
/// of its own clears the flag again.
struct CoreOutlinedContainerStyle {
  std::optional<CoreColor> backgroundColor{};
  std::optional<CoreGradient> gradient{};  ///< painted instead of the plain fill
  std::optional<bool> clearBackgroundGradient{};
  std::optional<CoreColor> borderColor{};
  std::optional<CoreBorderRadius> borderRadius{};
  std::optional<double> borderWidth{};
  std::optional<CoreOutlinedContainerBorderStyle> borderStyle{};
  std::optional<double> dashLength{};  ///< of a dash or dot
  std::optional<double> dashGap{};
  std::optional<CoreOutlinedContainerElevation> elevation{};  ///< used when `shadows` is unset
  std::optional<std::vector<CoreShadowLayer>> shadows{};
  std::optional<CoreColor> shadowColor{};
  std::optional<bool> shadowsAsLight{};  ///< adapt the shadows as in a light theme
  std::optional<CoreEdgeInsets> padding{};
  std::optional<double> surfaceOpacity{};  ///< replaces the surface material's opacity
  std::optional<double> backdropBlur{};    ///< replaces the surface material's blur
  std::optional<double> width{};
  std::optional<double> height{};
  std::optional<std::chrono::microseconds> duration{};
  std::optional<CoreClipBehavior> clipBehavior{};

  static constexpr auto fields() {
    using S = CoreOutlinedContainerStyle;
    return std::tuple(&S::backgroundColor, &S::gradient, &S::clearBackgroundGradient,
                      &S::borderColor, &S::borderRadius, &S::borderWidth, &S::borderStyle,
                      &S::dashLength, &S::dashGap, &S::elevation, &S::shadows, &S::shadowColor,
                      &S::shadowsAsLight, &S::padding, &S::surfaceOpacity, &S::backdropBlur,
                      &S::width, &S::height, &S::duration, &S::clipBehavior);
  }

  struct Changes {
    std::optional<CoreColor> backgroundColor{};
    std::optional<CoreColor> borderColor{};
    std::optional<bool> clearBackgroundGradient{};
    std::optional<double> height{};
    std::optional<double> surfaceOpacity{};
    std::optional<double> width{};
  };
  /// Given arguments replace; a true `clearBackgroundGradient` also drops the gradient.
  CoreOutlinedContainerStyle copyWith(const Changes& changes) const;
  /// A plain fill of `color` that drops any gradient.
  CoreOutlinedContainerStyle withSolidFill(CoreColor color) const;

  CoreOutlinedContainerStyle merge(const std::optional<CoreOutlinedContainerStyle>& other) const;
  bool operator==(const CoreOutlinedContainerStyle&) const = default;

  /// The shadow layers of an elevation preset.
  static const std::vector<CoreShadowLayer>& elevationShadows(
      CoreOutlinedContainerElevation elevation);
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreOutlinedContainerStyle>
    : tarvik::FieldHash<tarvik::CoreOutlinedContainerStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreOutlinedContainerBorderStyle> {
  static constexpr std::string_view type = "CoreOutlinedContainerBorderStyle";
  static constexpr std::array<std::string_view, 4> values{"solid", "dashed", "dotted", "none"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreOutlinedContainerElevation> {
  static constexpr std::string_view type = "CoreOutlinedContainerElevation";
  static constexpr std::array<std::string_view, 4> values{"none", "soft", "medium", "strong"};
};
