#include "app/views/board/edge_auto_scroller.hpp"

#include "engine/scrolling/scroll_position.hpp"
#include "platform/async/clock.hpp"

#include <algorithm>
#include <chrono>

namespace tarvik {

namespace {
constexpr auto kAutoScrollTick = std::chrono::milliseconds(16);

double edgeStep(const FlexiBoardPhysics& physics, double distance) {
  if (distance < physics.autoScrollFastZone) return physics.autoScrollFastStep;
  if (distance < physics.autoScrollMediumZone) return physics.autoScrollMediumStep;
  return physics.autoScrollSlowStep;
}
}  // namespace

double edgeAutoScrollVelocity(const FlexiBoardPhysics& physics, double along, double length) {
  if (along < physics.autoScrollEdgeZone) return -edgeStep(physics, along);
  if (along > length - physics.autoScrollEdgeZone) return edgeStep(physics, length - along);
  return 0;
}

EdgeAutoScroller::EdgeAutoScroller(engine::ScrollController& controller, platform::Clock& clock,
                                   FlexiBoardPhysics physics, engine::Axis axis)
    : controller_(controller), clock_(clock), physics_(std::move(physics)), axis_(axis) {}

EdgeAutoScroller::~EdgeAutoScroller() { stop(); }

void EdgeAutoScroller::updatePointer(engine::Offset position, engine::Rect rect) {
  if (!controller_.hasClients()) return;
  const bool horizontal = axis_ == engine::Axis::horizontal;
  const double along = horizontal ? position.dx - rect.left : position.dy - rect.top;
  const double length = horizontal ? rect.right - rect.left : rect.bottom - rect.top;
  velocity_ = edgeAutoScrollVelocity(physics_, along, length);
  if (velocity_ == 0) {
    stop();
  } else if (!running_) {
    running_ = true;
    schedule();
  }
}

void EdgeAutoScroller::stop() {
  timer_ = {};
  running_ = false;
  velocity_ = 0;
}

void EdgeAutoScroller::schedule() {
  timer_ = clock_.callAfter(kAutoScrollTick, [this] { tick(); });
}

void EdgeAutoScroller::tick() {
  if (!controller_.hasClients() || velocity_ == 0) {
    stop();
    return;
  }
  auto& position = controller_.position();
  const double target =
      std::clamp(position.pixels() + velocity_, position.minScrollExtent(), position.maxScrollExtent());
  if (target != position.pixels()) position.jumpTo(target);
  schedule();
}

int computeInsertIndex(const std::vector<double>& centres, int maxIndex, double y) {
  if (maxIndex == 0) return 0;
  if (centres.empty()) return maxIndex;
  for (std::size_t i = 0; i < centres.size(); ++i) {
    if (y < centres[i]) return std::min(static_cast<int>(i), maxIndex);
  }
  return maxIndex;
}

double pagedViewportFraction(double width) {
  if (width <= 0) return 1;
  const double f = 1 - 32 / width;
  if (f <= 0.5) return 0.85;
  return std::min(f, 1.0);
}

std::optional<int> edgePageTarget(double x, double left, double width, double edgeZone, int currentPage,
                                  int pageCount) {
  if (x < left + edgeZone && currentPage > 0) return currentPage - 1;
  if (x > left + width - edgeZone && currentPage < pageCount - 1) return currentPage + 1;
  return std::nullopt;
}

}  // namespace tarvik
