#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/shared_result.hpp"

#include <functional>

namespace tarvik {

/// Hangs the child up, waits for its exit at most `grace`, and sends the kill signal
/// when it did not come (without waiting further). `kill` sends one signal.
awaitable<void> terminatePtyGracefully(platform::SharedResult<int> exitCode, platform::Duration grace,
                                       std::function<void(int signal)> kill, platform::Clock& clock);

}  // namespace tarvik
