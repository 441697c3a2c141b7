#include "app/design/components/form/color_picker_layer.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/listener.hpp"

namespace tarvik::kit {

namespace color_picker_layer_detail {

class ColorPickingLayerScope final : public engine::InheritedWidget {
 public:
  ColorPickingLayerScope(ColorPickingLayerState* state, engine::WidgetRef child)
      : state(state), child_(std::move(child)) {}
  const engine::WidgetRef& child() const override { return child_; }
  bool updateShouldNotify(const engine::InheritedWidget& oldWidget) const override {
    return static_cast<const ColorPickingLayerScope&>(oldWidget).state != state;
  }
  ColorPickingLayerState* state;

 private:
  engine::WidgetRef child_;
};

}  // namespace color_picker_layer_detail

engine::WidgetRef ColorPickingLayerState::build(engine::BuildContext&) {
  engine::WidgetRef content = engine::RepaintBoundary({.key = boundaryKey_, .child = widget().props.child});
  content = engine::Stack({.alignment = engine::Alignment::topLeft(),
                           .fit = engine::StackFit::passthrough,
                           .clipBehavior = engine::Clip::hardEdge,
                           .children = {content}});
  content = engine::MouseRegion({.cursor = engine::MouseCursor::defer(),
                                 .opaque = false,
                                 .hitTestBehavior = engine::HitTestBehavior::translucent,
                                 .child = content});
  return engine::WidgetRef(std::make_shared<color_picker_layer_detail::ColorPickingLayerScope>(this, content));
}

std::unique_ptr<engine::StateBase> ColorPickingLayer::createState() const {
  return std::make_unique<ColorPickingLayerState>();
}

ColorPickingLayerState* ColorPickingLayer::maybeOf(engine::BuildContext& context) {
  const auto* scope =
      context.dependOnInheritedWidgetOfExactType<color_picker_layer_detail::ColorPickingLayerScope>();
  return scope ? scope->state : nullptr;
}

}  // namespace tarvik::kit
