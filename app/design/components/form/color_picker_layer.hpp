#pragma once

#include "app/design/components/layer_slots.hpp"

#include "engine/widgets/framework.hpp"

namespace tarvik::kit {

/// The state a `ColorPickingLayer` publishes: the key of the repaint boundary that holds
/// the app's content, kept for the layer's lifetime.
class ColorPickingLayerState final : public engine::State<ColorPickingLayer> {
 public:
  const engine::GlobalKey& boundaryKey() const { return boundaryKey_; }
  engine::WidgetRef build(engine::BuildContext& context) override;

 private:
  engine::GlobalKey boundaryKey_{"colour picking boundary"};
};

}  // namespace tarvik::kit
