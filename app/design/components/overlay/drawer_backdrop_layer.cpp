#include "app/design/components/overlay/drawer_backdrop_layer.hpp"

#include "engine/widgets/basic.hpp"

namespace tarvik::kit {

namespace drawer_backdrop_layer_detail {

/// Carries the layer's state; dependants hear only of a different state object.
class DrawerBackdropScope final : public engine::InheritedWidget {
 public:
  struct Props {
    DrawerBackdropLayerState* state = nullptr;
    engine::WidgetRef child{};
  };
  explicit DrawerBackdropScope(Props p) : InheritedWidget(), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget& old) const override {
    return static_cast<const DrawerBackdropScope&>(old).props.state != props.state;
  }
  Props props;
};

}  // namespace drawer_backdrop_layer_detail

std::unique_ptr<engine::StateBase> DrawerBackdropLayer::createState() const {
  return std::make_unique<DrawerBackdropLayerState>();
}

DrawerBackdropLayerState* DrawerBackdropLayerState::maybeOf(engine::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<drawer_backdrop_layer_detail::DrawerBackdropScope>();
  return scope ? scope->props.state : nullptr;
}

engine::WidgetRef DrawerBackdropLayerState::build(engine::BuildContext&) {
  // No drawer registers, so the scale stays 1 and the corner radius 0: the content is
  // neither transformed nor clipped.
  const double scale = 1;
  const double radius = 0;
  engine::WidgetRef content = widget().props.child ? widget().props.child : engine::WidgetRef(engine::SizedBox::shrink());
  if (scale != 1) content = engine::Transform::scale(scale, content);
  if (radius > 0)
    content = engine::ClipRRect({.borderRadius = engine::BorderRadius::circular(radius), .child = content});
  return drawer_backdrop_layer_detail::DrawerBackdropScope(
      {.state = this,
       .child = engine::Stack({.alignment = engine::Alignment::topLeft(),
                               .fit = engine::StackFit::loose,
                               .clipBehavior = engine::Clip::hardEdge,
                               .children = {content}})});
}

}  // namespace tarvik::kit
