#include "platform/async/parallel.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <exception>

namespace tarvik::platform {
namespace {

bool isStopOfSibling(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const boost::system::system_error& stop) {
    return stop.code() == boost::asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

}  // namespace

awaitable<void> allOrFirstCause(awaitable<void> a, awaitable<void> b, awaitable<void> c) {
  namespace asio = boost::asio;
  const auto executor = co_await asio::this_coro::executor;
  auto [order, e0, e1, e2] =
      co_await asio::experimental::make_parallel_group(asio::co_spawn(executor, std::move(a), asio::deferred),
                                                       asio::co_spawn(executor, std::move(b), asio::deferred),
                                                       asio::co_spawn(executor, std::move(c), asio::deferred))
          .async_wait(asio::experimental::wait_for_one_error(), asio::use_awaitable);
  const std::exception_ptr errors[] = {e0, e1, e2};
  std::exception_ptr stopped;
  for (const auto index : order) {
    const auto& error = errors[index];
    if (!error) continue;
    if (!isStopOfSibling(error)) std::rethrow_exception(error);
    if (!stopped) stopped = error;
  }
  if (stopped) std::rethrow_exception(stopped);
}

}  // namespace tarvik::platform
