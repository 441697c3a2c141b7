#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/cancelled.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/wait_list.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace tarvik::platform {

/// A cancellation request that any number of operations observe: they poll it between
/// steps, wait for it, or register a callback. A copyable handle; copies share one
/// signal. Cancelling twice is harmless. Loop thread only.
class CancelSignal {
 public:
  CancelSignal() : state_(std::make_shared<State>()) {}

  void cancel() {
    // A callback may end other registrations or drop this handle: take them one at a
    // time from the shared state, which stays alive until we are done.
    auto state = state_;
    if (state->cancelled) return;
    state->cancelled = true;
    while (!state->callbacks.empty()) {
      auto node = state->callbacks.extract(state->callbacks.begin());
      node.mapped()();
    }
    state->waiters.notifyAll();
  }
  bool isCancelled() const { return state_->cancelled; }
  void throwIfCancelled() const {
    if (state_->cancelled) throw CancelledError();
  }

  /// Completes once the signal is cancelled (at once if it already is).
  awaitable<void> wait() const {
    auto state = state_;
    while (!state->cancelled) co_await state->waiters.wait();
  }

  /// Calls `callback` on cancellation (at once if already cancelled), unless the
  /// returned subscription ended first.
  Subscription onCancel(std::function<void()> callback) {
    if (state_->cancelled) {
      callback();
      return {};
    }
    const auto id = state_->nextId++;
    state_->callbacks.emplace(id, std::move(callback));
    return Subscription([weak = std::weak_ptr<State>(state_), id] {
      if (auto state = weak.lock()) state->callbacks.erase(id);
    });
  }

 private:
  struct State {
    bool cancelled = false;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::function<void()>> callbacks;
    WaitList waiters;
  };
  std::shared_ptr<State> state_;
};

}  // namespace tarvik::platform
