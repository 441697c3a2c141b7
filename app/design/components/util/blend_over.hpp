#pragma once

#include "engine/painting/color.hpp"

#include <cmath>

namespace tarvik::kit {

/// `top` drawn over `bottom` (source-over), as one colour: how a state layer or a
/// selection fill looks on the surface below it.
inline engine::Color blendOver(engine::Color top, engine::Color bottom) {
  const double a = top.opacity();
  if (a >= 1) return top;
  if (a <= 0) return bottom;
  const double b = bottom.opacity() * (1 - a);
  const double out = a + b;
  if (out <= 0) return engine::Color::transparent();
  const auto channel = [&](int t, int u) { return static_cast<int>(std::lround((t * a + u * b) / out)); };
  return engine::Color::fromARGB(static_cast<int>(std::lround(out * 255)), channel(top.red(), bottom.red()),
                                 channel(top.green(), bottom.green()), channel(top.blue(), bottom.blue()));
}

}  // namespace tarvik::kit
