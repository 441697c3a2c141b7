#pragma once

#include "app/views/board/flexi_board_model.hpp"
#include "engine/foundation/geometry.hpp"
#include "engine/painting/types.hpp"
#include "platform/async/subscription.hpp"

#include <vector>

namespace tarvik::platform {
class Clock;
}
namespace tarvik::engine {
class ScrollController;
}

namespace tarvik {



/// The auto-scroll step, signed (negative towards the start edge), for a pointer at
/// `along` from the start edge of a region `length` long. The start edge is tested first,
/// so in a region shorter than two edge zones it wins.
double edgeAutoScrollVelocity(const FlexiBoardPhysics& physics, double along, double length);

/// Scrolls a canvas sideways or a column up and down while the dragged pointer is near
/// their edges: one step every 16 ms while the velocity is not zero. Reaching an end does
/// not stop the timer; the clamped offset stays.
class EdgeAutoScroller {
 public:
  EdgeAutoScroller(engine::ScrollController& controller, platform::Clock& clock, FlexiBoardPhysics physics,
                   engine::Axis axis);
  ~EdgeAutoScroller();
  EdgeAutoScroller(const EdgeAutoScroller&) = delete;
  EdgeAutoScroller& operator=(const EdgeAutoScroller&) = delete;

  /// Sets the velocity from the pointer's place in `rect` (window coordinates) and starts
  /// or stops the timer. Nothing while the controller has no scroll position.
  void updatePointer(engine::Offset position, engine::Rect rect);
  void stop();
  double velocity() const { return velocity_; }
  bool running() const { return running_; }

 private:
  void schedule();
  void tick();

  engine::ScrollController& controller_;
  platform::Clock& clock_;
  FlexiBoardPhysics physics_;
  engine::Axis axis_;
  double velocity_ = 0;
  bool running_ = false;
  platform::Subscription timer_;
};

/// The insertion index for a pointer at height `y` among cards whose vertical centres are
/// given top to bottom: the first card whose centre is below the pointer, at most
/// `maxIndex`. A pointer exactly on a centre inserts below that card.
int computeInsertIndex(const std::vector<double>& centres, int maxIndex, double y);

/// The page width of the paged canvas as a fraction of a window `width` wide: a page is
/// 32 pixels narrower than the window, 0.85 on very narrow windows.
double pagedViewportFraction(double width);

/// Which page an edge drag turns to in a paged canvas whose paging view spans `left` to
/// `left + width`, or none.
std::optional<int> edgePageTarget(double x, double left, double width, double edgeZone, int currentPage, int pageCount);

}  // namespace tarvik
