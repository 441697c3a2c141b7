#include "app/views/preview/tarvik_preview_zoom.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>

namespace tarvik::views {

TarvikPreviewZoom TarvikPreviewZoom::fit(engine::Size available, bool allowUpscale,
                                         double deviceWidth) {
  const bool usable = std::isfinite(available.width) && std::isfinite(available.height) &&
                      available.width > 0 && available.height > 0 &&
                      std::isfinite(deviceWidth) && deviceWidth > 0;
  if (!usable) return {available, 1};
  const double upper = allowUpscale ? std::numeric_limits<double>::infinity() : 1.0;
  const double scale = std::clamp(available.width / deviceWidth, 0.25, upper);
  return {available / scale, scale};
}

std::string TarvikPreviewZoom::toString() const {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "TarvikPreviewZoom(layout: Size(%.1f, %.1f), scale: %.4f)",
                layout.width, layout.height, scale);
  return buffer;
}

std::ostream& operator<<(std::ostream& os, const TarvikPreviewZoom& zoom) {
  return os << zoom.toString();
}

}  // namespace tarvik::views
