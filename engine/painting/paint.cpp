#include "engine/painting/paint.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik::engine {

Shader Shader::linear(Offset from, Offset to, std::vector<Color> colors, std::vector<double> stops, TileMode tile) {
  Shader s;
  s.kind = Kind::linear;
  s.from = from;
  s.to = to;
  s.colors = std::move(colors);
  s.stops = std::move(stops);
  s.tileMode = tile;
  return s;
}

Shader Shader::radial(Offset center, double radius, std::vector<Color> colors, std::vector<double> stops,
                      TileMode tile) {
  Shader s;
  s.kind = Kind::radial;
  s.from = center;
  s.radius = radius;
  s.colors = std::move(colors);
  s.stops = std::move(stops);
  s.tileMode = tile;
  return s;
}

Shader Shader::sweep(Offset center, std::vector<Color> colors, std::vector<double> stops, TileMode tile,
                     double startAngle, double endAngle) {
  Shader s;
  s.kind = Kind::sweep;
  s.from = center;
  s.colors = std::move(colors);
  s.stops = std::move(stops);
  s.tileMode = tile;
  s.startAngle = startAngle;
  s.endAngle = endAngle;
  return s;
}

std::vector<double> Shader::resolvedStops() const {
  if (stops.size() == colors.size() && !stops.empty()) return stops;
  std::vector<double> out;
  const std::size_t n = colors.size();
  for (std::size_t i = 0; i < n; ++i) out.push_back(n > 1 ? double(i) / double(n - 1) : 0.0);
  return out;
}

Color Shader::colorAt(double t) const {
  if (colors.empty()) return Color::transparent();
  const auto st = resolvedStops();
  if (t <= st.front()) return colors.front();
  for (std::size_t i = 1; i < st.size(); ++i) {
    if (t <= st[i]) {
      const double span = st[i] - st[i - 1];
      return Color::lerp(colors[i - 1], colors[i], span > 0 ? (t - st[i - 1]) / span : 1.0);
    }
  }
  return colors.back();
}

ColorMatrix identityColorMatrix() { return {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}; }

ColorMatrix saturationBrightnessMatrix(double s, double k) {
  const double r = 0.213 * (1 - s), g = 0.715 * (1 - s), b = 0.072 * (1 - s);
  return {(r + s) * k, g * k, b * k, 0, 0, r * k, (g + s) * k, b * k, 0, 0,
          r * k,       g * k, (b + s) * k, 0, 0, 0, 0, 0, 1, 0};
}

ImageFilter ImageFilter::compose(const ImageFilter& outer, const ImageFilter& inner) {
  ImageFilter r = inner;
  if (outer.hasBlur()) {
    r.sigmaX = std::hypot(r.sigmaX, outer.sigmaX);
    r.sigmaY = std::hypot(r.sigmaY, outer.sigmaY);
  }
  if (outer.colorMatrix) {
    if (!r.colorMatrix) {
      r.colorMatrix = outer.colorMatrix;
    } else {
      // outer * inner as 5x5 affine colour transforms.
      const auto& a = *outer.colorMatrix;
      const auto& b = *r.colorMatrix;
      ColorMatrix m{};
      for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 5; ++col) {
          double sum = 0;
          for (int k = 0; k < 4; ++k) sum += a[row * 5 + k] * b[k * 5 + col];
          if (col == 4) sum += a[row * 5 + 4];
          m[row * 5 + col] = sum;
        }
      }
      r.colorMatrix = m;
    }
  }
  return r;
}

}  // namespace tarvik::engine
