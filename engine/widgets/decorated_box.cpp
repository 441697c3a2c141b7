#include "engine/widgets/decorated_box.hpp"

#include "engine/widgets/directionality.hpp"

namespace tarvik::engine {

std::unique_ptr<RenderObject> DecoratedBox::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderDecoratedBox>(props.decoration, props.position);
  r->setTextDirection(Directionality::of(context));
  return r;
}
void DecoratedBox::updateRenderObject(BuildContext& context, RenderObject& r) const {
  auto& b = static_cast<RenderDecoratedBox&>(r);
  b.setDecoration(props.decoration);
  b.setPosition(props.position);
  b.setTextDirection(Directionality::of(context));
}

}  // namespace tarvik::engine
