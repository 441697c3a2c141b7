#include "app/views/tarvik_panel.hpp"

#include "app/design/components/layout/card.hpp"

namespace tarvik::views {

engine::WidgetRef TarvikPanel::build(engine::BuildContext&) const {
  const engine::EdgeInsets& inset = props.contentInset;
  return kit::Card({.variant = CoreCardVariant::filled,
                    .style = CoreCardStyle{.padding = CoreEdgeInsets{inset.left, inset.top, inset.right, inset.bottom},
                                           .borderRadius = CoreBorderRadius::circular(props.radius),
                                           .borderWidth = props.bordered ? 1.0 : 0.0,
                                           .backgroundColor = CoreColor(props.color.value),
                                           .borderColor = CoreColor(props.bordered ? 0xFF31353C : 0x00000000),
                                           .shadows = std::vector<CoreShadowLayer>{},
                                           .elevation = CoreCardElevation::none},
                    .role = CoreSurfaceRole::content,
                    .child = props.child});
}

}  // namespace tarvik::views
