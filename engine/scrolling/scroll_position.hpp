#pragma once

#include "engine/foundation/change_notifier.hpp"
#include "engine/painting/types.hpp"
#include "engine/scrolling/scroll_physics.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace tarvik::engine {

class Curve;
class Scheduler;
class Ticker;

/// What happened to a scroll position, for scroll notifications.
enum class ScrollEventKind { start, update, overscroll, end, metricsChanged };

/// The scroll offset of one scrollable and its extents. Notifies its listeners whenever
/// the offset changes. Viewports report their dimensions during layout; the position
/// keeps its offset in range then (without notifying inside layout).
class ScrollPosition : public ChangeNotifier {
 public:
  ScrollPosition(std::shared_ptr<const ScrollPhysics> physics, Axis axis, double initialPixels = 0);
  ~ScrollPosition() override;

  double pixels() const { return metrics_.pixels; }
  const ScrollMetrics& metrics() const { return metrics_; }
  double minScrollExtent() const { return metrics_.minScrollExtent; }
  double maxScrollExtent() const { return metrics_.maxScrollExtent; }
  double viewportDimension() const { return metrics_.viewportDimension; }
  bool hasContentDimensions() const { return hasDimensions_; }
  Axis axis() const { return axis_; }
  const ScrollPhysics& physics() const { return *physics_; }
  void setPhysics(std::shared_ptr<const ScrollPhysics> physics) { physics_ = std::move(physics); }
  /// The scheduler animations run on (none: animated moves jump).
  void setScheduler(Scheduler* scheduler) { scheduler_ = scheduler; }

  /// Moves to `value` at once (clamped to the extents), ending any animation.
  void jumpTo(double value);
  /// Moves to `value` over `duration` along `curve` (clamped at the end). Without a
  /// scheduler it jumps.
  void animateTo(double value, std::chrono::milliseconds duration, const Curve* curve = nullptr);
  /// A wheel or keyboard step: moves by `delta` within the extents; returns whether it
  /// moved.
  bool pointerScroll(double delta);
  /// A drag moved the content by `delta` pixels of pointer movement (content follows
  /// the pointer, so the offset moves the other way).
  void applyUserOffset(double delta);
  void dragStart();
  /// The drag ended with `velocity` (offset units per second): fling or settle.
  void goBallistic(double velocity);
  bool isScrolling() const { return activity_ != Activity::idle; }

  /// Viewports report their dimensions during layout.
  void applyViewportDimension(double dimension);
  void applyContentDimensions(double minExtent, double maxExtent);

  /// Called for scroll notifications (the scrollable sends them up the tree).
  std::function<void(ScrollEventKind, const ScrollMetrics&, double delta)> onEvent;

 protected:
  enum class Activity { idle, drag, ballistic, animate };
  void setPixels(double value);
  void begin(Activity a);
  void end();
  /// Ends a motion; one that came to rest past an edge springs back to it first.
  void settle();
  void runSimulation(std::unique_ptr<Simulation> simulation);
  void emit(ScrollEventKind kind, double delta = 0);

  std::shared_ptr<const ScrollPhysics> physics_;
  Axis axis_;
  ScrollMetrics metrics_;
  bool hasDimensions_ = false;
  bool inLayout_ = false;
  Activity activity_ = Activity::idle;
  Scheduler* scheduler_ = nullptr;
  std::unique_ptr<Ticker> ticker_;
  std::function<bool(double seconds)> step_;
};

/// Controls the positions of the scrollables it is given to: reads and moves their offset
/// and tells its listeners of every change. One controller usually serves one
/// scrollable.
class ScrollController : public ChangeNotifier {
 public:
  explicit ScrollController(double initialScrollOffset = 0) : initialScrollOffset_(initialScrollOffset) {}
  ~ScrollController() override;
  double initialScrollOffset() const { return initialScrollOffset_; }
  bool hasClients() const { return !positions_.empty(); }
  /// The single attached position (StateError without exactly one).
  ScrollPosition& position() const;
  double offset() const { return position().pixels(); }
  void jumpTo(double value);
  void animateTo(double value, std::chrono::milliseconds duration, const Curve* curve = nullptr);

  void attach(ScrollPosition& position);
  void detach(ScrollPosition& position);

 private:
  double initialScrollOffset_;
  std::vector<std::pair<ScrollPosition*, Subscription>> positions_;
};

}  // namespace tarvik::engine
