#pragma once

#include "platform/async/awaitable.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace tarvik::platform {

/// Watches one child of ours until it exits and reaps it, never blocking the loop: it
/// looks at the child with a non-blocking wait and, while the child runs, awaits its pidfd
/// becoming readable (or a short timer where the kernel has no pidfd). Copies of the
/// returned pointer share one watch; the watch keeps itself alive until the child has
/// been reaped.
class ProcessExit {
 public:
  /// What the watch awaits between two looks at the child. Completing early is harmless:
  /// the watch looks again and waits again.
  using Wake = std::function<awaitable<void>()>;

  static std::shared_ptr<ProcessExit> watch(const boost::asio::any_io_executor& executor, int pid);
  /// The same with `wake` awaited in place of the pidfd (tests use it to wake the watch
  /// before the child has exited).
  static std::shared_ptr<ProcessExit> watch(const boost::asio::any_io_executor& executor, int pid, Wake wake);

  /// The exit status, or minus the number of the signal that ended the child.
  awaitable<int> wait() const;
  std::optional<int> code() const;

  struct State;
  explicit ProcessExit(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tarvik::platform
