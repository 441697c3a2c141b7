#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include <optional>
#include <tuple>

namespace tarvik {

/// The file tree. Kit values: selected rows in "surface-container-high", no hover fill, row
/// padding 6, 0, 6, 0, rows at least 28 high without spacing, 18 of indent per level.
struct CoreTreeStyle {
  std::optional<CoreColor> selectedRowColor{};
  std::optional<CoreColor> hoverRowColor{};
  std::optional<CoreEdgeInsets> rowPadding{};
  std::optional<double> rowHeight{};  ///< minimum
  std::optional<double> rowSpacing{};
  std::optional<double> indentWidth{};  ///< per nesting level
  std::optional<CoreTextStyle> labelTextStyle{};
  std::optional<CoreTextStyle> selectedLabelTextStyle{};

  static constexpr auto fields() {
    using S = CoreTreeStyle;
    return std::tuple(&S::selectedRowColor, &S::hoverRowColor, &S::rowPadding, &S::rowHeight,
                      &S::rowSpacing, &S::indentWidth, &S::labelTextStyle,
                      &S::selectedLabelTextStyle);
  }
  CoreTreeStyle merge(const std::optional<CoreTreeStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreTreeStyle&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreTreeStyle> : tarvik::FieldHash<tarvik::CoreTreeStyle> {};
