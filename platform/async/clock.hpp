#pragma once

#include "platform/async/awaitable_fwd.hpp"
#include "platform/async/subscription.hpp"

#include <chrono>
#include <functional>

namespace boost::asio {
class io_context;
}

namespace tarvik::platform {

using Duration = std::chrono::steady_clock::duration;
using TimePoint = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

/// The source of time for everything that waits. Production code takes a `Clock&` so
/// that tests can drive it with a `FakeClock` instead of sleeping.
class Clock {
 public:
  virtual ~Clock() = default;

  /// Monotonic time, for deadlines and durations.
  virtual TimePoint now() const = 0;
  /// Calendar time, for timestamps in records.
  virtual WallTime wallNow() const = 0;

  /// Waits until `deadline`. A cancelled wait (through the operation's cancellation
  /// slot) wakes at once with `operation_aborted`.
  virtual awaitable<void> sleepUntil(TimePoint deadline) = 0;
  awaitable<void> sleepFor(Duration delay);

  /// Calls `callback` on the loop at `deadline`, unless the subscription ended first.
  virtual Subscription callAt(TimePoint deadline, std::function<void()> callback) = 0;
  Subscription callAfter(Duration delay, std::function<void()> callback) {
    return callAt(now() + delay, std::move(callback));
  }
};

/// Real time on Asio timers of the given loop.
class SystemClock final : public Clock {
 public:
  explicit SystemClock(boost::asio::io_context& context) : context_(context) {}
  TimePoint now() const override;
  WallTime wallNow() const override;
  awaitable<void> sleepUntil(TimePoint deadline) override;
  Subscription callAt(TimePoint deadline, std::function<void()> callback) override;

 private:
  boost::asio::io_context& context_;
};

}  // namespace tarvik::platform
