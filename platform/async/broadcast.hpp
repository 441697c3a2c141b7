#pragma once

#include "platform/async/stream.hpp"
#include "platform/async/subscription.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tarvik::platform {

/// A stream with many listeners. A listener sees only the events emitted after it
/// joined. Callback listeners are called synchronously in the order they joined (a
/// listener removed during an emit is not called afterwards); coroutine listeners
/// `subscribe()` and read their own queue. Loop thread only.
template <class T>
class Broadcast {
 public:
  Broadcast() : state_(std::make_shared<State>()) {}
  Broadcast(const Broadcast&) = delete;
  Broadcast& operator=(const Broadcast&) = delete;
  ~Broadcast() { close(); }

  Subscription listen(std::function<void(const T&)> onData) {
    auto entry = std::make_shared<Listener>(Listener{std::move(onData)});
    state_->listeners.push_back(entry);
    return Subscription([weak = std::weak_ptr<State>(state_), raw = entry.get()] {
      auto state = weak.lock();
      if (!state) return;
      std::erase_if(state->listeners, [&](const auto& l) {
        if (l.get() != raw) return false;
        l->removed = true;
        return true;
      });
    });
  }

  /// A queue of the events from now on. Dropping every copy of the stream unsubscribes.
  Stream<T> subscribe() {
    Stream<T> stream;
    if (state_->closed) {
      stream.close();
    } else {
      state_->streams.push_back(stream.state_);
    }
    return stream;
  }

  void emit(const T& value) {
    // A listener may join, leave, close the broadcast or destroy its owner while we call:
    // keep the state alive and touch nothing of `this` after the first call.
    auto state = state_;
    if (state->closed) return;
    auto listeners = state->listeners;
    for (auto& l : listeners) {
      if (state->closed) return;
      if (!l->removed) l->onData(value);
    }
    forEachStream(*state, [&](auto& s) {
      s.events.emplace_back(value);
      s.waiters.notifyOne();
    });
  }

  /// Error events reach coroutine listeners only.
  void emitError(std::exception_ptr error) {
    forEachStream(*state_, [&](auto& s) {
      s.events.emplace_back(error);
      s.waiters.notifyOne();
    });
  }

  void close() {
    if (state_->closed) return;
    state_->closed = true;
    forEachStream(*state_, [](auto& s) {
      s.closed = true;
      s.waiters.notifyOne();
    });
    state_->streams.clear();
    for (auto& l : state_->listeners) l->removed = true;
    state_->listeners.clear();
  }

  bool hasListeners() const {
    return !state_->listeners.empty() ||
           std::any_of(state_->streams.begin(), state_->streams.end(), [](auto& w) { return !w.expired(); });
  }

 private:
  struct Listener {
    std::function<void(const T&)> onData;
    bool removed = false;
  };
  using StreamState = typename Stream<T>::State;
  struct State {
    std::vector<std::shared_ptr<Listener>> listeners;
    std::vector<std::weak_ptr<StreamState>> streams;
    bool closed = false;
  };

  template <class F>
  static void forEachStream(State& state, F f) {
    auto& streams = state.streams;
    std::erase_if(streams, [](auto& w) { return w.expired(); });
    for (auto& w : streams) {
      if (auto s = w.lock(); s && !s->closed) f(*s);
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace tarvik::platform
