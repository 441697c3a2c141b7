#include "engine/gestures/recognizer.hpp"

#include "engine/gestures/gesture_binding.hpp"

#include <vector>

namespace tarvik::engine {

GestureRecognizer::~GestureRecognizer() {
  if (binding_) binding_->gestureArena().forget(this);
}

void GestureRecognizer::addPointer(const PointerEvent& down, GestureBinding& binding) {
  binding_ = &binding;
  if (isPointerAllowed(down))
    addAllowedPointer(down);
  else
    handleNonAllowedPointer(down);
}

void GestureRecognizer::addPointerPanZoom(const PointerEvent& start, GestureBinding& binding) {
  binding_ = &binding;
  if (!supportedDevices || supportedDevices->count(start.deviceKind)) addAllowedPointerPanZoom(start);
}

bool GestureRecognizer::isPointerAllowed(const PointerEvent& event) const {
  return !supportedDevices || supportedDevices->count(event.deviceKind) != 0;
}

OneSequenceGestureRecognizer::~OneSequenceGestureRecognizer() {
  if (!binding_) return;
  for (int p : tracked_) binding_->pointerRouter().removeRoute(p, this);
  binding_->gestureArena().forget(this);
}

void OneSequenceGestureRecognizer::startTrackingPointer(int pointer, const std::optional<Matrix4>& transform) {
  if (!binding_) return;
  binding_->pointerRouter().addRoute(pointer, this,
                                     [this, transform](const PointerEvent& e) { handleEvent(e.transformed(transform)); });
  tracked_.insert(pointer);
  entries_[pointer] = binding_->gestureArena().add(pointer, this);
}

void OneSequenceGestureRecognizer::stopTrackingPointer(int pointer) {
  if (!tracked_.count(pointer)) return;
  binding_->pointerRouter().removeRoute(pointer, this);
  tracked_.erase(pointer);
  if (tracked_.empty()) didStopTrackingLastPointer(pointer);
}

void OneSequenceGestureRecognizer::stopTrackingIfPointerNoLongerDown(const PointerEvent& event) {
  if (event.isUp() || event.isCancel() || event.kind == PointerEventKind::panZoomEnd) stopTrackingPointer(event.pointer);
}

void OneSequenceGestureRecognizer::resolve(GestureDisposition disposition) {
  auto entries = std::move(entries_);
  entries_.clear();
  for (auto& [pointer, entry] : entries) entry.resolve(disposition);
}

void OneSequenceGestureRecognizer::resolvePointer(int pointer, GestureDisposition disposition) {
  auto it = entries_.find(pointer);
  if (it == entries_.end()) return;
  GestureArenaEntry entry = it->second;
  entries_.erase(it);
  entry.resolve(disposition);
}

void PrimaryPointerGestureRecognizer::addAllowedPointer(const PointerEvent& event) {
  startTrackingPointer(event.pointer, event.transform);
  if (state_ != State::ready) return;
  state_ = State::possible;
  primaryPointer_ = event.pointer;
  primaryAccepted_ = false;
  initialPosition_ = {event.position, event.localPosition};
  if (deadline_ && binding_) timer_ = binding_->clock().callAfter(*deadline_, [this] {
    timer_.release();
    didExceedDeadline();
  });
}

void PrimaryPointerGestureRecognizer::handleEvent(const PointerEvent& event) {
  if (state_ == State::possible && event.pointer == primaryPointer_) {
    const double moved = (event.position - initialPosition_.global).distance();
    const bool prePast = !primaryAccepted_ && preAcceptSlop_ && moved > *preAcceptSlop_;
    const bool postPast = primaryAccepted_ && postAcceptSlop_ && moved > *postAcceptSlop_;
    if (event.isMove() && (prePast || postPast)) {
      resolve(GestureDisposition::rejected);
      stopTrackingPointer(primaryPointer_);
    } else {
      handlePrimaryPointer(event);
    }
  }
  stopTrackingIfPointerNoLongerDown(event);
}

void PrimaryPointerGestureRecognizer::acceptGesture(int pointer) {
  if (pointer != primaryPointer_) return;
  stopTimer();
  primaryAccepted_ = true;
}

void PrimaryPointerGestureRecognizer::rejectGesture(int pointer) {
  if (pointer == primaryPointer_ && state_ == State::possible) {
    stopTimer();
    state_ = State::defunct;
  }
}

void PrimaryPointerGestureRecognizer::didStopTrackingLastPointer(int pointer) {
  (void)pointer;
  stopTimer();
  state_ = State::ready;
}

}  // namespace tarvik::engine
