#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/styles/core_shadow_layer.hpp"
#include "app/design/core/styles/core_style_merge.hpp"

#include <optional>
#include <tuple>
#include <vector>

namespace tarvik {

/// The floating panel of menus, popovers and the select box. Kit values: padding 16, radius
/// 12, border "outline-variant" of 1, fill "surface-bright", one shadow layer (blur 40,
/// offset (0, 16), opacity 0.125) in "shadow", width 128 up to unbounded, no item spacing.
struct CorePopupStyle {
  std::optional<CoreEdgeInsets> padding{};
  std::optional<CoreBorderRadius> borderRadius{};
  std::optional<double> borderWidth{};
  std::optional<CoreColor> backgroundColor{};
  std::optional<CoreColor> borderColor{};
  std::optional<std::vector<CoreShadowLayer>> shadows{};
  std::optional<CoreColor> shadowColor{};
  std::optional<double> minWidth{};
  std::optional<double> maxWidth{};
  std::optional<double> itemSpacing{};  ///< between the panel's children

  static constexpr auto fields() {
    using S = CorePopupStyle;
    return std::tuple(&S::padding, &S::borderRadius, &S::borderWidth, &S::backgroundColor,
                      &S::borderColor, &S::shadows, &S::shadowColor, &S::minWidth, &S::maxWidth,
                      &S::itemSpacing);
  }
  CorePopupStyle copyWith(std::optional<double> newItemSpacing) const {
    CorePopupStyle out = *this;
    out.itemSpacing = laterWins(itemSpacing, newItemSpacing);
    return out;
  }
  CorePopupStyle merge(const std::optional<CorePopupStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CorePopupStyle&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CorePopupStyle> : tarvik::FieldHash<tarvik::CorePopupStyle> {};
