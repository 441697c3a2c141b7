#include "engine/animation/animation_controller.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "platform/base/errors.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik::engine {

namespace {

double seconds(platform::Duration d) { return std::chrono::duration<double>(d).count(); }

// A NaN would pass the clamp to the bounds and leave a run that never ends.
double checked(double v, const char* name) {
  if (std::isnan(v)) throw platform::ArgumentError(name, "is not a number");
  return v;
}

class InterpolationSimulation final : public Simulation {
 public:
  InterpolationSimulation(double begin, double end, double duration, CurveRef curve)
      : begin_(begin), end_(end), duration_(duration), curve_(std::move(curve)) {}
  double x(double t) const override {
    const double p = std::clamp(t / duration_, 0.0, 1.0);
    if (p == 0.0) return begin_;
    if (p == 1.0) return end_;
    return begin_ + (end_ - begin_) * curve_->transform(p);
  }
  double dx(double t) const override {
    const double eps = 1e-3;
    return (x(t + eps) - x(t - eps)) / (2 * eps);
  }
  bool isDone(double t) const override { return t >= duration_; }

 private:
  double begin_, end_, duration_;
  CurveRef curve_;
};

class RepeatingSimulation final : public Simulation {
 public:
  RepeatingSimulation(double initial, double min, double max, bool reverse, double period)
      : min_(min), max_(max), reverse_(reverse), period_(period),
        offset_(max > min ? (initial - min) / (max - min) * period : 0) {}
  double x(double t) const override {
    const double total = t + offset_;
    const double pass = std::fmod(total, period_) / period_;
    const bool backwards = reverse_ && int(std::floor(total / period_)) % 2 == 1;
    return backwards ? max_ - (max_ - min_) * pass : min_ + (max_ - min_) * pass;
  }
  double dx(double) const override { return (max_ - min_) / period_; }
  bool isDone(double) const override { return false; }

 private:
  double min_, max_;
  bool reverse_;
  double period_, offset_;
};

}  // namespace

AnimationController::AnimationController(TickerProvider& vsync, Options o)
    : duration_(o.duration),
      reverseDuration_(o.reverseDuration),
      lowerBound_(o.lowerBound),
      upperBound_(o.upperBound),
      behavior_(o.animationBehavior) {
  if (!(lowerBound_ <= upperBound_)) throw platform::ArgumentError("lowerBound", "must not exceed upperBound");
  ticker_ = vsync.createTicker([this](platform::Duration elapsed) { tick(elapsed); });
  value_ = clamp(checked(o.value, "value"));
  status_ = value_ == upperBound_ && upperBound_ != lowerBound_ ? AnimationStatus::completed : AnimationStatus::dismissed;
  lastReportedStatus_ = status_;
}

AnimationController::~AnimationController() = default;

platform::Subscription AnimationController::addListener(std::function<void()> listener) {
  return listeners_.add([l = std::move(listener)](int) { l(); });
}

platform::Subscription AnimationController::addStatusListener(std::function<void(AnimationStatus)> listener) {
  return statusListeners_.add(std::move(listener));
}

double AnimationController::clamp(double v) const { return std::clamp(v, lowerBound_, upperBound_); }

bool AnimationController::reduced() const {
  return behavior_ == AnimationBehavior::normal && ReducedMotion::enabled();
}

double AnimationController::velocity() const {
  if (!isRunning() || !simulation_) return 0;
  return simulation_->dx(lastElapsedSeconds_);
}

void AnimationController::setValue(double value) {
  checked(value, "value");
  stop();
  value_ = clamp(value);
  if (value_ == lowerBound_) {
    status_ = AnimationStatus::dismissed;
  } else if (value_ == upperBound_) {
    status_ = AnimationStatus::completed;
  } else {
    status_ = forwardDirection_ ? AnimationStatus::forward : AnimationStatus::reverse;
  }
  listeners_.notify(0);
  checkStatusChanged();
}

void AnimationController::forward(std::optional<double> from) {
  forwardDirection_ = true;
  if (from) setValue(*from);
  animateToInternal(upperBound_, std::nullopt, Curves::linear);
}

void AnimationController::reverse(std::optional<double> from) {
  forwardDirection_ = false;
  if (from) setValue(*from);
  animateToInternal(lowerBound_, std::nullopt, Curves::linear);
}

