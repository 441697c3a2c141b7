#include "app/design/core/color/core_color_math.hpp"

#include "app/design/core/geometry/core_math.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace tarvik {

namespace {

using detail::clampTo;
using detail::positiveModulo;

int roundToInt(double v) { return static_cast<int>(std::lround(v)); }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// Sector of a hue in sixths (0 up to 6) to the (C, X, 0) permutation.
void sectorChannels(double hPrime, double c, double x, double& r, double& g, double& b) {
  if (hPrime < 1) {
    r = c, g = x, b = 0;
  } else if (hPrime < 2) {
    r = x, g = c, b = 0;
  } else if (hPrime < 3) {
    r = 0, g = c, b = x;
  } else if (hPrime < 4) {
    r = 0, g = x, b = c;
  } else if (hPrime < 5) {
    r = x, g = 0, b = c;
  } else {
    r = c, g = 0, b = x;
  }
}

RgbTriple validRgb(std::string_view hex) {
  return isValidHexColor(hex) ? hexToRgb(hex) : RgbTriple{0, 0, 0};
}

}  // namespace

bool isValidHexColor(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return false;
  return std::all_of(text.begin() + 1, text.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::string normalizeHexColor(std::string_view text) {
  std::string out;
  if (text.empty() || text[0] != '#') out += '#';
  out += text;
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

RgbTriple hexToRgb(std::string_view hex) {
  if (!isValidHexColor(hex)) return {0, 0, 0};
  const auto pair = [&](std::size_t at) { return hexValue(hex[at]) * 16 + hexValue(hex[at + 1]); };
  return {pair(1), pair(3), pair(5)};
}

std::string rgbToHex(int r, int g, int b) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", std::clamp(r, 0, 255),
                std::clamp(g, 0, 255), std::clamp(b, 0, 255));
  return buffer;
}

HsvTriple rgbToHsv(int r255, int g255, int b255) {
  const double r = r255 / 255.0, g = g255 / 255.0, b = b255 / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double d = max - min;
  double h = 0;
  if (d != 0) {
    if (max == r) {
      h = positiveModulo((g - b) / d, 6);
    } else if (max == g) {
      h = (b - r) / d + 2;
    } else {
      h = (r - g) / d + 4;
    }
    h *= 60;
    if (h < 0) h += 360;
  }
  return {h, max == 0 ? 0 : d / max * 100, max * 100};
}

RgbTriple hsvToRgb(double h, double s, double v) {
  const double sat = clampTo(s / 100, 0, 1);
  const double val = clampTo(v / 100, 0, 1);
  const double hPrime = clampTo(positiveModulo(h, 360) / 60, 0, 6);
  const double c = val * sat;
  const double x = c * (1 - std::abs(positiveModulo(hPrime, 2) - 1));
  double r, g, b;
  sectorChannels(hPrime, c, x, r, g, b);
  const double m = val - c;
  return {roundToInt((r + m) * 255), roundToInt((g + m) * 255), roundToInt((b + m) * 255)};
}

HslTriple rgbToHsl(int r255, int g255, int b255) {
  const double r = r255 / 255.0, g = g255 / 255.0, b = b255 / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double d = max - min;
  const double l = (max + min) / 2;
  double h = 0, s = 0;
  if (d != 0) {
    s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    if (max == r) {
      h = (g - b) / d + (g < b ? 6 : 0);
    } else if (max == g) {
      h = (b - r) / d + 2;
    } else {
      h = (r - g) / d + 4;
    }
  }
  return {h * 60, s * 100, l * 100};
}

RgbTriple hslToRgb(double h, double s, double l) {
  const double sat = clampTo(s / 100, 0, 1);
  const double light = clampTo(l / 100, 0, 1);
  if (sat == 0) {
    const int grey = roundToInt(light * 255);
    return {grey, grey, grey};
  }
  const double c = (1 - std::abs(2 * light - 1)) * sat;
  const double hPrime = positiveModulo(h, 360) / 60;
  const double x = c * (1 - std::abs(positiveModulo(hPrime, 2) - 1));
  double r, g, b;
  sectorChannels(hPrime, c, x, r, g, b);
  const double m = light - c / 2;
  return {roundToInt((r + m) * 255), roundToInt((g + m) * 255), roundToInt((b + m) * 255)};
}

ColorPickerTriplet colorPickerTriplet(CoreColorPickerMode mode, std::string_view hex) {
  const RgbTriple rgb = validRgb(hex);
  switch (mode) {
    case CoreColorPickerMode::rgb:
      return {{"R", "G", "B"}, {255, 255, 255}, {rgb.r, rgb.g, rgb.b}};
    case CoreColorPickerMode::hsv: {
      const HsvTriple hsv = rgbToHsv(rgb.r, rgb.g, rgb.b);
      return {{"H", "S", "V"},
              {360, 100, 100},
              {roundToInt(hsv.h), roundToInt(hsv.s), roundToInt(hsv.v)}};
    }
    case CoreColorPickerMode::hsl:
      break;
  }
  const HslTriple hsl = rgbToHsl(rgb.r, rgb.g, rgb.b);
  return {
      {"H", "S", "L"}, {360, 100, 100}, {roundToInt(hsl.h), roundToInt(hsl.s), roundToInt(hsl.l)}};
}

std::string applyColorPickerChannelEdit(CoreColorPickerMode mode, std::string_view hex, int channel,
                                        int value) {
  RgbTriple rgb = validRgb(hex);
  switch (mode) {
    case CoreColorPickerMode::rgb: {
      int* cells[] = {&rgb.r, &rgb.g, &rgb.b};
      if (channel >= 0 && channel < 3) *cells[channel] = value;
      return rgbToHex(rgb.r, rgb.g, rgb.b);
    }
    case CoreColorPickerMode::hsv: {
      HsvTriple hsv = rgbToHsv(rgb.r, rgb.g, rgb.b);
      double* cells[] = {&hsv.h, &hsv.s, &hsv.v};
      if (channel >= 0 && channel < 3) *cells[channel] = value;
      const RgbTriple out = hsvToRgb(hsv.h, hsv.s, hsv.v);
      return rgbToHex(out.r, out.g, out.b);
    }
    case CoreColorPickerMode::hsl:
      break;
  }
  HslTriple hsl = rgbToHsl(rgb.r, rgb.g, rgb.b);
  double* cells[] = {&hsl.h, &hsl.s, &hsl.l};
  if (channel >= 0 && channel < 3) *cells[channel] = value;
  const RgbTriple out = hslToRgb(hsl.h, hsl.s, hsl.l);
  return rgbToHex(out.r, out.g, out.b);
}

}  // namespace tarvik
