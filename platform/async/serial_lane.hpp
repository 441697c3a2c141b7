#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/wait_list.hpp"

#include <deque>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace tarvik::platform {

/// A chained task per key: tasks of one key run one after another in the order they
/// were queued, tasks of different keys run freely. A task that fails passes its
/// exception to its own caller and the lane goes on with the next. A caller cancelled
/// while waiting for its turn leaves the queue; so does every waiting caller, with
/// `operation_aborted`, when the lane is destroyed (a waiter holds the lane's state, which
/// holds the waiter, so nothing else would ever free either). Loop thread only.
class SerialLane {
 public:
  SerialLane() : state_(std::make_shared<State>()) {}
  SerialLane(const SerialLane&) = delete;
  SerialLane& operator=(const SerialLane&) = delete;
  ~SerialLane() { state_->lanes.clear(); }

  /// Runs `task()` (a callable returning an awaitable) when the key's earlier tasks are
  /// done, and returns its result.
  template <class F>
  auto run(std::string key, F task) -> std::invoke_result_t<F> {
    auto state = state_;
    co_await state->acquire(key);
    struct Release {
      std::shared_ptr<State> state;
      std::string key;
      ~Release() { state->release(key); }
    } release{state, key};
    co_return co_await task();
  }

  /// True while a task of `key` runs or waits.
  bool isBusy(const std::string& key) const { return state_->lanes.contains(key); }

 private:
  struct Lane {
    std::deque<std::unique_ptr<WaitList>> queue;
  };
  struct State {
    std::unordered_map<std::string, Lane> lanes;

    awaitable<void> acquire(std::string key) {
      auto [it, fresh] = lanes.try_emplace(key);
      if (fresh) co_return;
      auto ticket = std::make_unique<WaitList>();
      auto* raw = ticket.get();
      it->second.queue.push_back(std::move(ticket));
      // On cancellation the ticket loses its waiter; release() then skips it.
      co_await raw->wait();
    }

    void release(const std::string& key) {
      auto it = lanes.find(key);
      if (it == lanes.end()) return;
      auto& queue = it->second.queue;
      while (!queue.empty()) {
        auto ticket = std::move(queue.front());
        queue.pop_front();
        if (ticket->notifyOne()) return;  // the turn passes to this waiter
      }
      lanes.erase(it);
    }
  };
  std::shared_ptr<State> state_;
};

}  // namespace tarvik::platform
