#pragma once

#include <functional>

namespace ferrow::recovery {

/// Starts the application at most once: `shouldStart` decides (for a recovery, whether this
/// process consumed the resolver claim), `begin` makes the attempt durable before anything
/// runs, `launch` starts it, `recordOutcome` keeps the result. A process that dies after
/// `begin` leaves the attempt recorded, and no later run starts it again.
/// Answers 0 not started, 1 launched, 2 launch failed (a launch that throws).
int atMostOnceRelaunch(const std::function<bool()>& shouldStart, const std::function<void()>& begin,
                       const std::function<void()>& launch, const std::function<void(bool)>& recordOutcome);

}  // namespace ferrow::recovery
