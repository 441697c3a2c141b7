#pragma once

#include "app/design/components/components/infra/surface_resolvers.hpp"

#include "app/design/core/styles/core_badge_style.hpp"
#include "app/design/core/styles/core_clickable_style.hpp"
#include "app/design/core/styles/core_navigation_bar_style.hpp"
#include "app/design/core/surface/core_surface_refraction.hpp"

#include "engine/painting/color.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <optional>

namespace tarvik::kit {

/// A navigation bar's whole look, flat: everything its items, section labels, dividers and
/// glass track draw from. Lengths are already scaled by the theme.
struct ResolvedNavigationBar {
  engine::Color background{};
  std::optional<CoreSurfaceRefraction> refraction{};
  /// The moving glass lens's refraction; absent without a theme refraction or with motion off.
  std::optional<CoreSurfaceRefraction> lensRefraction{};
  bool glassSurface = false;
  bool glassNavigation = false;  ///< a glass surface in `bar` or `rail` mode
  engine::Color glassSelectedIconColor{};
  engine::EdgeInsets barPadding{};
  engine::BorderRadius barRadius{};
  engine::EdgeInsets barMargin{};
  /// The bar's edge line: at the end edge (rail, sidebar) or the top edge (bar), only when
  /// the bar has no margin. Width 0 when there is none.
  double sideBorderWidth = 0;
  double topBorderWidth = 0;
  engine::Color borderColor{};
  std::optional<double> blurRadius{};
  std::optional<double> saturation{};
  std::optional<double> backdropBrightness{};
  std::optional<ResolvedSurfaceSheen> sheen{};
  double itemGap = 0;
  engine::EdgeInsets itemPadding{};
  engine::BorderRadius itemRadius{};
  double itemMinHeight = 0;
  double itemMaxWidth = 0;
  double iconOnlyMinHeight = 0;
  double iconOnlyMinWidth = 0;
  double minTouchTarget = 0;
  double labelGap = 0;
  double iconSize = 0;  ///< unscaled
  double scaledIconSize = 0;
  engine::Color iconColor{};
  engine::Color disabledIconColor{};
  engine::Color indicatorColor{};
  engine::Color selectedHoverColor{};
  engine::Color selectedFocusColor{};
  engine::Color selectedPressedColor{};
  engine::Color hoverColor{};
  engine::Color focusColor{};
  engine::Color pressedColor{};
  engine::Color restColor{};
  engine::TextStyle selectedLabelStyle{};
  engine::TextStyle selectedSideLabelStyle{};
  engine::TextStyle labelStyle{};
  engine::TextStyle disabledLabelStyle{};
  engine::TextStyle disabledSelectedLabelStyle{};
  engine::Color disabledSelectedColor{};
  engine::TextStyle sectionLabelStyle{};
  engine::EdgeInsets sectionLabelPadding{};
  engine::Color dividerColor{};
  double dividerThickness = 1;
  platform::Duration stateDuration{};
  CoreClickableStyle clickableStyle{};
  engine::Color markColor{};
  double markSize = 4;
  double markGap = 6;
  engine::Color disabledMarkColor{};
  engine::Color selectedIconColor{};
  std::optional<engine::Color> hoverLabelColor{};
  engine::TextStyle hoverLabelStyle{};
  engine::EdgeInsets iconPadding{};
  double compactScale = 1;
  platform::Duration compactDuration{};
  bool canCompact = false;
};

/// Resolves a navigation bar's look at `context` for `mode`: the mode's, the standard
/// variant's and the selection indicator's rows, the glass defaults under `style` when the
/// functional surface is glass, colours in the theme's scheme, lengths scaled by the theme,
/// durations cut under reduced motion. `indicator` absent: the mode's default.
ResolvedNavigationBar resolveNavigationBar(engine::BuildContext& context,
                                           std::optional<CoreNavigationSelectionIndicator> indicator,
                                           CoreNavigationBarMode mode,
                                           const std::optional<CoreNavigationBarStyle>& style);

}  // namespace tarvik::kit
