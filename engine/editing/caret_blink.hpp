#pragma once

#include "platform/async/clock.hpp"
#include "platform/async/subscription.hpp"

#include <chrono>
#include <functional>

namespace tarvik::engine {

/// The blink of a caret or a terminal's cursor: on and off every half period, on at once
/// after every restart (a key, a click, the keyboard coming back), and on for good after
/// a while without one, as native fields do, so that an idle window draws nothing.
class CaretBlink {
 public:
  static constexpr std::chrono::milliseconds kHalfPeriod{500};
  static constexpr std::chrono::seconds kTimeout{10};

  /// `stillBlinking` is asked before every blink and ends the blink when false (the owner
  /// lost the keyboard or left the tree); `changed` runs when a blink turned the caret on
  /// or off.
  CaretBlink(bool on, std::function<bool()> stillBlinking, std::function<void()> changed)
      : on_(on), stillBlinking_(std::move(stillBlinking)), changed_(std::move(changed)) {}
  CaretBlink(const CaretBlink&) = delete;
  CaretBlink& operator=(const CaretBlink&) = delete;

  bool on() const { return on_; }

  /// Turns the caret on and, with `blink`, blinks it again from now on `clock`. `changed`
  /// does not run: the caller shows the caret as part of what restarted it.
  void restart(platform::Clock& clock, bool blink) {
    on_ = true;
    clock_ = &clock;
    started_ = clock.now();
    timer_ = {};
    if (blink) schedule();
  }

  /// Stops blinking and leaves the caret on or off.
  void stop(bool on) {
    timer_ = {};
    on_ = on;
  }

  /// Stops blinking; the caret stays as it is.
  void cancel() { timer_ = {}; }

 private:
  void schedule() {
    timer_ = clock_->callAfter(kHalfPeriod, [this] {
      if (!stillBlinking_()) return;
      timer_.release();
      if (clock_->now() - started_ >= kTimeout) {
        if (!on_) {
          on_ = true;
          changed_();
        }
        return;
      }
      on_ = !on_;
      changed_();
      schedule();
    });
  }

  bool on_;
  std::function<bool()> stillBlinking_;
  std::function<void()> changed_;
  platform::Clock* clock_ = nullptr;
  platform::TimePoint started_{};
  platform::Subscription timer_;
};

}  // namespace tarvik::engine
