#pragma once

// App-wide layers that the layer stack places around every route's content but that other
// parts of the kit fill in: until they are built, each hands its child through unchanged.
// The settings are the ones the layer stack passes, so the order and configuration of the
// stack stay fixed when the real layers arrive. The scroll-view interceptor and the scroll
// bar of the kit's scroll behaviour are built and come from their own headers.

#include "app/design/components/components/infra/scroll_view_interceptor.hpp"
#include "app/design/components/components/infra/scrollbar.hpp"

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

/// How stacked toasts open up.
enum class ToastExpandMode { expandOnHover };

/// The toast layer. Not built yet: passes its child through.
class ToastLayer final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    int maxStackedEntries = 3;
    ToastExpandMode expandMode = ToastExpandMode::expandOnHover;
    double collapsedScale = 0.9;
    engine::CurveRef curve = engine::Curves::easeOutCubic;
    platform::Duration duration = std::chrono::milliseconds(500);
    double spacing = 8;
    engine::WidgetRef child{};
  };
  explicit ToastLayer(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext&) const override { return props.child; }
  Props props;
};

/// The backdrop behind drawers. Not built yet: passes its child through.
class DrawerBackdropLayer final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
  };
  explicit DrawerBackdropLayer(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext&) const override { return props.child; }
  Props props;
};

}  // namespace tarvik::kit
