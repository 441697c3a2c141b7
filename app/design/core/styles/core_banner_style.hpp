#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/styles/core_focus_outline_style.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_style_merge.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

enum class CoreBannerVariant { neutral, info, success, warning, destructive };
enum class CoreBannerEmphasis { weak, solid };

/// A full-width banner. Kit values: border width 1, radius 0, minimum height 72, padding 16
/// horizontal and 12 vertical, gap 4; the fill falls back to the variant's and is scaled by
/// the surface material's opacity.
struct CoreBannerStyle {
  std::optional<CoreColor> backgroundColor{};
  std::optional<double> borderWidth{};
  std::optional<CoreBorderRadius> borderRadius{};
  std::optional<double> minHeight{};
  std::optional<CoreEdgeInsets> padding{};
  std::optional<CoreGapStyle> gap{};

  static constexpr auto fields() {
    using S = CoreBannerStyle;
    return std::tuple(&S::backgroundColor, &S::borderWidth, &S::borderRadius, &S::minHeight,
                      &S::padding, &S::gap);
  }
  CoreBannerStyle merge(const std::optional<CoreBannerStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreBannerStyle&) const = default;
};

/// The colours of one banner variant at one emphasis: the icon colour also colours the close
/// button, the title colour ("label-large") the action button.
struct CoreBannerVariantStyle {
  CoreColor backgroundColor;
  CoreColor iconColor;
  CoreColor titleColor;
  CoreColor descriptionColor;                           ///< "body-small"
  std::optional<CoreFocusOutlineStyle> focusOutline{};  ///< of the banner's buttons

  static constexpr auto fields() {
    using S = CoreBannerVariantStyle;
    return std::tuple(&S::backgroundColor, &S::iconColor, &S::titleColor, &S::descriptionColor,
                      &S::focusOutline);
  }
  bool operator==(const CoreBannerVariantStyle&) const = default;

  /// The kit's rows by variant and emphasis; its banners use the `weak` rows.
  static const std::map<CoreBannerVariant, std::map<CoreBannerEmphasis, CoreBannerVariantStyle>>&
  defaultsByVariant();
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreBannerStyle> : tarvik::FieldHash<tarvik::CoreBannerStyle> {};
template <>
struct std::hash<tarvik::CoreBannerVariantStyle>
    : tarvik::FieldHash<tarvik::CoreBannerVariantStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreBannerVariant> {
  static constexpr std::string_view type = "CoreBannerVariant";
  static constexpr std::array<std::string_view, 5> values{"neutral", "info", "success", "warning",
                                                          "destructive"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreBannerEmphasis> {
  static constexpr std::string_view type = "CoreBannerEmphasis";
  static constexpr std::array<std::string_view, 2> values{"weak", "solid"};
};
