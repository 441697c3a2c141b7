#include "app/design/components/components/infra/touch_target.hpp"

#include <algorithm>

namespace tarvik::kit {

bool RenderTouchTarget::hitTest(engine::BoxHitTestResult& result, engine::Offset position) {
  const engine::Size box = size();
  if (!(box.width > 0) || !(box.height > 0)) return false;
  const double reachX = std::max(0.0, (minimum_ - box.width) / 2);
  const double reachY = std::max(0.0, (minimum_ - box.height) / 2);
  if (reachX == 0 && reachY == 0) return RenderProxyBox::hitTest(result, position);
  // Left and top edges belong to the area, right and bottom ones do not, as for any box.
  if (position.dx < -reachX || position.dy < -reachY || position.dx >= box.width + reachX ||
      position.dy >= box.height + reachY) {
    return false;
  }
  const engine::Offset inside{std::clamp(position.dx, 0.0, std::max(0.0, box.width - 0.01)),
                              std::clamp(position.dy, 0.0, std::max(0.0, box.height - 0.01))};
  if (hitTestChildren(result, inside) || hitTestSelf(inside)) {
    result.add(this);
    return true;
  }
  return false;
}

std::unique_ptr<engine::RenderObject> TouchTarget::createRenderObject(engine::BuildContext&) const {
  return std::make_unique<RenderTouchTarget>(props.minimum);
}

void TouchTarget::updateRenderObject(engine::BuildContext&, engine::RenderObject& renderObject) const {
  static_cast<RenderTouchTarget&>(renderObject).setMinimum(props.minimum);
}

}  // namespace tarvik::kit
