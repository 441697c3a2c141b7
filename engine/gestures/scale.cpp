#include "engine/gestures/scale.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvik::engine {

void ScaleGestureRecognizer::addAllowedPointer(const PointerEvent& event) {
  startTrackingPointer(event.pointer, event.transform);
  transform_ = event.transform;
  global_[event.pointer] = event.position;
  local_[event.pointer] = event.localPosition;
  order_[event.pointer] = nextOrder_++;
  if (state_ == State::ready) {
    state_ = State::possible;
    velocity_ = VelocityTracker();
  }
  reconfigure();
}

void ScaleGestureRecognizer::addAllowedPointerPanZoom(const PointerEvent& event) {
  startTrackingPointer(event.pointer, event.transform);
  transform_ = event.transform;
  panZoom_ = true;
  panZoomStart_ = event.position;
  panZoomScale_ = 1;
  panZoomRotation_ = 0;
  panZoomPan_ = {};
  if (state_ == State::ready) state_ = State::possible;
  reconfigure();
}

void ScaleGestureRecognizer::update() {
  Offset sum{};
  Offset localSum{};
  const int count = int(global_.size());
  for (auto& [p, g] : global_) sum += g;
  for (auto& [p, l] : local_) localSum += l;
  if (panZoom_) {
    focal_ = panZoomStart_ + panZoomPan_;
    localFocal_ = transform_ ? transform_->transformPoint(focal_) : focal_;
    return;
  }
  if (count == 0) return;
  focal_ = sum / count;
  localFocal_ = localSum / count;
  double span = 0;
  for (auto& [p, g] : global_) span += (g - focal_).distance();
  currentSpan_ = count > 0 ? span / count : 0;
  hasAngle_ = false;
  if (count >= 2) {
    std::vector<std::pair<int, int>> ordered;
    for (auto& [p, o] : order_) ordered.push_back({o, p});
    std::sort(ordered.begin(), ordered.end());
    const Offset a = global_[ordered[0].second];
    const Offset b = global_[ordered[1].second];
    currentAngle_ = std::atan2(b.dy - a.dy, b.dx - a.dx);
    hasAngle_ = true;
  }
}

void ScaleGestureRecognizer::reconfigure() {
  update();
  initialFocal_ = focal_;
  lastFocal_ = focal_;
  initialSpan_ = currentSpan_;
  initialAngle_ = currentAngle_;
  if (state_ == State::started) {
    if (onEnd) onEnd({velocity_.getVelocity(), int(global_.size())});
    state_ = State::accepted;
  }
}

void ScaleGestureRecognizer::handleEvent(const PointerEvent& event) {
  bool changed = false;
  if (event.isMove()) {
    global_[event.pointer] = event.position;
    local_[event.pointer] = event.localPosition;
    velocity_.addPosition(event.timeStamp, event.position);
    changed = true;
  } else if (event.kind == PointerEventKind::panZoomUpdate) {
    panZoomPan_ = event.pan;
    panZoomScale_ = event.scale;
    panZoomRotation_ = event.rotation;
    velocity_.addPosition(event.timeStamp, panZoomStart_ + event.pan);
    changed = true;
  } else if (event.isUp() || event.isCancel() || event.kind == PointerEventKind::panZoomEnd) {
    global_.erase(event.pointer);
    local_.erase(event.pointer);
    order_.erase(event.pointer);
    if (event.kind == PointerEventKind::panZoomEnd) panZoom_ = false;
    reconfigure();
  }
  if (changed) {
    update();
    advance();
  }
  stopTrackingIfPointerNoLongerDown(event);
}

void ScaleGestureRecognizer::advance() {
  const double scale = panZoom_ ? panZoomScale_ : (initialSpan_ > 0 ? currentSpan_ / initialSpan_ : 1.0);
  if (state_ == State::possible) {
    const double spanDelta = std::abs(currentSpan_ - initialSpan_);
    const double focalDelta = (focal_ - initialFocal_).distance();
    const bool scaled = panZoom_ ? std::abs(panZoomScale_ - 1) > 0.05 || std::abs(panZoomRotation_) > 0.05
                                 : spanDelta > kScaleSlop;
    if (scaled || focalDelta > panSlopFor(PointerDeviceKind::touch)) {
      thresholdPassed_ = true;
      if (won_)
        state_ = State::accepted;
      else
        resolve(GestureDisposition::accepted);
    }
  }
  if (state_ == State::accepted) {
    state_ = State::started;
    lastFocal_ = focal_;
    if (onStart) onStart({{focal_, localFocal_}, int(global_.size())});
  } else if (state_ == State::started) {
    const double rotation = panZoom_ ? panZoomRotation_ : (hasAngle_ ? currentAngle_ - initialAngle_ : 0.0);
    const Offset delta = focal_ - lastFocal_;
    lastFocal_ = focal_;
    if (onUpdate) onUpdate({{focal_, localFocal_}, delta, scale, rotation, int(global_.size())});
  }
}

void ScaleGestureRecognizer::acceptGesture(int pointer) {
  (void)pointer;
  // Winning alone does not start a scale: the fingers must first move or spread.
  won_ = true;
  if (state_ == State::possible && thresholdPassed_) {
    state_ = State::accepted;
    advance();
  }
}

void ScaleGestureRecognizer::rejectGesture(int pointer) {
  global_.erase(pointer);
  local_.erase(pointer);
  order_.erase(pointer);
  stopTrackingPointer(pointer);
}

void ScaleGestureRecognizer::didStopTrackingLastPointer(int pointer) {
  (void)pointer;
  if (state_ == State::possible) {
    resolve(GestureDisposition::rejected);
  } else if (state_ == State::started) {
    if (onEnd) onEnd({velocity_.getVelocity(), 0});
  }
  state_ = State::ready;
  panZoom_ = false;
  won_ = false;
  thresholdPassed_ = false;
}

}  // namespace tarvik::engine
