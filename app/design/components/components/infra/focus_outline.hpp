#pragma once

#include "app/design/core/styles/core_focus_outline_style.hpp"

#include "engine/painting/color.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/widgets/framework.hpp"

#include "platform/async/clock.hpp"

#include <optional>

namespace tarvik::kit {

/// A focus ring ready to draw.
struct ResolvedFocusOutline {
  /// Distance of the ring's outer edge from the control, times the theme's scaling.
  double offset = 0;
  /// The style's radius converted and scaled; none without one.
  std::optional<engine::BorderRadius> borderRadius{};
  engine::Color color{};
  double width = 0;
  /// Solid unless `width` is 0.
  engine::BorderStyle borderStyle = engine::BorderStyle::none;
  /// Fully rounded corners, limited by the theme geometry's largest radius.
  engine::BorderRadius pillRadius{};
  /// Fills the band between the control and the ring when set.
  std::optional<engine::Color> innerColor{};
  platform::Duration duration{};
};

/// The kit's focus ring for `style` at `context`: offset 4, width 2 in "focus-ring" and a
/// 150 ms fade where the style leaves them open.
ResolvedFocusOutline resolveFocusOutline(engine::BuildContext& context, const std::optional<CoreFocusOutlineStyle>& style);

/// Draws the keyboard-focus ring around its child: a ring whose outer edge stands
/// `offset` outside the child and, with an inner colour, a band filling the room between
/// the child and the ring. Both fade in and out with `visible`; neither takes part in hit
/// testing or in the baseline, and both are laid out while hidden.
class FocusOutline final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    bool visible = false;
    CoreFocusOutlineShape shape = CoreFocusOutlineShape::rectangle;
    std::optional<CoreFocusOutlineStyle> style{};
    engine::WidgetRef child{};
  };
  explicit FocusOutline(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
