#pragma once

#include "engine/gestures/arena.hpp"
#include "engine/gestures/hit_test.hpp"
#include "engine/gestures/pointer_router.hpp"
#include "engine/services/mouse_cursor.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tarvik::platform {
class EventLoop;
}

namespace tarvik::engine {

class Scheduler;

/// A render object that the mouse can enter and leave, and that may set the cursor.
class MouseTrackerAnnotation {
 public:
  virtual ~MouseTrackerAnnotation() = default;
  virtual void handleMouseEnter(const PointerEvent& event) { (void)event; }
  virtual void handleMouseExit(const PointerEvent& event) { (void)event; }
  virtual MouseCursor cursor() const { return MouseCursor::defer(); }
  /// False while the region wants no hover tracking at all.
  virtual bool validForMouseTracker() const { return true; }
};

/// A region that learns of pointer downs inside and outside its group (tap regions).
class TapRegionTarget {
 public:
  virtual ~TapRegionTarget() = default;
  /// The group: regions with the same non-null id count as one region.
  virtual const void* tapRegionGroup() const = 0;
  virtual void handleTapInside(const PointerEvent& event) { (void)event; }
  virtual void handleTapOutside(const PointerEvent& event) { (void)event; }
};

/// Pointer input of one widget tree: hit tests each new contact, delivers its events to
/// the render objects under it (deepest first) and to the recognizers tracking it, runs
/// the gesture arena, gives scroll steps to one handler, tracks what the mouse hovers
/// (enter, exit, cursor) and tells tap regions of downs inside and outside them.
///
/// It installs itself as the pointer handler of `dispatcher`, hit tests on `hitTester`
/// (the render view), re-checks hover after frames of `scheduler` and makes its own
/// timers on `loop` when the host gives no clock; all of them must outlive it.
class GestureBinding {
 public:
  GestureBinding(PlatformDispatcher& dispatcher, HitTestable& hitTester, Scheduler& scheduler,
                 platform::EventLoop& loop);
  ~GestureBinding();
  GestureBinding(const GestureBinding&) = delete;
  GestureBinding& operator=(const GestureBinding&) = delete;

  PlatformDispatcher& dispatcher() const { return dispatcher_; }
  PointerRouter& pointerRouter() { return router_; }
  GestureArenaManager& gestureArena() { return arena_; }
  /// The clock input timers run on: the host's, else the real time of the loop.
  platform::Clock& clock();

  void handlePointerEvent(const PointerEvent& event);

  /// Offers to handle a scroll event being dispatched. After the event reached every
  /// target, handlers are asked in the order they offered (deepest first) until one
  /// returns true, so an inner scroll view that cannot move passes the step outward.
  void registerScrollHandler(const PointerEvent& event, std::function<bool(const PointerEvent&)> handler);

  /// The targets under `position` (global coordinates), deepest first, with their
  /// transforms: what a contact starting there would reach.
  HitTestResult hitTestAt(Offset position) { return hitTester_.hitTestAt(position); }
  /// Handles a scroll event that the app made rather than a device: `deliver` hands it to
  /// the targets of the app's choosing (say, those of `hitTestAt`), then the scroll
  /// handlers they registered are asked as for a host's scroll event. What the mouse
  /// hovers, and the cursor, stay as they are.
  void dispatchAppScroll(const PointerEvent& event, const std::function<void()>& deliver);

  void addTapRegion(TapRegionTarget* region, platform::WeakPtr<HitTestTarget> alive);
  void removeTapRegion(TapRegionTarget* region);

  /// The cursor shown for a mouse device (basic when none asked).
  SystemMouseCursor currentCursor(int device = 0) const;
  /// Whether a mouse device hovers over `annotation` now.
  bool isHovering(const MouseTrackerAnnotation* annotation) const;
  /// Re-checks what each mouse hovers after the tree changed under a still pointer.
  void updateHover();

 private:
  struct PathEntry {
    HitTestTarget* target;
    Matrix4 transform;
    platform::WeakPtr<HitTestTarget> alive;
  };
  using Path = std::vector<PathEntry>;
  Path hitTest(Offset position);
  void dispatch(const PointerEvent& event, const Path& path);
  /// Asks the handlers registered for the scroll `event`, in order, until one takes it.
  void resolveScrollHandlers(const PointerEvent& event);
  void updateMouse(const PointerEvent& event, const Path* path);
  void handleTapRegions(const PointerEvent& event, const Path& path);
  void scheduleHoverCheck();

  PlatformDispatcher& dispatcher_;
  HitTestable& hitTester_;
  Scheduler& scheduler_;
  platform::EventLoop& loop_;
  PointerRouter router_;
  GestureArenaManager arena_;
  std::map<int, Path> downPaths_;
  std::vector<std::function<bool(const PointerEvent&)>> scrollHandlers_;
  struct Tracked {
    MouseTrackerAnnotation* annotation;
    platform::WeakPtr<HitTestTarget> alive;
    Matrix4 transform;
  };
  struct Hover {
    PointerEvent last;
    std::vector<Tracked> annotations;
    SystemMouseCursor cursor = SystemMouseCursor::basic;
  };
  std::map<int, Hover> hover_;
  struct Region {
    TapRegionTarget* region;
    platform::WeakPtr<HitTestTarget> alive;
  };
  std::vector<Region> tapRegions_;
  std::unique_ptr<platform::Clock> ownClock_;
  bool hoverCheckScheduled_ = false;
  platform::WeakPtrFactory<GestureBinding> weak_{this};
};

}  // namespace tarvik::engine
