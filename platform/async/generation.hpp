#pragma once

#include <cstdint>

namespace tarvik::platform {

/// Drops stale results. Each new load takes a ticket with `next()`; when its result
/// arrives, only the holder of the newest ticket may apply it. `invalidate()` makes every
/// ticket handed out so far stale without starting a new load (a reset, a close, a
/// sign-out). Loop thread only.
class Generation {
 public:
  std::uint64_t next() { return ++current_; }
  void invalidate() { ++current_; }
  std::uint64_t current() const { return current_; }
  bool isCurrent(std::uint64_t ticket) const { return ticket == current_; }

 private:
  std::uint64_t current_ = 0;
};

}  // namespace tarvik::platform
