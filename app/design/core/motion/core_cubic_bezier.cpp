#include "app/design/core/motion/core_cubic_bezier.hpp"

#include "platform/base/hash.hpp"

namespace tarvik {

double CoreCubicBezier::transform(double t) const {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  const auto bezier = [](double s, double p1, double p2) {
    const double r = 1 - s;
    return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
  };
  double lo = 0;
  double hi = 1;
  double s = 0.5;
  for (int round = 0; round < 52; ++round) {
    s = (lo + hi) / 2;
    if (t <= bezier(s, x1, x2)) {
      hi = s;
    } else {
      lo = s;
    }
  }
  return bezier(s, y1, y2);
}

}  // namespace tarvik

std::size_t std::hash<tarvik::CoreCubicBezier>::operator()(const tarvik::CoreCubicBezier& v) const {
  return tarvik::platform::hashOf(v.x1, v.y1, v.x2, v.y2);
}
