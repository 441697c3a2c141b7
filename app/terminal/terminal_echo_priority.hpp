#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/wait_list.hpp"

#include <chrono>
#include <optional>

namespace tarvik {

/// Puts the terminal a key was typed into first. Until that terminal took in its child's
/// answer (the key's echo), at most `kWindow`, every other terminal of the loop waits
/// before it reads its child's output and before it takes in what it read. A key then
/// waits behind no other terminal's output, and their children stop once the
/// pseudo-terminal's buffer is full, which leaves the processor to the program that
/// echoes. Nothing waits while no one types, and nothing is dropped: held-back output
/// is read or taken in once the window closes.
///
/// Terminals are told apart by their child's process id. One per loop; loop thread only.
class TerminalEchoPriority {
 public:
  static constexpr platform::Duration kWindow = std::chrono::milliseconds(50);

  /// The loop's own.
  static TerminalEchoPriority& of(const boost::asio::any_io_executor& executor);

  /// A key was written to `pid`'s child: opens its window for `kWindow` on `clock`,
  /// unless a window is open.
  void keySent(int pid, platform::Clock& clock);
  /// `pid`'s terminal took in output of its child: closes its window.
  void outputTaken(int pid) {
    if (holder_ == pid) close();
  }
  /// Whether `pid`'s terminal must wait now: another terminal's window is open.
  bool holdsBack(int pid) const { return holder_ && *holder_ != pid; }
  /// Completes once `pid`'s terminal need not wait (at once when it need not now).
  awaitable<void> awaitTurn(int pid);

 private:
  void close();

  std::optional<int> holder_;
  platform::Subscription expiry_;
  platform::WaitList waiters_;
};

}  // namespace tarvik
