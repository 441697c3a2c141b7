#include "engine/widgets/effects.hpp"

namespace tarvik::engine {

std::unique_ptr<RenderObject> Opacity::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderOpacity>(props.opacity);
}
void Opacity::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderOpacity&>(r).setOpacity(props.opacity);
}

std::unique_ptr<RenderObject> BackdropFilter::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderBackdropFilter>(props.filter, props.blendMode, props.enabled);
}
void BackdropFilter::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& b = static_cast<RenderBackdropFilter&>(r);
  b.setFilter(props.filter);
  b.setBlendMode(props.blendMode);
  b.setEnabled(props.enabled);
}

std::unique_ptr<RenderObject> ImageFiltered::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderImageFiltered>(props.imageFilter, props.enabled);
}
void ImageFiltered::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& b = static_cast<RenderImageFiltered&>(r);
  b.setFilter(props.imageFilter);
  b.setEnabled(props.enabled);
}

std::unique_ptr<RenderObject> ColorFiltered::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderColorFiltered>(props.colorFilter);
}
void ColorFiltered::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderColorFiltered&>(r).setFilter(props.colorFilter);
}

}  // namespace tarvik::engine
