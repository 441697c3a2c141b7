#pragma once

#include <memory>

namespace tarvik::engine {

/// Base of render objects that handle pointer events or hover. Routing keeps the
/// targets of a pointer from its down to its up; a target that is destroyed meanwhile
/// (its widget went away) is skipped through this token instead of being called.
class TrackedHitTestTarget {
 public:
  virtual ~TrackedHitTestTarget() = default;
  std::weak_ptr<const void> aliveToken() const { return alive_; }

 private:
  std::shared_ptr<const char> alive_ = std::make_shared<const char>(0);
};

}  // namespace tarvik::engine
