#include "engine/widgets/visibility.hpp"

namespace tarvik::engine {

std::unique_ptr<RenderObject> Offstage::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderOffstage>(props.offstage);
}
void Offstage::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderOffstage&>(r).setOffstage(props.offstage);
}

std::unique_ptr<RenderObject> IgnorePointer::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderIgnorePointer>(props.ignoring);
}
void IgnorePointer::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderIgnorePointer&>(r).setIgnoring(props.ignoring);
}

std::unique_ptr<RenderObject> AbsorbPointer::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderAbsorbPointer>(props.absorbing);
}
void AbsorbPointer::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderAbsorbPointer&>(r).setAbsorbing(props.absorbing);
}

}  // namespace tarvik::engine
