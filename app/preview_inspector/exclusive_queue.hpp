#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/serial_lane.hpp"

#include <optional>
#include <type_traits>

namespace tarvik {

/// Runs asynchronous tasks strictly one after another. A task's value or error goes to
/// its own caller, so a failing task does not stop later ones. Loop thread only.
class ExclusiveQueue {
 public:
  /// Runs `task()` once every task queued before it has finished.
  template <class F>
  auto run(F task) -> std::invoke_result_t<F> {
    return lane_.run("queue", std::move(task));
  }

  /// Runs `task()` only when nothing is queued or running; otherwise drops it at once.
  template <class F>
  awaitable<bool> tryRun(F task) {
    if (busy()) co_return false;
    co_await lane_.run("queue", std::move(task));
    co_return true;
  }

  bool busy() const { return lane_.isBusy("queue"); }

 private:
  platform::SerialLane lane_;
};

}  // namespace tarvik
