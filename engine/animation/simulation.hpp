#pragma once

#include <memory>

namespace tarvik::engine {

/// How close to its end a simulation must be to count as done.
struct Tolerance {
  double distance = 1e-3;
  double velocity = 1e-3;
  bool operator==(const Tolerance&) const = default;
};

/// A motion over time (seconds) that an animation controller can follow.
class Simulation {
 public:
  explicit Simulation(Tolerance tolerance = {}) : tolerance_(tolerance) {}
  virtual ~Simulation() = default;
  virtual double x(double time) const = 0;
  virtual double dx(double time) const = 0;
  virtual bool isDone(double time) const = 0;
  const Tolerance& tolerance() const { return tolerance_; }

 private:
  Tolerance tolerance_;
};

/// A damped spring: mass, stiffness and damping (all positive).
struct SpringDescription {
  double mass = 1;
  double stiffness = 100;
  double damping = 20;

  /// The spring whose damping is `ratio` times the critical damping (1: no overshoot,
  /// below 1: oscillates).
  static SpringDescription withDampingRatio(double mass, double stiffness, double ratio);
  bool operator==(const SpringDescription&) const = default;
};

/// A spring moving from `start` to `end` with an initial velocity, in closed form.
class SpringSimulation final : public Simulation {
 public:
  SpringSimulation(SpringDescription spring, double start, double end, double velocity, Tolerance tolerance = {});
  double x(double time) const override;
  double dx(double time) const override;
  bool isDone(double time) const override;

 private:
  struct Solution;
  double end_;
  std::shared_ptr<const Solution> solution_;
};

/// A spring state (value and velocity) that follows a target which may move while it
/// runs. `advance` steps it in closed form over sub-steps of at most 1/120 s, so the
/// motion does not depend on the frame rate; a step longer than `maxStep` (a stalled
/// frame) snaps to the target instead.
class Spring {
 public:
  static constexpr double kMaxSubStep = 1.0 / 120.0;

  explicit Spring(SpringDescription description, double value = 0, double target = 0)
      : description_(description), value_(value), target_(target) {}

  double value() const { return value_; }
  double velocity() const { return velocity_; }
  double target() const { return target_; }
  void setTarget(double target) { target_ = target; }
  /// Jumps to `value` at rest.
  void snapTo(double value);
  /// Moves the spring forward by `seconds`; nothing for zero, negative or non-finite
  /// steps.
  void advance(double seconds, double maxStep = 0.5);
  /// Within `tolerance` of the target and nearly still.
  bool atRest(Tolerance tolerance = {}) const;
  /// How many sub-steps the last `advance` took (0 when it snapped or did nothing).
  int lastSubSteps() const { return lastSubSteps_; }

 private:
  void step(double h);
  SpringDescription description_;
  double value_;
  double velocity_ = 0;
  double target_;
  int lastSubSteps_ = 0;
};

}  // namespace tarvik::engine
