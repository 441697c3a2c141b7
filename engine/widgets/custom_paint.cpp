#include "engine/widgets/custom_paint.hpp"

namespace tarvik::engine {

std::unique_ptr<RenderObject> CustomPaint::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderCustomPaint>(props.painter, props.foregroundPainter, props.size);
}
void CustomPaint::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& b = static_cast<RenderCustomPaint&>(r);
  b.setPainter(props.painter);
  b.setForegroundPainter(props.foregroundPainter);
  b.setPreferredSize(props.size);
}

}  // namespace tarvik::engine
