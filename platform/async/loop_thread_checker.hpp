#pragma once

#include <atomic>
#include <thread>

namespace tarvik::platform {

/// Remembers the thread its owner was first used on and, in debug builds, stops the program
/// with a message when the owner is used from another one, as a sequence checker does for a
/// sequence-bound object. It is how a type whose contract says "loop thread only" asserts it.
///
/// It binds at the first `check`, not at construction, so an object may be built on one
/// thread and handed to the loop that will own it before it is first used. `detach` lets a
/// bound owner move once more (to a loop started on another thread). In release builds it
/// holds nothing and checks nothing.
class LoopThreadChecker {
 public:
  LoopThreadChecker() = default;
  // A copy belongs to whoever uses it first.
  LoopThreadChecker(const LoopThreadChecker&) {}
  LoopThreadChecker& operator=(const LoopThreadChecker&) { return *this; }

  /// Binds to the calling thread on the first call; stops the program when a later call
  /// comes from another thread. `what` names the owner in the message ("TaskSet::spawn").
  void check(const char* what) const {
#ifndef NDEBUG
    const auto here = std::this_thread::get_id();
    auto bound = thread_.load(std::memory_order_relaxed);
    if (bound == here) return;
    if (bound == std::thread::id() && thread_.compare_exchange_strong(bound, here)) return;
    if (bound != here) offThread(what);
#else
    (void)what;
#endif
  }

  /// Forgets the thread; the next `check` binds again.
  void detach() {
#ifndef NDEBUG
    thread_.store(std::thread::id());
#endif
  }

 private:
  [[noreturn]] static void offThread(const char* what);

#ifndef NDEBUG
  mutable std::atomic<std::thread::id> thread_{};
#endif
};

}  // namespace tarvik::platform
