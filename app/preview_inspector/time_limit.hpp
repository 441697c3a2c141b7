#pragma once

// Included by .cpp files only: it pulls in Asio's awaitable operators.

#include "app/preview_inspector/inspector_session.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <exception>
#include <optional>
#include <type_traits>
#include <variant>

namespace tarvik::detail {

template <class T>
struct LimitedOutcome {
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  std::exception_ptr error;
};

/// Runs `work` and keeps its error as a value: Asio's `||` waits for the first operation
/// that succeeds, so a failure must not count as one that lost.
template <class T>
awaitable<LimitedOutcome<T>> limitedCapture(awaitable<T> work) {
  LimitedOutcome<T> outcome;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(work);
      outcome.value.emplace(true);
    } else {
      outcome.value.emplace(co_await std::move(work));
    }
  } catch (...) {
    outcome.error = std::current_exception();
  }
  co_return outcome;
}

/// `work`'s result or error, or `InspectorCallTimeout` once `limit` has passed on `clock`.
template <class T>
awaitable<T> withinLimit(platform::Clock& clock, platform::Duration limit, awaitable<T> work) {
  using boost::asio::experimental::awaitable_operators::operator||;
  auto captured = limitedCapture(std::move(work));
  auto sleep = clock.sleepFor(limit);
  auto raced = co_await (std::move(captured) || std::move(sleep));
  if (raced.index() == 1) throw InspectorCallTimeout();
  auto& outcome = std::get<0>(raced);
  if (outcome.error) std::rethrow_exception(outcome.error);
  if constexpr (!std::is_void_v<T>) co_return std::move(*outcome.value);
}

}  // namespace tarvik::detail
