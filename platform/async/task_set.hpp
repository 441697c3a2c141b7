#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/live.hpp"
#include "platform/async/loop_thread_checker.hpp"
#include "platform/async/weak_ptr.hpp"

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
///  - `spawnFor` starts a body that reaches its owner only through a `Live`: it does not
///    run once the owner is gone and ends at the first step that finds it gone. Prefer it to
///    a member coroutine that touches `this` after a `co_await`.
///  - `cancelAll` sends every running task a terminal cancellation through its
///    cancellation slot; a task ends at its next cancellable `co_await`. A task whose start
///    still waits for the loop (asked for outside the loop's handlers) begins all the same
///    and receives the cancellation once it has begun.
///  - `drain` completes once no task is left, including tasks spawned while it waits.
///  - Destroying the set cancels what still runs; the tasks themselves may finish later,
///    so a task must not touch its owner after a cancelled `co_await` (check a `WeakPtr`, or
///    start it with `spawnFor`).
///  - Loop thread only: debug builds stop the program when `spawn`, `cancelAll`, `drain`
///    or `size` is called from a thread other than the one that first called one of them.
///    (Destruction is not checked: a set may die on another thread once its loop has
///    stopped.)
class TaskSet {
 public:
  TaskSet(boost::asio::any_io_executor executor, std::string logger);
  ~TaskSet();
  TaskSet(const TaskSet&) = delete;
  TaskSet& operator=(const TaskSet&) = delete;

  void spawn(awaitable<void> task);
  /// Starts `body(Live<T>)` as a task of the set while `owner` lives (see `whileAlive`).
  template <class T, class Body>
  void spawnFor(WeakPtr<T> owner, Body body) {
    spawn(whileAlive(std::move(owner), std::move(body)));
  }
  void cancelAll();
  awaitable<void> drain();
  std::size_t size() const;

 private:
  struct State;
  void cancelTasks();

  std::shared_ptr<State> state_;
  [[no_unique_address]] LoopThreadChecker thread_;
};

}  // namespace tarvik::platform
