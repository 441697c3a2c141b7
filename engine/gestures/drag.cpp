#include "engine/gestures/drag.hpp"

#include <cmath>

namespace tarvik::engine {

bool DragGestureRecognizer::isPointerAllowed(const PointerEvent& event) const {
  if (state_ == State::ready && event.buttons != kPrimaryButton) return false;
  if (!onDown && !onStart && !onUpdate && !onEnd && !onCancel) return false;
  return OneSequenceGestureRecognizer::isPointerAllowed(event);
}

void DragGestureRecognizer::addAllowedPointer(const PointerEvent& event) {
  startTrackingPointer(event.pointer, event.transform);
  velocity_[event.pointer].addPosition(event.timeStamp, event.localPosition);
  if (state_ == State::ready) {
    state_ = State::possible;
    initialPosition_ = {event.position, event.localPosition};
    kind_ = event.deviceKind;
    pendingDelta_ = {};
    lastGlobal_ = event.position;
    lastLocal_ = event.localPosition;
    lastTime_ = event.timeStamp;
    activePointer_ = event.pointer;
    won_ = false;
    if (onDown) onDown({initialPosition_});
  } else if (state_ == State::accepted) {
    resolve(GestureDisposition::accepted);
  }
}

void DragGestureRecognizer::handleEvent(const PointerEvent& event) {
  if (event.isMove()) {
    velocity_[event.pointer].addPosition(event.timeStamp, event.localPosition);
    if (event.pointer == activePointer_) {
      lastGlobal_ = event.position;
      lastLocal_ = event.localPosition;
      lastTime_ = event.timeStamp;
      if (state_ == State::accepted) {
        const Offset d = project(event.localDelta);
        if (onUpdate && d != Offset{})
          onUpdate({d, primaryValue(d), {event.position, event.localPosition}, event.timeStamp});
      } else {
        pendingDelta_ += event.localDelta;
        if (hasSufficientDistance(event.position - initialPosition_.global, event.deviceKind)) {
          slopPassed_ = true;
          if (won_)
            start();
          else
            resolve(GestureDisposition::accepted);
        }
      }
    }
  }
  if (event.isUp() || event.isCancel()) giveUpPointer(event.pointer);
}

void DragGestureRecognizer::acceptGesture(int pointer) {
  (void)pointer;
  if (state_ != State::possible) return;
  // Winning the arena alone (no other recognizer wanted the pointer) is not enough: a
  // press that never leaves the slop stays a click.
  won_ = true;
  if (slopPassed_) start();
}

void DragGestureRecognizer::start() {
  if (state_ == State::accepted) return;
  state_ = State::accepted;
  const Offset pending = project(pendingDelta_);
  pendingDelta_ = {};
  if (onStart) onStart({initialPosition_, kind_, lastTime_});
  if (onUpdate && pending != Offset{})
    onUpdate({pending, primaryValue(pending), {lastGlobal_, lastLocal_}, lastTime_});
}

void DragGestureRecognizer::rejectGesture(int pointer) { giveUpPointer(pointer); }

void DragGestureRecognizer::giveUpPointer(int pointer) {
  stopTrackingPointer(pointer);
  resolvePointer(pointer, GestureDisposition::rejected);
}

void DragGestureRecognizer::didStopTrackingLastPointer(int pointer) {
  if (state_ == State::possible) {
    resolve(GestureDisposition::rejected);
    if (onCancel) onCancel();
  } else if (state_ == State::accepted) {
    Velocity v{};
    if (auto it = velocity_.find(pointer); it != velocity_.end())
      v = Velocity{project(it->second.getVelocity().pixelsPerSecond)}.clampMagnitude(minFlingVelocity, maxFlingVelocity);
    if (onEnd) onEnd({v, primaryValue(v.pixelsPerSecond), {lastGlobal_, lastLocal_}});
  }
  velocity_.clear();
  state_ = State::ready;
  activePointer_ = -1;
  won_ = false;
  slopPassed_ = false;
}

bool VerticalDragGestureRecognizer::hasSufficientDistance(Offset moved, PointerDeviceKind kind) const {
  return std::abs(moved.dy) > dragSlopFor(kind);
}

bool HorizontalDragGestureRecognizer::hasSufficientDistance(Offset moved, PointerDeviceKind kind) const {
  return std::abs(moved.dx) > dragSlopFor(kind);
}

bool PanGestureRecognizer::hasSufficientDistance(Offset moved, PointerDeviceKind kind) const {
  return moved.distance() > panSlopFor(kind);
}

}  // namespace tarvik::engine
