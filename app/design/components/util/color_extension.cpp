#include "app/design/components/util/color_extension.hpp"

#include <cstdio>

namespace tarvik::kit {

std::string ColorExtension::toHex(engine::Color color) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(color.value & 0xFFFFFFu));
  return text;
}

}  // namespace tarvik::kit
