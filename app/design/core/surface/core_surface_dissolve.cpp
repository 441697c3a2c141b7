#include "app/design/core/surface/core_surface_dissolve.hpp"

#include <cmath>

namespace tarvik {

double CoreSurfaceDissolve::share(double f) {
  if (std::isnan(f)) return f;
  return f < 0 ? 0 : (f > 1 ? 1 : f);
}

double CoreSurfaceDissolve::scaled(double v, double f) { return f >= 1 ? v : v * share(f); }

double CoreSurfaceDissolve::towardIdentity(double v, double f) {
  return f >= 1 ? v : (v - 1) * share(f) + 1;
}

}  // namespace tarvik
