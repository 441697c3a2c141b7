#include "platform/async/live.hpp"

#include "platform/base/log.hpp"

#include <cstdlib>

namespace tarvik::platform::detail {

void ownerGoneWhileItsTaskRan() {
  logError("tarvik.loop",
           "a task's owner was destroyed while the task ran on uncancelled: start it in a set the owner ends");
  std::abort();
}

}  // namespace tarvik::platform::detail
