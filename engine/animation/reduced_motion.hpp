#pragma once

#include "platform/async/clock.hpp"
#include "platform/async/subscription.hpp"

#include <functional>

namespace tarvik::engine {

/// The process-wide reduced-motion switch: when on, animation controllers (other than
/// those that opt out) run with zero durations, so every change jumps to its end. The
/// window host sets it from the desktop's accessibility setting; tests set it directly.
/// Loop thread only.
class ReducedMotion {
 public:
  static bool enabled();
  static void setEnabled(bool enabled);
  /// Called after every change of the switch.
  [[nodiscard]] static platform::Subscription listen(std::function<void()> listener);
  /// `duration`, or zero when reduced motion is on.
  static platform::Duration resolve(platform::Duration duration) {
    return enabled() ? platform::Duration::zero() : duration;
  }

  /// Sets the switch for a scope and restores the previous value when destroyed.
  class Scope {
   public:
    explicit Scope(bool enabled) : previous_(ReducedMotion::enabled()) { setEnabled(enabled); }
    ~Scope() { setEnabled(previous_); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    bool previous_;
  };
};

}  // namespace tarvik::engine
