#include "engine/animation/animation.hpp"

namespace tarvik::engine {

ProxyAnimation::ProxyAnimation(AnimationRef<double> parent, double stoppedValue) : stopped_(stoppedValue) {
  setParent(std::move(parent));
}

void ProxyAnimation::setParent(AnimationRef<double> parent) {
  if (parent == parent_) return;
  const double oldValue = value();
  const AnimationStatus oldStatus = status();
  if (parent_) stopped_ = parent_->value();
  parentValue_.cancel();
  parentStatus_.cancel();
  parent_ = std::move(parent);
  if (parent_) {
    parentValue_ = parent_->addListener([this] { listeners_.notify(0); });
    parentStatus_ = parent_->addStatusListener([this](AnimationStatus s) { statusListeners_.notify(s); });
  }
  if (value() != oldValue) listeners_.notify(0);
  if (status() != oldStatus) statusListeners_.notify(status());
}

platform::Subscription ProxyAnimation::addListener(std::function<void()> l) {
  return listeners_.add([l = std::move(l)](int) { l(); });
}

platform::Subscription ProxyAnimation::addStatusListener(std::function<void(AnimationStatus)> l) {
  return statusListeners_.add(std::move(l));
}

CurvedAnimation::CurvedAnimation(AnimationRef<double> parent, CurveRef curve, CurveRef reverseCurve)
    : parent_(std::move(parent)), curve_(std::move(curve)), reverseCurve_(std::move(reverseCurve)) {
  track(parent_->status());
  statusSubscription_ = parent_->addStatusListener([this](AnimationStatus s) { track(s); });
}

CurvedAnimation::~CurvedAnimation() = default;

void CurvedAnimation::track(AnimationStatus status) {
  switch (status) {
    case AnimationStatus::dismissed:
    case AnimationStatus::completed:
      direction_.reset();
      break;
    case AnimationStatus::forward:
    case AnimationStatus::reverse:
      if (!direction_) direction_ = status;
      break;
  }
}

double CurvedAnimation::value() const {
  const double t = parent_->value();
  const bool backwards = direction_ ? *direction_ == AnimationStatus::reverse : parent_->status() == AnimationStatus::reverse;
  const CurveRef& active = backwards && reverseCurve_ ? reverseCurve_ : curve_;
  if (!active || t == 0.0 || t == 1.0) return t;
  return active->transform(t);
}

}  // namespace tarvik::engine
