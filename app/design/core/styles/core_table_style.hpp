#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include <optional>
#include <tuple>

namespace tarvik {

/// A data table. Kit values: no table fill, a transparent header row, header cells padded
/// 4, 10, 4, 10 and body cells 4, 12, 4, 12, selected rows in "surface-container-high",
/// "outline-variant" dividers of 1 and no outer border.
struct CoreTableStyle {
  std::optional<CoreColor> backgroundColor{};
  std::optional<CoreColor> headerBackgroundColor{};
  std::optional<CoreEdgeInsets> headerPadding{};
  std::optional<CoreColor> selectedRowColor{};
  std::optional<CoreEdgeInsets> cellPadding{};
  std::optional<CoreColor> dividerColor{};  ///< row dividers and the outer border
  std::optional<double> dividerWidth{};     ///< the line under each cell
  std::optional<double> borderWidth{};      ///< the outer border
  std::optional<CoreTextStyle> headerTextStyle{};
  std::optional<CoreTextStyle> cellTextStyle{};

  static constexpr auto fields() {
    using S = CoreTableStyle;
    return std::tuple(&S::backgroundColor, &S::headerBackgroundColor, &S::headerPadding,
                      &S::selectedRowColor, &S::cellPadding, &S::dividerColor, &S::dividerWidth,
                      &S::borderWidth, &S::headerTextStyle, &S::cellTextStyle);
  }
  CoreTableStyle merge(const std::optional<CoreTableStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreTableStyle&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreTableStyle> : tarvik::FieldHash<tarvik::CoreTableStyle> {};
