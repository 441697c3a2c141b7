#pragma once

#include "app/design/components/components/infra/surface_resolvers.hpp"

#include "app/design/core/styles/core_badge_style.hpp"
#include "app/design/core/styles/core_component_size.hpp"
#include "app/design/core/styles/core_focus_outline_style.hpp"
#include "app/design/core/styles/core_gap_style.hpp"

#include "engine/animation/curves.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/rendering/box_constraints.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace tarvik::kit {

/// A badge's look, scaled by the theme.
struct ResolvedBadge {
  /// Of the body: at least the height for `label`, at least a circle for `count`, exactly
  /// the dot for `dot`.
  engine::BoxConstraints constraints{};
  double leadingDotSize = 0;
  engine::Color dotColor{};
  engine::Color background{};
  engine::Color hoverBackground{};
  engine::Color pressedBackground{};
  std::optional<engine::Color> borderColor{};
  engine::Color iconColor{};
  double borderWidth = 0;
  engine::BorderRadius borderRadius{};
  engine::EdgeInsets padding{};
  CoreGapStyle gap{};
  double iconSize = 0;
  engine::TextStyle textStyle{};
  platform::Duration duration{};
  engine::CurveRef curve{};
  std::vector<engine::BoxShadow> shadows{};
  CoreFocusOutlineStyle focusOutlineStyle{};
  std::optional<double> materialBlur{};
  std::optional<double> materialSaturation{};
  std::optional<double> materialBackdropBrightness{};
  std::optional<ResolvedSurfaceSheen> materialSheen{};
};

ResolvedBadge resolveBadge(engine::BuildContext& context, const std::optional<CoreBadgeStyle>& style, CoreBadgeForm form,
                           CoreComponentSize size, CoreBadgeTone tone);

/// A small status marker: a label with an optional leading dot and icon, a number pill or
/// a bare dot, coloured by its tone. With `onPressed` it is interactive: it tints on hover
/// (8 % of its content colour) and press (16 %), shows the focus ring and takes at least
/// 24 × 24 for pointers.
class Badge final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    CoreBadgeTone tone = CoreBadgeTone::neutral;
    CoreBadgeForm form = CoreBadgeForm::label;
    CoreComponentSize size = CoreComponentSize::md;
    /// Ignored by `dot`, as are `icon` and `showDot`.
    engine::WidgetRef label{};
    engine::WidgetRef icon{};
    bool showDot = false;
    std::function<void()> onPressed{};
    std::optional<CoreBadgeStyle> style{};
  };
  explicit Badge(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
