#pragma once

// Small arithmetic helpers shared by the design sources.

#include <cmath>

namespace tarvik::detail {

/// `a` modulo `b` (b > 0) with a result in [0, b), also for negative `a`.
inline double positiveModulo(double a, double b) {
  double r = std::fmod(a, b);
  if (r < 0) r += b;
  return r;
}

inline double clampTo(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace tarvik::detail
