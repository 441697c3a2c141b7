#include "app/design/core/color/color_contrast.hpp"

#include "platform/base/errors.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik {

namespace {

void requireOpaque(const CoreColor& color, const char* name) {
  if (color.alpha() != 255) {
    throw platform::ArgumentError(name,
                                  "must be opaque — a translucent colour has no contrast of its "
                                  "own until it is composited over what sits behind it",
                                  color.toString());
  }
}

double decode(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

double minimumRatio(CoreContrastLevel level) {
  switch (level) {
    case CoreContrastLevel::aaNormalText:
      return 4.5;
    case CoreContrastLevel::nonText:
      return 3.0;
  }
  return 0;
}

double CoreContrast::relativeLuminance(const CoreColor& color) {
  requireOpaque(color, "color");
  return 0.2126 * decode(color.red()) + 0.7152 * decode(color.green()) +
         0.0722 * decode(color.blue());
}

CoreColor CoreContrast::compositeOver(const CoreColor& foreground, const CoreColor& background) {
  requireOpaque(background, "background");
  if (foreground.alpha() == 255) return foreground;
  const double a = foreground.alpha() / 255.0;
  const auto blend = [a](int fg, int bg) {
    return static_cast<std::uint32_t>(std::clamp(std::round(fg * a + bg * (1 - a)), 0.0, 255.0));
  };
  return CoreColor(0xFF000000u | blend(foreground.red(), background.red()) << 16 |
                   blend(foreground.green(), background.green()) << 8 |
                   blend(foreground.blue(), background.blue()));
}

double CoreContrast::ratio(const CoreColor& foreground, const CoreColor& background) {
  requireOpaque(background, "background");
  const double l1 = relativeLuminance(compositeOver(foreground, background));
  const double l2 = relativeLuminance(background);
  const double lighter = std::max(l1, l2);
  const double darker = std::min(l1, l2);
  return (lighter + 0.05) / (darker + 0.05);
}

bool CoreContrast::meets(const CoreColor& foreground, const CoreColor& background,
                         CoreContrastLevel level) {
  return ratio(foreground, background) >= minimumRatio(level);
}

}  // namespace tarvik
