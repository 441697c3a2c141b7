#pragma once

#include "app/design/core/layout/core_resizable_layout.hpp"
#include "app/design/core/styles/core_focus_outline_style.hpp"

#include "engine/animation/curves.hpp"
#include "engine/painting/color.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <functional>
#include <vector>

namespace tarvik::kit {

/// The look of the dividers of a `Resizable`, resolved once per build.
struct ResolvedResizable {
  double dividerThickness = 1;
  engine::Color dividerColor{};
  engine::Color hoverColor{};
  double activeThickness = 2;
  engine::Color activeColor{};
  CoreFocusOutlineStyle focusOutline{};
  double hitExtent = 8;
  platform::Duration duration{};
  engine::CurveRef curve{};
  int weightScale = 1000;
};

ResolvedResizable resolveResizable(engine::BuildContext& context);

/// Panes side by side (`horizontal`) or stacked (`vertical`) with a divider between each
/// pair of neighbours. A divider moves by dragging it, by the arrow keys while it has focus
/// (1 % of the whole extent a press) or by the increase and decrease actions of assistive
/// technology; only its two neighbours trade space, within their bounds. Sizes live in the
/// view's state: panes of the same geometry keep them, panes of another geometry start
/// again from their initial sizes. `onChanged` hears every new list of size fractions.
class Resizable final : public engine::StatefulWidget {
 public:
  using Pane = CoreResizablePaneData<engine::WidgetRef>;
  struct Props {
    engine::Key key{};
    std::vector<Pane> panes{};
    CoreResizableDirection direction = CoreResizableDirection::horizontal;
    std::function<void(std::vector<double>)> onChanged{};
  };
  explicit Resizable(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
