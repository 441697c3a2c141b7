#include "engine/gestures/long_press.hpp"

namespace tarvik::engine {

bool LongPressGestureRecognizer::isPointerAllowed(const PointerEvent& event) const {
  if (event.buttons != kPrimaryButton) return false;
  if (!onLongPressDown && !onLongPressCancel && !onLongPress && !onLongPressStart && !onLongPressMoveUpdate &&
      !onLongPressUp && !onLongPressEnd)
    return false;
  return PrimaryPointerGestureRecognizer::isPointerAllowed(event);
}

void LongPressGestureRecognizer::addAllowedPointer(const PointerEvent& event) {
  const bool first = state_ == State::ready;
  PrimaryPointerGestureRecognizer::addAllowedPointer(event);
  if (first) {
    longPressAccepted_ = false;
    velocity_ = VelocityTracker();
    velocity_.addPosition(event.timeStamp, event.localPosition);
    if (onLongPressDown) onLongPressDown();
  }
}

void LongPressGestureRecognizer::didExceedDeadline() { resolve(GestureDisposition::accepted); }

void LongPressGestureRecognizer::acceptGesture(int pointer) {
  PrimaryPointerGestureRecognizer::acceptGesture(pointer);
  if (pointer != primaryPointer_ || longPressAccepted_) return;
  longPressAccepted_ = true;
  if (onLongPressStart) onLongPressStart({initialPosition_});
  if (onLongPress) onLongPress();
}

void LongPressGestureRecognizer::rejectGesture(int pointer) {
  const bool wasPossible = state_ == State::possible && pointer == primaryPointer_;
  PrimaryPointerGestureRecognizer::rejectGesture(pointer);
  if (wasPossible && !longPressAccepted_ && onLongPressCancel) onLongPressCancel();
}

void LongPressGestureRecognizer::handlePrimaryPointer(const PointerEvent& event) {
  if (event.isUp()) {
    if (longPressAccepted_) {
      velocity_.addPosition(event.timeStamp, event.localPosition);
      if (onLongPressUp) onLongPressUp();
      if (onLongPressEnd) onLongPressEnd({{event.position, event.localPosition}, velocity_.getVelocity()});
      longPressAccepted_ = false;
    } else {
      resolve(GestureDisposition::rejected);
    }
  } else if (event.isCancel()) {
    resolve(GestureDisposition::rejected);
    longPressAccepted_ = false;
  } else if (event.isMove()) {
    velocity_.addPosition(event.timeStamp, event.localPosition);
    if (longPressAccepted_ && onLongPressMoveUpdate)
      onLongPressMoveUpdate({{event.position, event.localPosition}, event.position - initialPosition_.global});
  }
}

}  // namespace tarvik::engine
