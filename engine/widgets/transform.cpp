#include "engine/widgets/transform.hpp"

#include "engine/widgets/directionality.hpp"

namespace tarvik::engine {

Transform Transform::rotate(double radians, WidgetRef child, Alignment alignment) {
  return Transform({.transform = Matrix4::rotationZ(radians), .alignment = alignment, .child = std::move(child)});
}
Transform Transform::scale(double factor, WidgetRef child, Alignment alignment) {
  return Transform(
      {.transform = Matrix4::diagonal3Values(factor, factor), .alignment = alignment, .child = std::move(child)});
}
Transform Transform::translate(Offset offset, WidgetRef child) {
  return Transform({.transform = Matrix4::translationValues(offset.dx, offset.dy), .child = std::move(child)});
}
std::unique_ptr<RenderObject> Transform::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderTransform>(props.transform);
  updateRenderObject(context, *r);
  return r;
}
void Transform::updateRenderObject(BuildContext& context, RenderObject& r) const {
  auto& t = static_cast<RenderTransform&>(r);
  t.setTransform(props.transform);
  t.setOrigin(props.origin);
  t.setAlignment(props.alignment);
  t.setTextDirection(Directionality::of(context));
  t.setTransformHitTests(props.transformHitTests);
}

std::unique_ptr<RenderObject> FittedBox::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderFittedBox>(props.fit, props.alignment, props.clipBehavior);
}
void FittedBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& b = static_cast<RenderFittedBox&>(r);
  b.setFit(props.fit);
  b.setAlignment(props.alignment);
  b.setClipBehavior(props.clipBehavior);
}

}  // namespace tarvik::engine
