#include "engine/animation/simulation.hpp"

#include "platform/base/errors.hpp"

#include <cmath>

namespace tarvik::engine {

SpringDescription SpringDescription::withDampingRatio(double mass, double stiffness, double ratio) {
  return {mass, stiffness, ratio * 2.0 * std::sqrt(mass * stiffness)};
}

namespace {

/// Displacement e(t) from the rest point of x'' + c x' + k x = 0 with e(0) = e0 and
/// e'(0) = v0, and its derivative.
struct Damped {
  double k, c, e0, v0;
  void at(double t, double& e, double& v) const {
    const double gamma = c / 2.0;
    const double disc = gamma * gamma - k;
    if (disc > 1e-12) {
      const double root = std::sqrt(disc);
      const double r1 = -gamma + root, r2 = -gamma - root;
      const double b = (v0 - r2 * e0) / (r1 - r2);
      const double a = e0 - b;
      const double x1 = std::exp(r1 * t), x2 = std::exp(r2 * t);
      e = b * x1 + a * x2;
      v = r1 * b * x1 + r2 * a * x2;
    } else if (disc < -1e-12) {
      const double w = std::sqrt(-disc);
      const double b = (v0 + gamma * e0) / w;
      const double decay = std::exp(-gamma * t);
      const double g = e0 * std::cos(w * t) + b * std::sin(w * t);
      e = decay * g;
      v = decay * (w * (b * std::cos(w * t) - e0 * std::sin(w * t)) - gamma * g);
    } else {
      const double p = v0 + gamma * e0;
      const double q = e0 + p * t;
      const double decay = std::exp(-gamma * t);
      e = decay * q;
      v = decay * (p - gamma * q);
    }
  }
};

void checkSpring(const SpringDescription& s) {
  if (!(s.mass > 0) || !(s.stiffness > 0) || !(s.damping >= 0)) {
    throw platform::ArgumentError("spring", "mass and stiffness must be positive and damping not negative");
  }
}

}  // namespace

struct SpringSimulation::Solution : Damped {};

SpringSimulation::SpringSimulation(SpringDescription spring, double start, double end, double velocity,
                                   Tolerance tolerance)
    : Simulation(tolerance), end_(end) {
  checkSpring(spring);
  solution_ = std::make_shared<const Solution>(
      Solution{{spring.stiffness / spring.mass, spring.damping / spring.mass, start - end, velocity}});
}

double SpringSimulation::x(double time) const {
  double e, v;
  solution_->at(time, e, v);
  return end_ + e;
}

double SpringSimulation::dx(double time) const {
  double e, v;
  solution_->at(time, e, v);
  return v;
}

bool SpringSimulation::isDone(double time) const {
  double e, v;
  solution_->at(time, e, v);
  return std::abs(e) <= tolerance().distance && std::abs(v) <= tolerance().velocity;
}

void Spring::snapTo(double value) {
  value_ = value;
  velocity_ = 0;
}

bool Spring::atRest(Tolerance tolerance) const {
  return std::abs(value_ - target_) <= tolerance.distance && std::abs(velocity_) <= tolerance.velocity;
}

void Spring::advance(double seconds, double maxStep) {
  lastSubSteps_ = 0;
  if (!std::isfinite(seconds) || seconds <= 0) return;
  if (seconds > maxStep) {
    snapTo(target_);
    return;
  }
  const int n = int(std::ceil(seconds / kMaxSubStep - 1e-9));
  const double h = seconds / n;
  for (int i = 0; i < n; ++i) step(h);
  lastSubSteps_ = n;
}

void Spring::step(double h) {
  checkSpring(description_);
  const Damped d{description_.stiffness / description_.mass, description_.damping / description_.mass,
                 value_ - target_, velocity_};
  double e, v;
  d.at(h, e, v);
  value_ = target_ + e;
  velocity_ = v;
}

}  // namespace tarvik::engine
