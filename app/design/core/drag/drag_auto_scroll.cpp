#include "app/design/core/drag/drag_auto_scroll.hpp"

#include "app/design/core/geometry/geometry_text.hpp"

namespace tarvik {

namespace {

double axisVelocity(double start, double extent, double pointer, double threshold,
                    double maxVelocity) {
  const double toStart = pointer - start;
  const double toEnd = start + extent - pointer;
  const bool nearerEnd = toStart >= toEnd;
  const double distance = nearerEnd ? toEnd : toStart;
  const double sign = nearerEnd ? 1.0 : -1.0;
  double speed = 0;
  if (distance >= threshold) {
    speed = 0;
  } else if (distance > 0) {
    speed = (threshold - distance) / threshold * maxVelocity;
  } else if (distance <= 0) {
    speed = maxVelocity;
  }  // NaN: no scrolling
  return speed == 0 ? 0.0 : sign * speed;
}

}  // namespace

CoreDragOffset CoreDragScrollIntent::distanceOver(CoreDragDuration elapsed) const {
  const double seconds = static_cast<double>(elapsed.count()) / 1'000'000.0;
  return {vx * seconds, vy * seconds};
}

CoreDragScrollIntent CoreDragAutoScroll::resolve(const CoreDragRect& viewport,
                                                 CoreDragPoint pointer,
                                                 const CoreDragAutoScrollConfig& config) {
  if (!(config.threshold > 0) || !(config.maxVelocity > 0)) return {};
  return {axisVelocity(viewport.left, viewport.width, pointer.x, config.threshold,
                       config.maxVelocity),
          axisVelocity(viewport.top, viewport.height, pointer.y, config.threshold,
                       config.maxVelocity)};
}

std::string toString(const CoreDragAutoScrollConfig& config) {
  return "CoreDragAutoScrollConfig(threshold: " + geometryNumberText(config.threshold) +
         ", maxVelocity: " + geometryNumberText(config.maxVelocity) + ")";
}

std::string toString(const CoreDragScrollIntent& intent) {
  return "CoreDragScrollIntent(" + geometryNumberText(intent.vx) + ", " +
         geometryNumberText(intent.vy) + ")";
}

std::string toString(const CoreDropZoneDetails& details) {
  return "CoreDropZoneDetails(session: " + (details.session ? toString(*details.session) : "null") +
         ", isOver: " + (details.isOver ? "true" : "false") + ")";
}

}  // namespace tarvik
