#pragma once

#include "engine/gestures/recognizer.hpp"
#include "engine/gestures/velocity_tracker.hpp"

#include <functional>
#include <map>

namespace tarvik::engine {

struct DragDownDetails {
  GesturePosition position{};
};
struct DragStartDetails {
  GesturePosition position{};
  PointerDeviceKind kind = PointerDeviceKind::mouse;
  std::chrono::microseconds sourceTimeStamp{0};
};
struct DragUpdateDetails {
  Offset delta{};
  /// The delta along the recognizer's axis (none for pans).
  std::optional<double> primaryDelta{};
  GesturePosition position{};
  std::chrono::microseconds sourceTimeStamp{0};
};
struct DragEndDetails {
  Velocity velocity{};
  std::optional<double> primaryVelocity{};
  GesturePosition position{};
};

/// Recognizes a primary-button drag once the pointer has moved beyond the drag slop of
/// its device (a mouse needs a few pixels, a finger more), so a click never drags. The
/// start is reported at the press point and the first update carries the movement made
/// while within the slop, so the dragged content stays under the pointer.
class DragGestureRecognizer : public OneSequenceGestureRecognizer {
 public:
  std::function<void(const DragDownDetails&)> onDown;
  std::function<void(const DragStartDetails&)> onStart;
  std::function<void(const DragUpdateDetails&)> onUpdate;
  std::function<void(const DragEndDetails&)> onEnd;
  std::function<void()> onCancel;
  double minFlingVelocity = kMinFlingVelocity;
  double maxFlingVelocity = kMaxFlingVelocity;

  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  enum class State { ready, possible, accepted };
  bool isPointerAllowed(const PointerEvent& event) const override;
  void addAllowedPointer(const PointerEvent& event) override;
  void handleEvent(const PointerEvent& event) override;
  void didStopTrackingLastPointer(int pointer) override;
  /// Whether the movement so far is enough to claim the pointer.
  virtual bool hasSufficientDistance(Offset moved, PointerDeviceKind kind) const = 0;
  /// The movement along the recognizer's axis (the whole movement for pans).
  virtual Offset project(Offset delta) const = 0;
  virtual std::optional<double> primaryValue(Offset value) const = 0;

 private:
  void giveUpPointer(int pointer);
  void start();
  State state_ = State::ready;
  bool won_ = false;
  bool slopPassed_ = false;
  GesturePosition initialPosition_{};
  PointerDeviceKind kind_ = PointerDeviceKind::mouse;
  Offset pendingDelta_{};
  Offset lastGlobal_{};
  Offset lastLocal_{};
  std::chrono::microseconds lastTime_{0};
  int activePointer_ = -1;
  std::map<int, VelocityTracker> velocity_;
};

class VerticalDragGestureRecognizer final : public DragGestureRecognizer {
 protected:
  bool hasSufficientDistance(Offset moved, PointerDeviceKind kind) const override;
  Offset project(Offset d) const override { return {0, d.dy}; }
  std::optional<double> primaryValue(Offset v) const override { return v.dy; }
};

class HorizontalDragGestureRecognizer final : public DragGestureRecognizer {
 protected:
  bool hasSufficientDistance(Offset moved, PointerDeviceKind kind) const override;
  Offset project(Offset d) const override { return {d.dx, 0}; }
  std::optional<double> primaryValue(Offset v) const override { return v.dx; }
};

class PanGestureRecognizer final : public DragGestureRecognizer {
 protected:
  bool hasSufficientDistance(Offset moved, PointerDeviceKind kind) const override;
  Offset project(Offset d) const override { return d; }
  std::optional<double> primaryValue(Offset) const override { return std::nullopt; }
};

}  // namespace tarvik::engine
