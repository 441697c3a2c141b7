#pragma once

#include "engine/painting/color.hpp"

#include <string>

namespace tarvik::kit {

struct ColorExtension {
  /// "#" and the red, green and blue components as six lower-case hexadecimal digits; the
  /// alpha is dropped.
  static std::string toHex(engine::Color color);
};

}  // namespace tarvik::kit
