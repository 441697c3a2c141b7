#pragma once

#include "platform/async/parallel.hpp"

#include <cstddef>
#include <functional>

namespace tarvik {

/// Runs `task(0)` … `task(count - 1)` on the calling thread and the shared worker
/// threads together and returns when all are done, rethrowing the first failure. The
/// caller claims tasks itself and never waits for one that nobody has started, so a busy
/// pool only makes it slower, never stuck. Blocking: call it off the loop.
void runInParallel(std::size_t count, const std::function<void(std::size_t)>& task);

using platform::allOrFirstCause;

}  // namespace tarvik
