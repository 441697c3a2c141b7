#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_icon_style.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

enum class CoreAlertVariant { neutral, info, success, warning, destructive };

/// Arrangement of an alert's parts; the alert's defaults are keyed by it.
enum class CoreAlertLayout { stacked, inline_ };

/// An inline alert box. Absent fields fall back to the variant's colours and the layout's
/// row; the description is "body-small" in `foregroundColor` (else "on-surface-variant").
struct CoreAlertStyle {
  std::optional<CoreColor> backgroundColor{};
  std::optional<CoreColor> foregroundColor{};  ///< description, and title unless `titleColor`
  std::optional<CoreColor> titleColor{};
  std::optional<double> borderWidth{};             ///< kit value 0
  std::optional<CoreBorderRadius> borderRadius{};  ///< kit value 12
  std::optional<CoreEdgeInsets> padding{};
  std::optional<double> minHeight{};
  std::optional<CoreGapStyle> gap{};                ///< between icon and text
  std::optional<double> descriptionSpacing{};       ///< kit value 2
  std::optional<CoreTextStyle> titleStyle{};        ///< its own colour wins over `titleColor`
  std::optional<CoreTextStyle> descriptionStyle{};  ///< its own colour wins
  std::optional<CoreIconStyle> iconStyle{};

  static constexpr auto fields() {
    using S = CoreAlertStyle;
    return std::tuple(&S::backgroundColor, &S::foregroundColor, &S::titleColor, &S::borderWidth,
                      &S::borderRadius, &S::padding, &S::minHeight, &S::gap, &S::descriptionSpacing,
                      &S::titleStyle, &S::descriptionStyle, &S::iconStyle);
  }
  CoreAlertStyle merge(const std::optional<CoreAlertStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreAlertStyle&) const = default;

  /// The kit's row of each layout, built on first use.
  static const std::map<CoreAlertLayout, CoreAlertStyle>& defaultsByLayout();
  /// "label-large" at weight 600, built on first use.
  static const CoreTextStyle& defaultTitleStyle();
};

/// The colours of one alert variant.
struct CoreAlertVariantStyle {
  CoreColor backgroundColor;
  CoreColor foregroundColor;  ///< description colour
  CoreColor iconColor;
  std::optional<CoreColor> titleColor{};

  static constexpr auto fields() {
    using S = CoreAlertVariantStyle;
    return std::tuple(&S::backgroundColor, &S::foregroundColor, &S::iconColor, &S::titleColor);
  }
  bool operator==(const CoreAlertVariantStyle&) const = default;

  static const std::map<CoreAlertVariant, CoreAlertVariantStyle>& defaultsByVariant();
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreAlertStyle> : tarvik::FieldHash<tarvik::CoreAlertStyle> {};
template <>
struct std::hash<tarvik::CoreAlertVariantStyle> : tarvik::FieldHash<tarvik::CoreAlertVariantStyle> {
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreAlertVariant> {
  static constexpr std::string_view type = "CoreAlertVariant";
  static constexpr std::array<std::string_view, 5> values{"neutral", "info", "success", "warning",
                                                          "destructive"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreAlertLayout> {
  static constexpr std::string_view type = "CoreAlertLayout";
  static constexpr std::array<std::string_view, 2> values{"stacked", "inline"};
};
