#pragma once

#include "engine/scrolling/scroll_configuration.hpp"

namespace tarvik::kit {

/// The kit's scroll behaviour: no overscroll glow, a kit scroll bar on vertical
/// scrollables (none on horizontal ones), bouncing physics on every platform, and the
/// content of every scrollable behind a layout gate for text selection, so that
/// selectables built lazily join a selection area only once they have a size.
class KuvoScrollBehavior final : public engine::ScrollBehavior {
 public:
  engine::WidgetRef buildOverscrollIndicator(engine::BuildContext& context, engine::WidgetRef child,
                                             const engine::ScrollableDetails& details) const override;
  engine::WidgetRef buildScrollbar(engine::BuildContext& context, engine::WidgetRef child,
                                   const engine::ScrollableDetails& details) const override;
  std::shared_ptr<const engine::ScrollPhysics> getScrollPhysics(engine::BuildContext& context) const override;
};

}  // namespace tarvik::kit
