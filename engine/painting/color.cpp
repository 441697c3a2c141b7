#include "engine/painting/color.hpp"

#include <cmath>

namespace tarvik::engine {

namespace {
double linearize(int channel) {
  const double c = channel / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
int lerpChannel(int a, int b, double t) { return int(std::lround(std::clamp(a + (b - a) * t, 0.0, 255.0))); }
}  // namespace

double Color::computeLuminance() const {
  return 0.2126 * linearize(red()) + 0.7152 * linearize(green()) + 0.0722 * linearize(blue());
}

Color Color::lerp(Color a, Color b, double t) {
  return fromARGB(lerpChannel(a.alpha(), b.alpha(), t), lerpChannel(a.red(), b.red(), t),
                  lerpChannel(a.green(), b.green(), t), lerpChannel(a.blue(), b.blue(), t));
}

}  // namespace tarvik::engine
