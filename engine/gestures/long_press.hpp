#pragma once

#include "engine/gestures/recognizer.hpp"
#include "engine/gestures/velocity_tracker.hpp"

#include <functional>

namespace tarvik::engine {

struct LongPressStartDetails {
  GesturePosition position{};
};
struct LongPressMoveUpdateDetails {
  GesturePosition position{};
  Offset offsetFromOrigin{};
};
struct LongPressEndDetails {
  GesturePosition position{};
  Velocity velocity{};
};

/// Recognizes a primary press held for `kLongPressTimeout` without moving beyond the
/// touch slop; afterwards it reports moves and the release.
class LongPressGestureRecognizer : public PrimaryPointerGestureRecognizer {
 public:
  explicit LongPressGestureRecognizer(std::chrono::milliseconds duration = kLongPressTimeout)
      : PrimaryPointerGestureRecognizer(duration, kTouchSlop, std::nullopt) {}

  std::function<void()> onLongPressDown;
  std::function<void()> onLongPressCancel;
  std::function<void()> onLongPress;
  std::function<void(const LongPressStartDetails&)> onLongPressStart;
  std::function<void(const LongPressMoveUpdateDetails&)> onLongPressMoveUpdate;
  std::function<void()> onLongPressUp;
  std::function<void(const LongPressEndDetails&)> onLongPressEnd;

  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  bool isPointerAllowed(const PointerEvent& event) const override;
  void addAllowedPointer(const PointerEvent& event) override;
  void handlePrimaryPointer(const PointerEvent& event) override;
  void didExceedDeadline() override;

 private:
  bool longPressAccepted_ = false;
  VelocityTracker velocity_;
};

}  // namespace tarvik::engine