void AnimationController::animateTo(double target, std::optional<platform::Duration> duration, CurveRef curve) {
  forwardDirection_ = true;
  animateToInternal(target, duration, std::move(curve));
}

void AnimationController::animateBack(double target, std::optional<platform::Duration> duration, CurveRef curve) {
  forwardDirection_ = false;
  animateToInternal(target, duration, std::move(curve));
}

void AnimationController::animateToInternal(double target, std::optional<platform::Duration> duration,
                                            CurveRef curve) {
  if (disposed_) throw platform::StateError("ANIMATION_CONTROLLER_DISPOSED", "run after dispose()");
  target = clamp(checked(target, "target"));
  double simulationSeconds;
  if (duration) {
    simulationSeconds = seconds(*duration);
  } else {
    const double range = upperBound_ - lowerBound_;
    const double remaining = range > 0 ? std::abs(target - value_) / range : 1.0;
    const platform::Duration directional =
        !forwardDirection_ && reverseDuration_ ? *reverseDuration_ : duration_;
    simulationSeconds = seconds(directional) * remaining;
  }
  if (target == value_ || reduced()) simulationSeconds = 0;
  stop();
  if (simulationSeconds <= 0) {
    if (value_ != target) {
      value_ = target;
      listeners_.notify(0);
    }
    status_ = forwardDirection_ ? AnimationStatus::completed : AnimationStatus::dismissed;
    checkStatusChanged();
    return;
  }
  startSimulation(std::make_unique<InterpolationSimulation>(value_, target, simulationSeconds, std::move(curve)));
}

void AnimationController::repeat(std::optional<double> min, std::optional<double> max, bool reverse,
                                 std::optional<platform::Duration> period) {
  const double lo = min.value_or(lowerBound_), hi = max.value_or(upperBound_);
  if (!(lo <= hi) || lo < lowerBound_ || hi > upperBound_) throw platform::ArgumentError("min", "outside the bounds");
  const double p = seconds(period.value_or(duration_));
  stop();
  if (reduced() || p <= 0) return;
  forwardDirection_ = true;
  startSimulation(std::make_unique<RepeatingSimulation>(value_, lo, hi, reverse, p));
}

void AnimationController::animateWith(std::unique_ptr<Simulation> simulation) {
  stop();
  forwardDirection_ = true;
  startSimulation(std::move(simulation));
}

void AnimationController::fling(double velocity, SpringDescription spring) {
  checked(velocity, "velocity");
  forwardDirection_ = velocity >= 0;
  const double target = forwardDirection_ ? upperBound_ + 1e-3 : lowerBound_ - 1e-3;
  stop();
  if (reduced()) {
    animateToInternal(forwardDirection_ ? upperBound_ : lowerBound_, platform::Duration::zero(), Curves::linear);
    return;
  }
  startSimulation(std::make_unique<SpringSimulation>(spring, value_, target, velocity, Tolerance{1e-3, 1e-2}));
}

void AnimationController::startSimulation(std::unique_ptr<Simulation> simulation) {
  if (disposed_) throw platform::StateError("ANIMATION_CONTROLLER_DISPOSED", "run after dispose()");
  simulation_ = std::move(simulation);
  lastElapsedSeconds_ = 0;
  value_ = clamp(simulation_->x(0));
  ticker_->start();
  status_ = forwardDirection_ ? AnimationStatus::forward : AnimationStatus::reverse;
  checkStatusChanged();
}

void AnimationController::stop() {
  if (ticker_) ticker_->stop();
  simulation_.reset();
}

void AnimationController::tick(platform::Duration elapsed) {
  if (!simulation_) return;
  lastElapsedSeconds_ = seconds(elapsed);
  value_ = clamp(simulation_->x(lastElapsedSeconds_));
  if (simulation_->isDone(lastElapsedSeconds_)) {
    status_ = forwardDirection_ ? AnimationStatus::completed : AnimationStatus::dismissed;
    stop();
  }
  listeners_.notify(0);
  checkStatusChanged();
}

void AnimationController::checkStatusChanged() {
  if (status_ == lastReportedStatus_) return;
  lastReportedStatus_ = status_;
  statusListeners_.notify(status_);
}

void AnimationController::dispose() {
  stop();
  ticker_.reset();
  listeners_.clear();
  statusListeners_.clear();
  disposed_ = true;
}

}  // namespace tarvik::engine
