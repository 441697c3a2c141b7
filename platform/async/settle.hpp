#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/base/ignore_failure.hpp"

#include <string_view>
#include <utility>

namespace tarvik::platform {

/// Waits until `operation` ends, whatever its outcome, for a caller that goes on either way:
/// a teardown waiting for work in flight, a refresh whose failure changes nothing. A failure
/// is passed over through `ignoreFailure`, so it is logged under `logger` with `reason`, and
/// a broken invariant still propagates. Pass string literals: the wait may outlive a
/// temporary string.
template <class T>
awaitable<void> awaitSettled(awaitable<T> operation, std::string_view logger, std::string_view reason) {
  try {
    co_await std::move(operation);
  } catch (...) {
    ignoreFailure(logger, reason);
  }
}

template <class T>
awaitable<void> awaitSettled(SharedResult<T> result, std::string_view logger, std::string_view reason) {
  co_await awaitSettled(result.get(), logger, reason);
}

}  // namespace tarvik::platform
