#pragma once

#include "platform/async/awaitable.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstddef>
#include <memory>
#include <string>

namespace tarvik::platform {

/// The coroutines an owner starts and must wind down before it dies, as a sequence's task
/// runner does for its owner.
///
/// Contract:
///  - `spawn` starts a task at once on the set's executor. A failure that escapes a task
///    is logged under the set's logger; a cancellation is not.
///  - `cancelAll` sends every running task a terminal cancellation through its
///    cancellation slot; a task ends at its next cancellable `co_await`. A task whose start
///    still waits for the loop (asked for outside the loop's handlers) begins all the same
///    and receives the cancellation once it has begun.
///  - `drain` completes once no task is left, including tasks spawned while it waits.
///  - Destroying the set cancels what still runs; the tasks themselves may finish later,
///    so a task must not touch its owner after a cancelled `co_await` (check a `WeakPtr`).
///  - Loop thread only.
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

}  // namespace tarvik::platform
