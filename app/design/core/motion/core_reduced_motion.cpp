#include "app/design/core/motion/core_reduced_motion.hpp"

namespace tarvik {

std::chrono::microseconds CoreReducedMotion::resolve(std::chrono::microseconds duration,
                                                     bool reduced) {
  const auto milliseconds = duration.count() / 1000;
  if (reduced && milliseconds >= 1 && milliseconds <= 500) return std::chrono::microseconds(0);
  return duration;
}

}  // namespace tarvik
