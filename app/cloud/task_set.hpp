#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/subscription.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace tarvik {

/// Detached coroutines that an owner starts and must wind down before it dies: `cancelAll`
/// sends each a terminal cancellation, `drain` waits until every one has ended. A failure
/// that escapes a task is logged under the set's logger (cancellations are not).
class TaskSet {
 public:
  TaskSet(boost::asio::any_io_executor executor, std::string logger);
  ~TaskSet();
  TaskSet(const TaskSet&) = delete;
  TaskSet& operator=(const TaskSet&) = delete;

  void spawn(awaitable<void> task);
  void cancelAll();
  awaitable<void> drain();
  std::size_t size() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

/// Calls `tick` every `period` until the returned subscription ends.
platform::Subscription startPeriodic(platform::Clock& clock, platform::Duration period, std::function<void()> tick);

}  // namespace tarvik
