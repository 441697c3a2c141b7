#pragma once

#include "app/design/core/styles/core_divider_style.hpp"

#include "engine/painting/color.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::kit {

/// A divider's look: its colour, its stroke width and the insets at its two ends.
struct ResolvedDivider {
  engine::Color color{};
  double thickness = 0;
  double indent = 0;
  double endIndent = 0;
};

/// "outline-variant" (else "outline") and 1 unless `style` sets them; the thickness goes
/// through the kit's stroke rule (0.5 is the hairline, scaled, raised to the minimum stroke).
ResolvedDivider resolveDivider(engine::BuildContext& context, const std::optional<CoreDividerStyle>& style);

/// A hairline between sections. A horizontal divider spans the width its parent gives it
/// and collapses to nothing where that width is unbounded (inside a row); a vertical one
/// does the same along the height. With `semantic` it is announced as a separator.
class Divider final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    CoreDividerOrientation orientation = CoreDividerOrientation::horizontal;
    std::optional<CoreDividerStyle> style{};
    bool semantic = false;
  };
  explicit Divider(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
