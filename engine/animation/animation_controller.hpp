#pragma once

#include "engine/animation/animation.hpp"
#include "engine/animation/simulation.hpp"
#include "engine/scheduler/ticker.hpp"
#include "platform/async/clock.hpp"

#include <memory>
#include <optional>

namespace tarvik::engine {

/// Whether a controller follows the reduced-motion switch.
enum class AnimationBehavior {
  /// Under reduced motion, every run takes no time: the value jumps to its target.
  normal,
  /// Runs with its durations whatever the switch says (for motion that carries meaning,
  /// such as a progress indicator).
  preserve,
};

/// Drives a value between two bounds over time, one tick per frame: forward, reverse,
/// to a target, repeating, or following a simulation (a spring). Value listeners hear
/// every change; status listeners hear dismissed / forward / reverse / completed.
/// Hold controllers by `std::shared_ptr` (curved animations and tweens keep a reference)
/// and `dispose` them with their owner.
class AnimationController final : public Animation<double> {
 public:
  struct Options {
    double value = 0;
    platform::Duration duration{};
    std::optional<platform::Duration> reverseDuration{};
    double lowerBound = 0;
    double upperBound = 1;
    AnimationBehavior animationBehavior = AnimationBehavior::normal;
  };

  AnimationController(TickerProvider& vsync, Options options);
  explicit AnimationController(TickerProvider& vsync) : AnimationController(vsync, Options{}) {}
  ~AnimationController() override;
  AnimationController(const AnimationController&) = delete;
  AnimationController& operator=(const AnimationController&) = delete;

  double value() const override { return value_; }
  AnimationStatus status() const override { return status_; }
  [[nodiscard]] platform::Subscription addListener(std::function<void()> listener) override;
  [[nodiscard]] platform::Subscription addStatusListener(std::function<void(AnimationStatus)> listener) override;

  /// Stops any run and sets the value (clamped to the bounds).
  void setValue(double value);
  void reset() { setValue(lowerBound_); }
  platform::Duration duration() const { return duration_; }
  void setDuration(platform::Duration d) { duration_ = d; }
  std::optional<platform::Duration> reverseDuration() const { return reverseDuration_; }
  void setReverseDuration(std::optional<platform::Duration> d) { reverseDuration_ = d; }
  double lowerBound() const { return lowerBound_; }
  double upperBound() const { return upperBound_; }
  /// Units per second of the current run (0 when stopped).
  double velocity() const;
  bool isRunning() const { return ticker_ && ticker_->isActive(); }

  /// Runs to the upper bound (from `from` when given) over the part of `duration` that
  /// is left.
  void forward(std::optional<double> from = std::nullopt);
  /// Runs to the lower bound over the part of `reverseDuration` (or `duration`) left.
  void reverse(std::optional<double> from = std::nullopt);
  /// Runs to `target`, over `duration` or the part of the controller's duration the
  /// distance takes.
  void animateTo(double target, std::optional<platform::Duration> duration = std::nullopt,
                 CurveRef curve = Curves::linear);
  void animateBack(double target, std::optional<platform::Duration> duration = std::nullopt,
                   CurveRef curve = Curves::linear);
  /// Runs from `min` to `max` over and over (back and forth with `reverse`), each pass
  /// taking `period` (the duration by default), until stopped. Under reduced motion it
  /// does not move.
  void repeat(std::optional<double> min = std::nullopt, std::optional<double> max = std::nullopt,
              bool reverse = false, std::optional<platform::Duration> period = std::nullopt);
  /// Follows `simulation` until it is done.
  void animateWith(std::unique_ptr<Simulation> simulation);
  /// Springs to the upper bound (positive velocity) or the lower bound (negative).
  void fling(double velocity = 1.0, SpringDescription spring = SpringDescription::withDampingRatio(1, 500, 1));
  /// Stops where it is; the status stays as it was.
  void stop();
  /// Stops and drops every listener; the controller cannot run afterwards.
  void dispose();

 private:
  void tick(platform::Duration elapsed);
  void animateToInternal(double target, std::optional<platform::Duration> duration, CurveRef curve);
  void startSimulation(std::unique_ptr<Simulation> simulation);
  void checkStatusChanged();
  double clamp(double v) const;
  bool reduced() const;

  double value_;
  platform::Duration duration_;
  std::optional<platform::Duration> reverseDuration_;
  double lowerBound_, upperBound_;
  AnimationBehavior behavior_;
  AnimationStatus status_ = AnimationStatus::dismissed;
  AnimationStatus lastReportedStatus_ = AnimationStatus::dismissed;
  bool forwardDirection_ = true;
  std::unique_ptr<Ticker> ticker_;
  std::unique_ptr<Simulation> simulation_;
  double lastElapsedSeconds_ = 0;
  detail::CallbackList<int> listeners_;
  detail::CallbackList<AnimationStatus> statusListeners_;
  bool disposed_ = false;
};

}  // namespace tarvik::engine
