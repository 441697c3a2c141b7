#include "app/toolchain/blocked_host_log.hpp"

namespace tarvik {

std::string BlockedHostEvent::toString() const {
  return "BlockedHostEvent(" + host + ":" + std::to_string(port) + " · " +
         std::string(platform::enumValueName(reason)) + " · " + label + ")";
}

void BlockedHostLog::record(BlockedHostEvent event) {
  events_.push_back(event);
  while (events_.size() > capacity) events_.pop_front();
  onRecord_.emit(event);
}

}  // namespace tarvik
