#include "app/design/core/motion/core_glass_navigation_motion.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik {

namespace {

struct SpringParameters {
  double stiffness;
  double damping;
};

constexpr SpringParameters kHeldPosition{1800, 85};
constexpr SpringParameters kReleasedPosition{520, 36};
constexpr SpringParameters kEnergy{420, 27};
constexpr SpringParameters kActivation{520, 38};
constexpr SpringParameters kActiveSwell{320, 24};
constexpr SpringParameters kRestingSwell{320, 17};
constexpr double kSwell = 0.03;
constexpr double kSubStep = 1.0 / 120;
constexpr double kStalledFrame = 0.5;

bool atRest(const CoreGlassSpring& spring, double target) {
  return std::abs(spring.value - target) < 0.0005 && std::abs(spring.velocity) < 0.005;
}

/// Advances `spring` by `h` seconds towards `target` with the closed-form solution of the
/// damped oscillator.
void step(CoreGlassSpring& spring, double target, SpringParameters p, double h) {
  if (atRest(spring, target)) {
    spring = {target, 0};
    return;
  }
  const double e = spring.value - target;
  const double v = spring.velocity;
  const double gamma = p.damping / 2;
  const double disc = gamma * gamma - p.stiffness;
  if (disc > 0) {
    const double root = std::sqrt(disc);
    const double r1 = -gamma + root;
    const double r2 = -gamma - root;
    const double b = (v - r2 * e) / (r1 - r2);
    const double a = e - b;
    const double e1 = std::exp(r1 * h);
    const double e2 = std::exp(r2 * h);
    spring = {target + b * e1 + a * e2, r1 * b * e1 + r2 * a * e2};
  } else if (disc == 0) {
    const double q0 = v + gamma * e;
    const double q = e + q0 * h;
    const double decay = std::exp(-gamma * h);
    spring = {target + decay * q, decay * (q0 - gamma * q)};
  } else {
    const double omega = std::sqrt(-disc);
    const double b = (v + gamma * e) / omega;
    const double c = std::cos(omega * h);
    const double s = std::sin(omega * h);
    const double g = e * c + b * s;
    const double decay = std::exp(-gamma * h);
    spring = {target + decay * g, decay * (omega * (b * c - e * s) - gamma * g)};
  }
}

}  // namespace

CoreGlassNavigationMotion::CoreGlassNavigationMotion(double initialPosition)
    : position_{initialPosition, 0}, target_(initialPosition) {}

void CoreGlassNavigationMotion::moveTo(double x, bool held) {
  target_ = x;
  held_ = held;
  if (reducedMotion_) snap();
}

void CoreGlassNavigationMotion::configure(bool reducedMotion, double itemExtent) {
  itemExtent_ = itemExtent;
  if (reducedMotion != reducedMotion_) {
    reducedMotion_ = reducedMotion;
    if (reducedMotion_) snap();
  }
}

int CoreGlassNavigationMotion::subStepCount(double dt) {
  // The small allowance keeps a whole number of sub-steps from rounding up to one more.
  return std::max(1, static_cast<int>(std::ceil(dt / kSubStep - 1e-9)));
}

void CoreGlassNavigationMotion::advance(double dt) {
  if (reducedMotion_ || !std::isfinite(dt) || dt <= 0) return;
  if (dt > kStalledFrame) {
    position_ = {target_, 0};
    activation_ = {held_ ? 1.0 : 0.0, 0};
    energy_ = {0, 0};
    swell_ = {held_ ? kSwell : 0.0, 0};
    lastSpeed_ = 0;
    return;
  }
  const int n = subStepCount(dt);
  const double h = dt / n;
  for (int i = 0; i < n; ++i) {
    step(position_, target_, held_ ? kHeldPosition : kReleasedPosition, h);
    const double speed = std::abs(position_.velocity * itemExtent_);
    double acceleration = (speed - lastSpeed_) / h;
    if (acceleration <= 0) acceleration = 0;  // NaN stays
    lastSpeed_ = speed;
    step(energy_, 0.78 * speed / (speed + 650) + 0.22 * acceleration / (acceleration + 10000),
         kEnergy, h);
    const bool active = held_ || !atRest(position_, target_);
    step(activation_, active ? 1.0 : 0.0, kActivation, h);
    if (active) {
      step(swell_, kSwell, kActiveSwell, h);
    } else {
      step(swell_, 0, kRestingSwell, h);
    }
  }
  const double activationRest = held_ ? 1.0 : 0.0;
  const double swellRest = held_ ? kSwell : 0.0;
  if (atRest(position_, target_) && atRest(energy_, 0) && atRest(activation_, activationRest) &&
      atRest(swell_, swellRest)) {
    position_ = {target_, 0};
    energy_ = {0, 0};
    activation_ = {activationRest, 0};
    swell_ = {swellRest, 0};
  }
}

bool CoreGlassNavigationMotion::isSettled() const {
  const bool lifted = held_ && !reducedMotion_;
  return atRest(position_, target_) && atRest(energy_, 0) &&
         atRest(activation_, lifted ? 1.0 : 0.0) && atRest(swell_, lifted ? kSwell : 0.0);
}

double CoreGlassNavigationMotion::activation() const {
  return std::clamp(activation_.value, 0.0, 1.0);
}

double CoreGlassNavigationMotion::energy() const { return std::clamp(energy_.value, -0.12, 1.0); }

double CoreGlassNavigationMotion::direction() const {
  return std::clamp(position_.velocity * itemExtent_ / 900, -1.0, 1.0);
}

double CoreGlassNavigationMotion::barSwellOrigin(double progress) {
  return 0.5 + 0.75 * (0.5 - std::clamp(progress, 0.0, 1.0));
}

void CoreGlassNavigationMotion::snap() {
  position_ = {target_, 0};
  activation_ = {0, 0};
  energy_ = {0, 0};
  swell_ = {0, 0};
  lastSpeed_ = 0;
}

}  // namespace tarvik
