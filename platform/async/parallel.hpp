#pragma once

#include "platform/async/awaitable.hpp"

namespace tarvik::platform {

/// Awaits the three at once. When one fails the others are stopped, and what is rethrown
/// is the first failure that is not such a stop: the cause, never "operation canceled".
awaitable<void> allOrFirstCause(awaitable<void> a, awaitable<void> b, awaitable<void> c);

}  // namespace tarvik::platform
