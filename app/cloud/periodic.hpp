#pragma once

#include "platform/async/clock.hpp"
#include "platform/async/subscription.hpp"

#include <functional>

namespace tarvik {

/// Calls `tick` every `period` until the returned subscription ends.
platform::Subscription startPeriodic(platform::Clock& clock, platform::Duration period, std::function<void()> tick);

}  // namespace tarvik
