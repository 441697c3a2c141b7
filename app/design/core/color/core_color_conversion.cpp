#include "app/design/core/color/core_color_conversion.hpp"

#include "app/design/core/geometry/core_math.hpp"
#include "app/design/core/typography/core_number_text.hpp"

#include "platform/base/errors.hpp"
#include "platform/base/hash.hpp"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace tarvik {

namespace {

using detail::positiveModulo;

std::uint32_t lowByte(double value) {
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::round(value)) & 0xFF);
}

// Clamped to 0–255 and rounded; a channel that came out as NaN (absurd input) is 0.
std::uint32_t clampedByte(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<std::uint32_t>(std::round(detail::clampTo(value, 0.0, 255.0)));
}

void requireFinite(const char* name, double value) {
  if (!std::isfinite(value)) throw platform::ArgumentError(name, "must be a finite number");
}

double srgbEncode(double v) {
  return v > 0.0031308 ? 1.055 * std::pow(v, 1 / 2.4) - 0.055 : 12.92 * v;
}

double srgbDecode(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

std::string HSLComponents::toString() const {
  return "HSL(H: " + coreFixedText(hue, 2) + "°, S: " + coreFixedText(saturation * 100, 2) +
         "%, L: " + coreFixedText(lightness * 100, 2) + "%, A: " + coreFixedText(alpha * 100, 2) +
         "%)";
}

std::string OKLchComponents::toString() const {
  return "OKLch(L: " + coreFixedText(lightness * 100, 2) + "%, C: " + coreFixedText(chroma, 4) +
         ", H: " + coreFixedText(hue, 2) + "°, A: " + coreFixedText(alpha * 100, 2) + "%)";
}

CoreColor CoreColorConversion::fromHSL(double hue, double saturation, double lightness,
                                       double alpha) {
  requireFinite("hue", hue);
  requireFinite("saturation", saturation);
  requireFinite("lightness", lightness);
  requireFinite("alpha", alpha);
  const double h = positiveModulo(hue, 360) / 360;
  const double c = (1 - std::abs(2 * lightness - 1)) * saturation;
  const double x = c * (1 - std::abs(positiveModulo(6 * h, 2) - 1));
  const double m = lightness - c / 2;
  double r, g, b;
  if (h < 1.0 / 6) {
    r = c, g = x, b = 0;
  } else if (h < 2.0 / 6) {
    r = x, g = c, b = 0;
  } else if (h < 3.0 / 6) {
    r = 0, g = c, b = x;
  } else if (h < 4.0 / 6) {
    r = 0, g = x, b = c;
  } else if (h < 5.0 / 6) {
    r = x, g = 0, b = c;
  } else {
    r = c, g = 0, b = x;
  }
  return CoreColor(lowByte(alpha * 255) << 24 | lowByte((r + m) * 255) << 16 |
                   lowByte((g + m) * 255) << 8 | lowByte((b + m) * 255));
}

HSLComponents CoreColorConversion::colorToHSL(const CoreColor& color) {
  const double r = color.red() / 255.0;
  const double g = color.green() / 255.0;
  const double b = color.blue() / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double lightness = (max + min) / 2;
  double hue = 0;
  double saturation = 0;
  if (max != min) {
    const double d = max - min;
    saturation = lightness > 0.5 ? d / (2 - max - min) : d / (max + min);
    if (max == r) {
      hue = (g - b) / d + (g < b ? 6 : 0);
    } else if (max == g) {
      hue = (b - r) / d + 2;
    } else {
      hue = (r - g) / d + 4;
    }
    hue = hue / 6 * 360;
  }
  return {hue, saturation, lightness, color.opacity()};
}

LinearSrgb CoreColorConversion::oklchToLinearSrgb(double lightness, double chroma, double hue) {
  const double radians = hue * std::numbers::pi / 180;
  const double a = chroma * std::cos(radians);
  const double b = chroma * std::sin(radians);
  const double l_ = lightness + 0.3963377774 * a + 0.2158037573 * b;
  const double m_ = lightness - 0.1055613458 * a - 0.0638541728 * b;
  const double s_ = lightness - 0.0894841775 * a - 1.291485548 * b;
  const double l = l_ * l_ * l_;
  const double m = m_ * m_ * m_;
  const double s = s_ * s_ * s_;
  return {
      4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
      -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
      -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s,
  };
}

CoreColor CoreColorConversion::oklchToColor(double lightness, double chroma, double hue,
                                            double alpha) {
  const LinearSrgb linear = oklchToLinearSrgb(lightness, chroma, hue);
  return CoreColor(clampedByte(alpha * 255) << 24 | clampedByte(srgbEncode(linear.r) * 255) << 16 |
                   clampedByte(srgbEncode(linear.g) * 255) << 8 |
                   clampedByte(srgbEncode(linear.b) * 255));
}

OKLchComponents CoreColorConversion::colorToOKLch(const CoreColor& color) {
  const double r = srgbDecode(color.red() / 255.0);
  const double g = srgbDecode(color.green() / 255.0);
  const double b = srgbDecode(color.blue() / 255.0);
  const double l = 0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b;
  const double m = 0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b;
  const double s = 0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b;
  const double l_ = std::pow(l, 1.0 / 3);
  const double m_ = std::pow(m, 1.0 / 3);
  const double s_ = std::pow(s, 1.0 / 3);
  const double lightness = 0.2104542553 * l_ + 0.793617785 * m_ - 0.0040720468 * s_;
  const double a = 1.9779984951 * l_ - 2.428592205 * m_ + 0.4505937099 * s_;
  const double bb = 0.0259040371 * l_ + 0.7827717662 * m_ - 0.808675766 * s_;
  const double chroma = std::sqrt(a * a + bb * bb);
  const double hue = positiveModulo(std::atan2(bb, a) * 180 / std::numbers::pi + 360, 360);
  return {lightness, chroma, hue, color.alpha() / 255.0};
}

}  // namespace tarvik

std::size_t std::hash<tarvik::HSLComponents>::operator()(const tarvik::HSLComponents& c) const {
  return tarvik::platform::hashOf(c.hue, c.saturation, c.lightness, c.alpha);
}

std::size_t std::hash<tarvik::OKLchComponents>::operator()(const tarvik::OKLchComponents& c) const {
  return tarvik::platform::hashOf(c.lightness, c.chroma, c.hue, c.alpha);
}
