#include "engine/gestures/tap.hpp"

#include "engine/gestures/gesture_binding.hpp"

#include <vector>

namespace tarvik::engine {

namespace {
TapDownDetails downDetails(const PointerEvent& e) {
  return {{e.position, e.localPosition}, e.deviceKind, e.buttons, e.timeStamp};
}
TapUpDetails upDetails(const PointerEvent& e) { return {{e.position, e.localPosition}, e.deviceKind, e.timeStamp}; }
}  // namespace

bool TapGestureRecognizer::isPointerAllowed(const PointerEvent& event) const {
  switch (event.buttons) {
    case kPrimaryButton:
      if (!onTapDown && !onTap && !onTapUp && !onTapCancel) return false;
      break;
    case kSecondaryButton:
      if (!onSecondaryTapDown && !onSecondaryTap && !onSecondaryTapUp && !onSecondaryTapCancel) return false;
      break;
    case kMiddleButton:
      if (!onTertiaryTapDown && !onTertiaryTapUp && !onTertiaryTapCancel) return false;
      break;
    default:
      return false;
  }
  return PrimaryPointerGestureRecognizer::isPointerAllowed(event);
}

void TapGestureRecognizer::addAllowedPointer(const PointerEvent& event) {
  if (state_ == State::ready) {
    if (down_ && up_) reset();
    down_ = event;
  }
  if (down_) PrimaryPointerGestureRecognizer::addAllowedPointer(event);
}

void TapGestureRecognizer::handlePrimaryPointer(const PointerEvent& event) {
  if (event.isUp()) {
    up_ = event;
    checkUp();
  } else if (event.isCancel()) {
    resolve(GestureDisposition::rejected);
    if (sentTapDown_) checkCancel();
    reset();
  } else if (down_ && event.buttons != down_->buttons) {
    resolve(GestureDisposition::rejected);
    stopTrackingPointer(primaryPointer_);
  }
}

void TapGestureRecognizer::resolve(GestureDisposition disposition) {
  if (wonArena_ && disposition == GestureDisposition::rejected) checkCancel();
  PrimaryPointerGestureRecognizer::resolve(disposition);
}

void TapGestureRecognizer::acceptGesture(int pointer) {
  PrimaryPointerGestureRecognizer::acceptGesture(pointer);
  if (pointer != primaryPointer_ || !down_) return;
  checkDown();
  wonArena_ = true;
  checkUp();
}

void TapGestureRecognizer::rejectGesture(int pointer) {
  PrimaryPointerGestureRecognizer::rejectGesture(pointer);
  if (pointer != primaryPointer_) return;
  if (sentTapDown_) checkCancel();
  reset();
}

void TapGestureRecognizer::checkDown() {
  if (sentTapDown_ || !down_) return;
  sentTapDown_ = true;
  const TapDownDetails d = downDetails(*down_);
  switch (down_->buttons) {
    case kPrimaryButton:
      if (onTapDown) onTapDown(d);
      break;
    case kSecondaryButton:
      if (onSecondaryTapDown) onSecondaryTapDown(d);
      break;
    case kMiddleButton:
      if (onTertiaryTapDown) onTertiaryTapDown(d);
      break;
  }
}

void TapGestureRecognizer::checkUp() {
  if (!wonArena_ || !up_ || !down_) return;
  const int buttons = down_->buttons;
  const TapUpDetails u = upDetails(*up_);
  reset();
  switch (buttons) {
    case kPrimaryButton:
      if (onTapUp) onTapUp(u);
      if (onTap) onTap();
      break;
    case kSecondaryButton:
      if (onSecondaryTapUp) onSecondaryTapUp(u);
      if (onSecondaryTap) onSecondaryTap();
      break;
    case kMiddleButton:
      if (onTertiaryTapUp) onTertiaryTapUp(u);
      break;
  }
}

void TapGestureRecognizer::checkCancel() {
  if (!down_) return;
  const int buttons = down_->buttons;
  sentTapDown_ = false;
  switch (buttons) {
    case kPrimaryButton:
      if (onTapCancel) onTapCancel();
      break;
    case kSecondaryButton:
      if (onSecondaryTapCancel) onSecondaryTapCancel();
      break;
    case kMiddleButton:
      if (onTertiaryTapCancel) onTertiaryTapCancel();
      break;
  }
}

void TapGestureRecognizer::reset() {
  sentTapDown_ = false;
  wonArena_ = false;
  up_.reset();
  down_.reset();
}

// --- double tap ---

struct DoubleTapGestureRecognizer::Tracker {
  PointerEvent down;
  GestureArenaEntry entry;
  std::optional<Matrix4> transform;
  bool routed = false;
};

DoubleTapGestureRecognizer::DoubleTapGestureRecognizer() = default;

DoubleTapGestureRecognizer::~DoubleTapGestureRecognizer() {
  timer_.cancel();
  if (!binding_) return;
  for (auto& [p, t] : trackers_) binding_->pointerRouter().removeRoute(p, this);
  if (firstTap_) binding_->gestureArena().release(firstTap_->down.pointer);
}

bool DoubleTapGestureRecognizer::isPointerAllowed(const PointerEvent& event) const {
  if (!firstTap_) {
    if (event.buttons != kPrimaryButton) return false;
    if (!onDoubleTap && !onDoubleTapDown && !onDoubleTapCancel) return false;
  }
  return GestureRecognizer::isPointerAllowed(event);
}

void DoubleTapGestureRecognizer::addAllowedPointer(const PointerEvent& event) {
  if (firstTap_) {
    const bool near = (event.position - firstTap_->down.position).distance() <= kDoubleTapSlop;
    if (!near) return;  // too far to pair: leave it to others
    const bool sameButton = event.buttons == firstTap_->down.buttons;
    const bool minTime = event.timeStamp - firstTap_->down.timeStamp >= kDoubleTapMinTime;
    if (!sameButton || !minTime) {
      reset();
      trackTap(event);
      return;
    }
    if (onDoubleTapDown) onDoubleTapDown({{event.position, event.localPosition}, event.deviceKind, event.buttons, event.timeStamp});
  }
  trackTap(event);
}

void DoubleTapGestureRecognizer::trackTap(const PointerEvent& event) {
  timer_.cancel();
  auto tracker = std::make_unique<Tracker>();
  tracker->down = event;
  tracker->transform = event.transform;
  tracker->entry = binding_->gestureArena().add(event.pointer, this);
  tracker->routed = true;
  const int pointer = event.pointer;
  const auto transform = event.transform;
  trackers_[pointer] = std::move(tracker);
  binding_->pointerRouter().addRoute(pointer, this,
                                     [this, transform](const PointerEvent& e) { handleEvent(e.transformed(transform)); });
}

void DoubleTapGestureRecognizer::handleEvent(const PointerEvent& event) {
  auto it = trackers_.find(event.pointer);
  if (it == trackers_.end()) return;
  if (event.isUp()) {
    if (!firstTap_)
      registerFirstTap(event.pointer);
    else
      registerSecondTap(event.pointer);
  } else if (event.isMove()) {
    if ((event.position - it->second->down.position).distance() > kTouchSlop) rejectTracker(event.pointer);
  } else if (event.isCancel()) {
    rejectTracker(event.pointer);
  }
}

void DoubleTapGestureRecognizer::rejectGesture(int pointer) {
  if (trackers_.count(pointer)) {
    rejectTracker(pointer);
  } else if (firstTap_ && firstTap_->down.pointer == pointer) {
    reset();
  }
}

void DoubleTapGestureRecognizer::freeze(Tracker& tracker) {
  if (!tracker.routed) return;
  tracker.routed = false;
  binding_->pointerRouter().removeRoute(tracker.down.pointer, this);
}

void DoubleTapGestureRecognizer::rejectTracker(int pointer) {
  auto it = trackers_.find(pointer);
  if (it == trackers_.end()) return;
  std::unique_ptr<Tracker> tracker = std::move(it->second);
  trackers_.erase(it);
  freeze(*tracker);
  tracker->entry.resolve(GestureDisposition::rejected);
  if (firstTap_) {
    if (onDoubleTapCancel) onDoubleTapCancel();
    if (trackers_.empty()) reset();
  }
}

void DoubleTapGestureRecognizer::registerFirstTap(int pointer) {
  auto it = trackers_.find(pointer);
  std::unique_ptr<Tracker> tracker = std::move(it->second);
  trackers_.erase(it);
  timer_ = binding_->clock().callAfter(kDoubleTapTimeout, [this] {
    timer_.release();
    reset();
  });
  binding_->gestureArena().hold(pointer);
  freeze(*tracker);
  clearTrackers();
  firstTap_ = std::move(tracker);
}

void DoubleTapGestureRecognizer::registerSecondTap(int pointer) {
  auto it = trackers_.find(pointer);
  std::unique_ptr<Tracker> tracker = std::move(it->second);
  trackers_.erase(it);
  freeze(*tracker);
  std::unique_ptr<Tracker> first = std::move(firstTap_);
  timer_.cancel();
  first->entry.resolve(GestureDisposition::accepted);
  tracker->entry.resolve(GestureDisposition::accepted);
  binding_->gestureArena().release(first->down.pointer);
  clearTrackers();
  if (onDoubleTap) onDoubleTap();
}

void DoubleTapGestureRecognizer::reset() {
  timer_.cancel();
  if (firstTap_) {
    std::unique_ptr<Tracker> first = std::move(firstTap_);
    if (!trackers_.empty() && onDoubleTapCancel) onDoubleTapCancel();
    first->entry.resolve(GestureDisposition::rejected);
    binding_->gestureArena().release(first->down.pointer);
  }
  clearTrackers();
}

void DoubleTapGestureRecognizer::clearTrackers() {
  std::vector<int> pointers;
  for (auto& [p, t] : trackers_) pointers.push_back(p);
  for (int p : pointers) {
    auto it = trackers_.find(p);
    if (it == trackers_.end()) continue;
    std::unique_ptr<Tracker> tracker = std::move(it->second);
    trackers_.erase(it);
    freeze(*tracker);
    tracker->entry.resolve(GestureDisposition::rejected);
  }
}

}  // namespace tarvik::engine
