#pragma once

// Included by .cpp files only: it pulls in Asio's awaitable operators.

#include "app/preview_inspector/inspector_session.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <variant>

namespace tarvik::detail {

/// `work`'s result, or `InspectorCallTimeout` once `limit` has passed on `clock`.
template <class T>
awaitable<T> withinLimit(platform::Clock& clock, platform::Duration limit, awaitable<T> work) {
  using boost::asio::experimental::awaitable_operators::operator||;
  auto sleep = clock.sleepFor(limit);
  auto raced = co_await (std::move(work) || std::move(sleep));
  if (raced.index() == 1) throw InspectorCallTimeout();
  if constexpr (std::is_void_v<T>) {
    co_return;
  } else {
    co_return std::move(std::get<0>(raced));
  }
}

}  // namespace tarvik::detail
