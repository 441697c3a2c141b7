#include "app/design/components/kuvo_scroll_behavior.hpp"

#include "app/design/components/layer_slots.hpp"
#include "app/design/components/util/layout_gated_selection.hpp"

#include "engine/scrolling/scroll_physics.hpp"

namespace tarvik::kit {

engine::WidgetRef KuvoScrollBehavior::buildOverscrollIndicator(engine::BuildContext&, engine::WidgetRef child,
                                                               const engine::ScrollableDetails&) const {
  return LayoutGatedSelectionScope({.child = std::move(child)});
}

engine::WidgetRef KuvoScrollBehavior::buildScrollbar(engine::BuildContext&, engine::WidgetRef child,
                                                     const engine::ScrollableDetails& details) const {
  engine::WidgetRef gated = LayoutGatedSelectionScope({.child = std::move(child)});
  if (details.axis != engine::Axis::vertical) return gated;
  return Scrollbar({.axis = CoreScrollbarAxis::both,
                    .visibility = CoreScrollbarVisibility::auto_,
                    .controller = details.controller,
                    .child = gated});
}

std::shared_ptr<const engine::ScrollPhysics> KuvoScrollBehavior::getScrollPhysics(engine::BuildContext&) const {
  static const auto physics = std::make_shared<const engine::BouncingScrollPhysics>();
  return physics;
}

}  // namespace tarvik::kit
