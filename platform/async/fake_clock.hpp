#pragma once

#include "platform/async/clock.hpp"
#include "platform/async/weak_ptr.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace tarvik::platform {

/// Time that moves only when a test says so. `advance` fires every timer that falls due,
/// in deadline order, and runs the loop's ready work after each, so coroutines woken by
/// one timer can set the next before time moves on.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(boost::asio::io_context& context,
                     WallTime wallStart = WallTime(std::chrono::seconds(1'767'225'600)));
  ~FakeClock() override;

  TimePoint now() const override { return now_; }
  WallTime wallNow() const override;
  awaitable<void> sleepUntil(TimePoint deadline) override;
  Subscription callAt(TimePoint deadline, std::function<void()> callback) override;

  /// Moves time forward by `delay`, firing what falls due.
  void advance(Duration delay);
  /// Runs the loop's ready work without moving time.
  void flush();
  /// Timers not yet fired.
  std::size_t pendingTimers() const { return timers_.size(); }

 private:
  using Key = std::pair<TimePoint, std::uint64_t>;
  boost::asio::io_context& context_;
  TimePoint now_;
  TimePoint start_;
  WallTime wallStart_;
  std::uint64_t nextSeq_ = 1;
  std::map<Key, std::function<void()>> timers_;
  WeakPtrFactory<FakeClock> weak_{this};
};

}  // namespace tarvik::platform
