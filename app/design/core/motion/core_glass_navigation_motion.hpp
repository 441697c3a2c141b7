#pragma once

namespace tarvik {

/// A damped spring's state: its value and its velocity in units per second.
struct CoreGlassSpring {
  double value = 0;
  double velocity = 0;

  bool operator==(const CoreGlassSpring&) const = default;
};

/// The physics of the glass navigation bar's selection lens: four damped springs (position
/// in item units, activation, speed-driven energy, swell of the bar) stepped in closed form
/// over sub-steps of at most 1/120 s, so the result hardly depends on the frame rate. The
/// host feeds it moves and frame times, paints from its values and stops its frame clock
/// once `isSettled`. Under reduced motion every change snaps.
class CoreGlassNavigationMotion {
 public:
  explicit CoreGlassNavigationMotion(double initialPosition = 0);

  /// Moves the lens towards item `x`; `held` while a pointer holds or drags it.
  void moveTo(double x, bool held);
  void configure(bool reducedMotion, double itemExtent);
  /// Advances by `dt` seconds; a stalled frame (over 0.5 s) jumps to the end state.
  void advance(double dt);

  bool isSettled() const;
  /// The activation spring's value in 0 … 1: 1 while pressed or moving.
  double activation() const;
  /// The energy spring's value in −0.12 … 1.
  double energy() const;
  /// The lens's velocity in pixels per second over 900, in −1 … 1.
  double direction() const;
  /// The horizontal origin (0 left, 1 right) about which the bar swells for a progress.
  static double barSwellOrigin(double progress);
  /// The number of equal sub-steps `advance` splits `dt` into.
  static int subStepCount(double dt);

  const CoreGlassSpring& position() const { return position_; }
  double target() const { return target_; }
  const CoreGlassSpring& activationSpring() const { return activation_; }
  const CoreGlassSpring& energySpring() const { return energy_; }
  const CoreGlassSpring& swellSpring() const { return swell_; }
  bool held() const { return held_; }
  bool reducedMotion() const { return reducedMotion_; }
  double itemExtent() const { return itemExtent_; }

 private:
  void snap();

  CoreGlassSpring position_;
  double target_;
  CoreGlassSpring activation_;
  CoreGlassSpring energy_;
  CoreGlassSpring swell_;
  bool held_ = false;
  bool reducedMotion_ = false;
  double itemExtent_ = 1;
  double lastSpeed_ = 0;
};

}  // namespace tarvik
