#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/wait_list.hpp"
#include "platform/base/errors.hpp"

#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <variant>

namespace tarvik::platform {

/// A single-listener stream of data and error events ended by done. Events queue until
/// the listener takes them, so none is lost. A copyable handle: the producer and the
/// listener hold copies of one stream. Loop thread only.
template <class T>
class Stream {
 public:
  Stream() : state_(std::make_shared<State>()) {}

  void add(T value) {
    if (state_->closed) return;
    state_->events.emplace_back(std::move(value));
    state_->waiters.notifyOne();
  }
  void addError(std::exception_ptr error) {
    if (state_->closed) return;
    state_->events.emplace_back(std::move(error));
    state_->waiters.notifyOne();
  }
  /// Ends the stream: the listener drains what is queued, then sees the end.
  void close() {
    if (state_->closed) return;
    state_->closed = true;
    state_->waiters.notifyOne();
  }
  bool isClosed() const { return state_->closed; }
  /// Events queued and not yet taken.
  std::size_t pending() const { return state_->events.size(); }

  /// The next event: a value, the end (nullopt), or an error event rethrown (the stream
  /// goes on after it). A second listener waiting at the same time is refused.
  awaitable<std::optional<T>> next() {
    auto state = state_;
    if (state->listening) throw StateError("STREAM_ALREADY_LISTENED");
    state->listening = true;
    struct Reset {
      State& s;
      ~Reset() { s.listening = false; }
    } reset{*state};
    bool waited = false;
    while (state->events.empty() && !state->closed) {
      co_await state->waiters.wait();
      waited = true;
    }
    if (waited) {
      // Woken, but cancelled before we resumed (the other side of an `||` won in the
      // same turn): leave the event queued for the next read rather than hand it to a
      // caller that will drop it.
      const auto cancellation = co_await boost::asio::this_coro::cancellation_state;
      if (cancellation.cancelled() != boost::asio::cancellation_type::none) {
        throw boost::system::system_error(boost::asio::error::operation_aborted);
      }
    }
    if (state->events.empty()) co_return std::nullopt;
    auto event = std::move(state->events.front());
    state->events.pop_front();
    if (auto* error = std::get_if<std::exception_ptr>(&event)) std::rethrow_exception(*error);
    co_return std::move(std::get<T>(event));
  }

 private:
  template <class>
  friend class Broadcast;

  struct State {
    std::deque<std::variant<T, std::exception_ptr>> events;
    bool closed = false;
    bool listening = false;
    WaitList waiters;
  };
  std::shared_ptr<State> state_;
};

}  // namespace tarvik::platform
