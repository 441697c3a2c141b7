#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/styles/core_shadow_layer.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

namespace tarvik {

enum class CoreCardVariant { outlined, filled };
/// Raised levels in rising order; the kit draws them with the surface elevations soft,
/// medium and strong.
enum class CoreCardElevation { none, low, medium, high };
/// `intrinsic`: as wide as the content; `expand`: the full available width; `fixed`: the
/// style's `width`.
enum class CoreCardSizing { intrinsic, expand, fixed };

/// A card. Kit values: padding 24 horizontal and 20 vertical, radius 16, the variant's
/// colours and border, `intrinsic` sizing, no elevation.
struct CoreCardStyle {
  std::optional<CoreEdgeInsets> padding{};
  std::optional<CoreBorderRadius> borderRadius{};
  std::optional<double> borderWidth{};
  std::optional<CoreColor> backgroundColor{};
  std::optional<CoreColor> borderColor{};
  /// Drawn in the theme's "shadow" colour; an empty list removes every shadow, the
  /// elevation's included.
  std::optional<std::vector<CoreShadowLayer>> shadows{};
  std::optional<double> width{};
  std::optional<CoreCardSizing> sizing{};
  std::optional<CoreCardElevation> elevation{};
  std::optional<CoreTextStyle> textStyle{};  ///< over "body-medium" in "on-surface"

  static constexpr auto fields() {
    using S = CoreCardStyle;
    return std::tuple(&S::padding, &S::borderRadius, &S::borderWidth, &S::backgroundColor,
                      &S::borderColor, &S::shadows, &S::width, &S::sizing, &S::elevation,
                      &S::textStyle);
  }
  CoreCardStyle merge(const std::optional<CoreCardStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreCardStyle&) const = default;
};

/// The colours and border of one card variant.
struct CoreCardVariantStyle {
  CoreColor backgroundColor;
  CoreColor borderColor;
  double borderWidth = 0;

  static constexpr auto fields() {
    using S = CoreCardVariantStyle;
    return std::tuple(&S::backgroundColor, &S::borderColor, &S::borderWidth);
  }
  bool operator==(const CoreCardVariantStyle&) const = default;

  /// The kit's rows; its cards use `filled`.
  static const std::map<CoreCardVariant, CoreCardVariantStyle>& defaultsByVariant();
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreCardStyle> : tarvik::FieldHash<tarvik::CoreCardStyle> {};
template <>
struct std::hash<tarvik::CoreCardVariantStyle> : tarvik::FieldHash<tarvik::CoreCardVariantStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreCardVariant> {
  static constexpr std::string_view type = "CoreCardVariant";
  static constexpr std::array<std::string_view, 2> values{"outlined", "filled"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreCardElevation> {
  static constexpr std::string_view type = "CoreCardElevation";
  static constexpr std::array<std::string_view, 4> values{"none", "low", "medium", "high"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreCardSizing> {
  static constexpr std::string_view type = "CoreCardSizing";
  static constexpr std::array<std::string_view, 3> values{"intrinsic", "expand", "fixed"};
};
