#include "engine/widgets/clip.hpp"

namespace tarvik::engine {

std::unique_ptr<RenderObject> ClipRect::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderClip>(ClipShape::rect, props.clipBehavior);
  r->setRectClipper(props.clipper);
  return r;
}
void ClipRect::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& b = static_cast<RenderClip&>(r);
  b.setClipBehavior(props.clipBehavior);
  b.setRectClipper(props.clipper);
}

std::unique_ptr<RenderObject> ClipRRect::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderClip>(ClipShape::rrect, props.clipBehavior);
  r->setBorderRadius(props.borderRadius);
  r->setRRectClipper(props.clipper);
  return r;
}
void ClipRRect::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& b = static_cast<RenderClip&>(r);
  b.setClipBehavior(props.clipBehavior);
  b.setBorderRadius(props.borderRadius);
  b.setRRectClipper(props.clipper);
}

std::unique_ptr<RenderObject> ClipOval::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderClip>(ClipShape::oval, props.clipBehavior);
}
void ClipOval::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderClip&>(r).setClipBehavior(props.clipBehavior);
}

std::unique_ptr<RenderObject> ClipPath::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderClip>(ClipShape::path, props.clipBehavior);
  r->setPathClipper(props.clipper);
  return r;
}
void ClipPath::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& b = static_cast<RenderClip&>(r);
  b.setClipBehavior(props.clipBehavior);
  b.setPathClipper(props.clipper);
}

}  // namespace tarvik::engine
