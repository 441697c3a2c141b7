#include "engine/widgets/padding_align.hpp"

#include "engine/widgets/directionality.hpp"

namespace tarvik::engine {

std::unique_ptr<RenderObject> Padding::createRenderObject(BuildContext& context) const {
  return std::make_unique<RenderPadding>(props.padding, Directionality::of(context));
}
void Padding::updateRenderObject(BuildContext& context, RenderObject& r) const {
  auto& b = static_cast<RenderPadding&>(r);
  b.setPadding(props.padding);
  b.setTextDirection(Directionality::of(context));
}

std::unique_ptr<RenderObject> Align::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderPositionedBox>(props.alignment, props.widthFactor, props.heightFactor);
  r->setTextDirection(Directionality::of(context));
  return r;
}
void Align::updateRenderObject(BuildContext& context, RenderObject& r) const {
  auto& b = static_cast<RenderPositionedBox&>(r);
  b.setAlignment(props.alignment);
  b.setWidthFactor(props.widthFactor);
  b.setHeightFactor(props.heightFactor);
  b.setTextDirection(Directionality::of(context));
}

std::unique_ptr<RenderObject> Baseline::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderBaseline>(props.baseline, props.baselineType);
}
void Baseline::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderBaseline&>(r).setBaseline(props.baseline);
}

}  // namespace tarvik::engine
