#pragma once

#include "platform/async/awaitable.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <utility>

namespace tarvik::platform {

/// Awaits `task` as a coroutine of its own that the awaiting one's cancellation never
/// reaches: for work that, once begun, must run to its end even when its caller stops
/// waiting (a commit cut short between two steps would leave files half changed). The
/// caller still resumes only once the task has ended, with its result or its failure.
template <class T>
awaitable<T> runUncancellable(awaitable<T> task) {
  const auto executor = co_await boost::asio::this_coro::executor;
  auto uncancellable = boost::asio::bind_cancellation_slot(boost::asio::cancellation_slot(), boost::asio::use_awaitable);
  co_return co_await boost::asio::co_spawn(executor, std::move(task), std::move(uncancellable));
}

}  // namespace tarvik::platform
