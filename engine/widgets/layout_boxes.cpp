#include "engine/widgets/layout_boxes.hpp"

#include "engine/widgets/directionality.hpp"

namespace tarvik::engine {

std::unique_ptr<RenderObject> SizedBox::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderConstrainedBox>(BoxConstraints::tightFor(props.width, props.height));
}
void SizedBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderConstrainedBox&>(r).setAdditionalConstraints(BoxConstraints::tightFor(props.width, props.height));
}

std::unique_ptr<RenderObject> ConstrainedBox::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderConstrainedBox>(props.constraints);
}
void ConstrainedBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderConstrainedBox&>(r).setAdditionalConstraints(props.constraints);
}

std::unique_ptr<RenderObject> LimitedBox::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderLimitedBox>(props.maxWidth, props.maxHeight);
}
void LimitedBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& b = static_cast<RenderLimitedBox&>(r);
  b.setMaxWidth(props.maxWidth);
  b.setMaxHeight(props.maxHeight);
}

std::unique_ptr<RenderObject> FractionallySizedBox::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderFractionallySizedOverflowBox>(props.widthFactor, props.heightFactor, props.alignment);
  r->setTextDirection(Directionality::of(context));
  return r;
}
void FractionallySizedBox::updateRenderObject(BuildContext& context, RenderObject& r) const {
  auto& b = static_cast<RenderFractionallySizedOverflowBox&>(r);
  b.setWidthFactor(props.widthFactor);
  b.setHeightFactor(props.heightFactor);
  b.setAlignment(props.alignment);
  b.setTextDirection(Directionality::of(context));
}

std::unique_ptr<RenderObject> AspectRatio::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderAspectRatio>(props.aspectRatio);
}
void AspectRatio::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderAspectRatio&>(r).setAspectRatio(props.aspectRatio);
}

std::unique_ptr<RenderObject> OverflowBox::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderConstrainedOverflowBox>(
      OverflowBoxLimits{props.minWidth, props.maxWidth, props.minHeight, props.maxHeight}, props.alignment);
}
void OverflowBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& b = static_cast<RenderConstrainedOverflowBox&>(r);
  b.setLimits({props.minWidth, props.maxWidth, props.minHeight, props.maxHeight});
  b.setAlignment(props.alignment);
}

}  // namespace tarvik::engine
