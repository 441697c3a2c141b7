#include "platform/async/loop_thread_checker.hpp"

#include "platform/base/log.hpp"

#include <cstdlib>
#include <string>

namespace tarvik::platform {

void LoopThreadChecker::offThread(const char* what) {
  logError("tarvik.loop", std::string(what) + " used off the loop thread it belongs to");
  std::abort();
}

}  // namespace tarvik::platform
