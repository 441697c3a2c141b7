#pragma once

#include "engine/gestures/gesture_binding.hpp"
#include "engine/rendering/render_box.hpp"

#include <functional>

namespace tarvik::engine {

/// How a box that listens to pointers takes part in hit testing.
enum class HitTestBehavior {
  /// Hit only where a child is hit.
  deferToChild,
  /// Hit anywhere inside, and nothing behind it is hit there.
  opaque,
  /// Hit anywhere inside, and what lies behind is hit too.
  translucent,
};

/// A proxy box whose hit testing follows a `HitTestBehavior`.
class RenderProxyBoxWithHitTestBehavior : public RenderProxyBox {
 public:
  explicit RenderProxyBoxWithHitTestBehavior(HitTestBehavior behavior) : behavior_(behavior) {}
  HitTestBehavior behavior() const { return behavior_; }
  void setBehavior(HitTestBehavior b) { behavior_ = b; }
  bool hitTest(BoxHitTestResult& result, Offset position) override;

 protected:
  bool hitTestSelf(Offset position) override {
    (void)position;
    return behavior_ == HitTestBehavior::opaque;
  }
  HitTestBehavior behavior_;
};

/// Calls its callbacks with the raw pointer events of contacts that hit it (local
/// positions filled in). Scroll events come through `onPointerSignal`.
class RenderPointerListener final : public RenderProxyBoxWithHitTestBehavior {
 public:
  explicit RenderPointerListener(HitTestBehavior behavior = HitTestBehavior::deferToChild)
      : RenderProxyBoxWithHitTestBehavior(behavior) {}
  std::function<void(const PointerEvent&)> onPointerDown, onPointerMove, onPointerUp, onPointerCancel, onPointerHover,
      onPointerSignal, onPointerPanZoomStart, onPointerPanZoomUpdate, onPointerPanZoomEnd;
  void handleEvent(const PointerEvent& event, const HitTestEntry& entry) override;
};

/// Tracks the mouse entering, hovering over and leaving it, and asks for a cursor.
class RenderMouseRegion final : public RenderProxyBoxWithHitTestBehavior,
                                public MouseTrackerAnnotation {
 public:
  RenderMouseRegion() : RenderProxyBoxWithHitTestBehavior(HitTestBehavior::opaque) {}
  std::function<void(const PointerEvent&)> onEnter, onExit, onHover;
  MouseCursor cursor_ = MouseCursor::defer();
  bool validForMouseTracker_ = true;

  void handleEvent(const PointerEvent& event, const HitTestEntry& entry) override;
  void handleMouseEnter(const PointerEvent& event) override {
    if (onEnter) onEnter(event);
  }
  void handleMouseExit(const PointerEvent& event) override {
    if (onExit) onExit(event);
  }
  MouseCursor cursor() const override { return cursor_; }
  bool validForMouseTracker() const override { return validForMouseTracker_ && attached(); }
};

/// A box that is told of pointer downs inside and outside its group.
class RenderTapRegion final : public RenderProxyBoxWithHitTestBehavior,
                              public TapRegionTarget {
 public:
  RenderTapRegion() : RenderProxyBoxWithHitTestBehavior(HitTestBehavior::deferToChild) {}
  ~RenderTapRegion() override;
  const void* groupId = nullptr;
  bool enabled = true;
  std::function<void(const PointerEvent&)> onTapInside, onTapOutside;
  GestureBinding* registeredWith = nullptr;

  const void* tapRegionGroup() const override { return groupId; }
  void handleTapInside(const PointerEvent& event) override {
    if (enabled && onTapInside) onTapInside(event);
  }
  void handleTapOutside(const PointerEvent& event) override {
    if (enabled && onTapOutside) onTapOutside(event);
  }
  void registerWith(GestureBinding* binding);
};

}  // namespace tarvik::engine
