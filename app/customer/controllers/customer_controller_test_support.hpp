#pragma once

// Helpers of the customer controllers' loopback tests: a gate that holds one call until the
// test lets it go, and a way to start an operation without waiting for it.

#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvik::testing {

/// Holds the next call that passes through it until `release`.
class CallGate {
 public:
  explicit CallGate(boost::asio::any_io_executor executor) : executor_(std::move(executor)) {}

  /// The next `pass` waits.
  void arm() { armed_ = std::make_shared<boost::asio::steady_timer>(executor_, std::chrono::hours(1)); }
  void release() {
    if (held_) held_->cancel();
  }
  /// A call is waiting at the gate.
  bool holding() const { return held_ && waiting_; }

  awaitable<void> pass() {
    if (!armed_) co_return;
    held_ = std::move(armed_);
    auto timer = held_;
    waiting_ = true;
    boost::system::error_code ignored;
    co_await timer->async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
    waiting_ = false;
  }

 private:
  boost::asio::any_io_executor executor_;
  std::shared_ptr<boost::asio::steady_timer> armed_;
  std::shared_ptr<boost::asio::steady_timer> held_;
  bool waiting_ = false;
};

/// Starts `task` on the loop without waiting for it; `done` turns true when it ends and
/// `result` (when given) takes its value.
template <class T>
void startTask(boost::asio::io_context& context, awaitable<T> task, bool& done, std::optional<T>* result = nullptr) {
  platform::detail::spawnWithCompletion(
      context,
      [](awaitable<T> t, bool& flag, std::optional<T>* out) -> awaitable<void> {
        auto value = co_await std::move(t);
        if (out) *out = value;
        flag = true;
      }(std::move(task), done, result),
      [](std::exception_ptr) {});
}

inline void startTask(boost::asio::io_context& context, awaitable<void> task, bool& done) {
  platform::detail::spawnWithCompletion(
      context,
      [](awaitable<void> t, bool& flag) -> awaitable<void> {
        co_await std::move(t);
        flag = true;
      }(std::move(task), done),
      [](std::exception_ptr) {});
}

}  // namespace tarvik::testing
