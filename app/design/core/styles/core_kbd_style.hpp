#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/styles/core_shadow_layer.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include <optional>
#include <tuple>
#include <vector>

namespace tarvik {

/// Keyboard key caps. Kit values: padding 6, 2, 6, 2, at least 18 square, radius 4, fill
/// "surface", an "outline-subtle" border of 0.5, no shadows.
struct CoreKbdStyle {
  std::optional<CoreEdgeInsets> padding{};
  std::optional<double> minSize{};  ///< minimum width and height
  std::optional<CoreBorderRadius> borderRadius{};
  std::optional<CoreColor> backgroundColor{};
  std::optional<CoreColor> borderColor{};
  std::optional<double> borderWidth{};
  std::optional<std::vector<CoreShadowLayer>> shadows{};
  std::optional<CoreTextStyle> labelTextStyle{};

  static constexpr auto fields() {
    using S = CoreKbdStyle;
    return std::tuple(&S::padding, &S::minSize, &S::borderRadius, &S::backgroundColor,
                      &S::borderColor, &S::borderWidth, &S::shadows, &S::labelTextStyle);
  }
  CoreKbdStyle merge(const std::optional<CoreKbdStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreKbdStyle&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreKbdStyle> : tarvik::FieldHash<tarvik::CoreKbdStyle> {};
