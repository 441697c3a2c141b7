#pragma once

// The coroutine type by declaration only, for headers that name it in signatures without
// awaiting it: they stay free of Asio. Code that awaits, returns from or defines a
// coroutine includes "platform/async/awaitable.hpp".

namespace boost::asio {
class any_io_executor;
template <typename T, typename Executor>
class awaitable;
}  // namespace boost::asio

namespace tarvik {
/// Every asynchronous result of the program is a coroutine of this type, run on the loop.
template <typename T>
using awaitable = boost::asio::awaitable<T, boost::asio::any_io_executor>;
}  // namespace tarvik
