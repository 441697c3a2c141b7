#pragma once

// App-wide layers that the layer stack places around every route's content and that other
// parts of the kit build: the colour-picking layer is declared here, the others (toasts,
// drawer backdrop, the scroll-view interceptor and the scroll bar) come from their own
// headers.

#include "app/design/components/components/infra/scroll_view_interceptor.hpp"
#include "app/design/components/components/infra/scrollbar.hpp"
#include "app/design/components/overlay/drawer_backdrop_layer.hpp"
#include "app/design/components/overlay/toast_layer.hpp"

#include "engine/animation/curves.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <chrono>
#include <memory>

namespace tarvik::kit {

class ColorPickingLayerState;

/// The app-wide colour-picking layer: keeps the app's content under one keyed repaint
/// boundary that a picker can sample, clips it hard at the layer's edges and publishes
/// its state to the subtree (`maybeOf`). It lets every pointer through to the content.
class ColorPickingLayer final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Passed as on by the layer stack; the layer looks the same either way.
    bool enabled = true;
    engine::WidgetRef child{};
  };
  explicit ColorPickingLayer(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  /// The state of the nearest layer above `context`, or null.
  static ColorPickingLayerState* maybeOf(engine::BuildContext& context);
  Props props;
};

}  // namespace tarvik::kit
