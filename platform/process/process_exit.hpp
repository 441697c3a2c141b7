#pragma once

#include "platform/async/awaitable.hpp"

#include <memory>
#include <optional>

namespace tarvik::platform {

/// Watches one child of ours until it exits and reaps it: through a pidfd on the loop,
/// or by polling where the kernel has none. Copies of the returned pointer share one
/// watch; the watch keeps itself alive until the child has been reaped.
class ProcessExit {
 public:
  static std::shared_ptr<ProcessExit> watch(const boost::asio::any_io_executor& executor, int pid);

  /// The exit status, or minus the number of the signal that ended the child.
  awaitable<int> wait() const;
  std::optional<int> code() const;

  struct State;
  explicit ProcessExit(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tarvik::platform
