#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_shadow_layer.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include <optional>
#include <tuple>
#include <vector>

namespace tarvik {

/// The modal dialog. Kit values where no layer sets a field: panel "surface-bright" with an
/// "outline-subtle" border of 1, radius 20, padding 24, 24, 24, 20, at most 560 wide (at
/// least 280), the surface material's blur and opacity, one shadow layer (blur 64, offset
/// (0, 24), opacity 0.125) in "shadow", a "scrim" barrier at 0.3, gaps 14 and 20, action
/// spacing 8, title "title-large" in "on-surface", content "body-medium" in
/// "on-surface-variant".
struct CoreDialogStyle {
  std::optional<CoreColor> panelColor{};
  std::optional<CoreColor> panelBorderColor{};
  std::optional<double> panelBorderWidth{};  ///< 0 = none
  std::optional<CoreBorderRadius> panelBorderRadius{};
  std::optional<CoreEdgeInsets> panelPadding{};
  std::optional<double> panelMaxWidth{};
  std::optional<double> panelBlur{};
  std::optional<double> panelOpacity{};
  std::optional<std::vector<CoreShadowLayer>> panelBoxShadow{};  ///< empty = no shadow
  std::optional<CoreColor> panelShadowColor{};
  std::optional<CoreColor> barrierColor{};
  std::optional<double> barrierOpacity{};         ///< alpha factor on `barrierColor`
  std::optional<CoreGapStyle> sectionGapStyle{};  ///< between title, content and actions
  std::optional<CoreGapStyle> actionsGapStyle{};  ///< above the action row
  std::optional<double> actionSpacing{};  ///< between action buttons and their wrapped lines
  std::optional<CoreTextStyle> titleStyle{};
  std::optional<CoreTextStyle> contentStyle{};

  static constexpr auto fields() {
    using S = CoreDialogStyle;
    return std::tuple(&S::panelColor, &S::panelBorderColor, &S::panelBorderWidth,
                      &S::panelBorderRadius, &S::panelPadding, &S::panelMaxWidth, &S::panelBlur,
                      &S::panelOpacity, &S::panelBoxShadow, &S::panelShadowColor, &S::barrierColor,
                      &S::barrierOpacity, &S::sectionGapStyle, &S::actionsGapStyle,
                      &S::actionSpacing, &S::titleStyle, &S::contentStyle);
  }

  struct Changes {
    std::optional<CoreGapStyle> actionsGapStyle{};
    std::optional<CoreColor> barrierColor{};
    std::optional<double> barrierOpacity{};
    std::optional<CoreTextStyle> contentStyle{};
    std::optional<CoreBorderRadius> panelBorderRadius{};
    std::optional<double> panelBorderWidth{};
    std::optional<std::vector<CoreShadowLayer>> panelBoxShadow{};
    std::optional<double> panelMaxWidth{};
    std::optional<CoreEdgeInsets> panelPadding{};
    std::optional<CoreGapStyle> sectionGapStyle{};
    std::optional<CoreTextStyle> titleStyle{};
  };
  CoreDialogStyle copyWith(const Changes& changes) const;

  CoreDialogStyle merge(const std::optional<CoreDialogStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreDialogStyle&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreDialogStyle> : tarvik::FieldHash<tarvik::CoreDialogStyle> {};
