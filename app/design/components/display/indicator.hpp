#pragma once

#include "app/design/core/styles/core_indicator_style.hpp"

#include "engine/painting/color.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::kit {

struct ResolvedIndicator {
  double offset = 0;     ///< from the child's top and end edges, scaled
  double ringWidth = 0;  ///< scaled; 0 draws no ring
  engine::Color ringColor{};
  engine::BorderRadius ringRadius{};
};

ResolvedIndicator resolveIndicator(engine::BuildContext& context, const std::optional<CoreIndicatorStyle>& style);

/// Pins `indicator` (a badge or a dot) to the top end corner of `child`, `offset` inside
/// its edges (outside for a negative offset), with a ring in the surface colour that cuts
/// it out from what lies below. Nothing is clipped; the result takes the child's size.
class Indicator final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
    engine::WidgetRef indicator{};
    CoreIndicatorHorizontalPosition horizontalPosition = CoreIndicatorHorizontalPosition::end;
    CoreIndicatorVerticalPosition verticalPosition = CoreIndicatorVerticalPosition::top;
    std::optional<CoreIndicatorStyle> style{};
  };
  explicit Indicator(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
