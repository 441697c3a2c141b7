#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

enum class CoreStatVariant { outlined, filled };

/// A statistic card, drawn as an outlined container. Kit values: radius 16, value gap 4,
/// label and unit "on-surface-variant", value "on-surface", caption "on-surface-subtle";
/// the border and fill come from the variant.
struct CoreStatStyle {
  std::optional<CoreEdgeInsets> padding{};
  std::optional<CoreBorderRadius> borderRadius{};
  std::optional<CoreColor> borderColor{};
  std::optional<double> borderWidth{};
  std::optional<CoreColor> backgroundColor{};
  std::optional<CoreGapStyle> gap{};       ///< between the card's lines
  std::optional<CoreGapStyle> valueGap{};  ///< between value and unit
  std::optional<CoreColor> labelColor{};
  std::optional<CoreColor> valueColor{};
  std::optional<CoreColor> unitColor{};
  std::optional<CoreColor> captionColor{};
  std::optional<CoreTextStyle> labelTextStyle{};
  std::optional<CoreTextStyle> valueTextStyle{};
  std::optional<CoreTextStyle> unitTextStyle{};
  std::optional<CoreTextStyle> trendTextStyle{};
  std::optional<CoreTextStyle> captionTextStyle{};

  static constexpr auto fields() {
    using S = CoreStatStyle;
    return std::tuple(&S::padding, &S::borderRadius, &S::borderColor, &S::borderWidth,
                      &S::backgroundColor, &S::gap, &S::valueGap, &S::labelColor, &S::valueColor,
                      &S::unitColor, &S::captionColor, &S::labelTextStyle, &S::valueTextStyle,
                      &S::unitTextStyle, &S::trendTextStyle, &S::captionTextStyle);
  }
  CoreStatStyle merge(const std::optional<CoreStatStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreStatStyle&) const = default;

  /// The `md` and `sm` rows, built once; other sizes fall back through `resolveSizeRow`.
  static const CoreSizeTable<CoreStatStyle>& defaultsBySize();
  /// "title-medium" at weight 500, built once.
  static const CoreTextStyle& defaultUnitTextStyle();
};

/// The fill and border of one statistic variant.
struct CoreStatVariantStyle {
  CoreColor backgroundColor;
  CoreColor borderColor;
  double borderWidth = 0;

  static constexpr auto fields() {
    using S = CoreStatVariantStyle;
    return std::tuple(&S::backgroundColor, &S::borderColor, &S::borderWidth);
  }
  bool operator==(const CoreStatVariantStyle&) const = default;

  /// The kit's rows; its cards use `outlined`.
  static const std::map<CoreStatVariant, CoreStatVariantStyle>& defaultsByVariant();
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreStatStyle> : tarvik::FieldHash<tarvik::CoreStatStyle> {};
template <>
struct std::hash<tarvik::CoreStatVariantStyle> : tarvik::FieldHash<tarvik::CoreStatVariantStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreStatVariant> {
  static constexpr std::string_view type = "CoreStatVariant";
  static constexpr std::array<std::string_view, 2> values{"outlined", "filled"};
};
