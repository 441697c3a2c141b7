#pragma once

// App-wide layers that the layer stack places around every route's content but that other
// parts of the kit fill in: until they are built, each hands its child through unchanged.
// The settings are the ones the layer stack passes, so the order and configuration of the
// stack stay fixed when the real layers arrive. The built layers (toasts, drawer backdrop,
// the scroll-view interceptor and the scroll bar) come from their own headers.

#include "app/design/components/components/infra/scroll_view_interceptor.hpp"
#include "app/design/components/components/infra/scrollbar.hpp"
#include "app/design/components/overlay/drawer_backdrop_layer.hpp"
#include "app/design/components/overlay/toast_layer.hpp"

#include "engine/animation/curves.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <chrono>

namespace tarvik::kit {

/// The colour-picking layer. Not built yet: passes its child through.
class ColorPickingLayer final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    bool enabled = true;
    engine::WidgetRef child{};
  };
  explicit ColorPickingLayer(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext&) const override { return props.child; }
  Props props;
};

}  // namespace tarvik::kit
