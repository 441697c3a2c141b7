#pragma once

// Arithmetic of the colour picker: hex text and RGB, HSV and HSL triples in the picker's
// units (channels 0–255, hue in degrees, saturation, value and lightness in percent).
// Every function accepts any text: an invalid hex reads as black.

#include "platform/base/enum_names.hpp"

#include <array>
#include <string>
#include <string_view>

namespace tarvik {

enum class CoreColorPickerMode { hsl, hsv, rgb };

struct RgbTriple {
  int r = 0;
  int g = 0;
  int b = 0;
  bool operator==(const RgbTriple&) const = default;
};

struct HsvTriple {
  double h = 0;
  double s = 0;
  double v = 0;
  bool operator==(const HsvTriple&) const = default;
};

struct HslTriple {
  double h = 0;
  double s = 0;
  double l = 0;
  bool operator==(const HslTriple&) const = default;
};

/// The three input cells of a picker mode.
struct ColorPickerTriplet {
  std::array<std::string, 3> labels;
  std::array<int, 3> maxima{};
  std::array<int, 3> values{};
  bool operator==(const ColorPickerTriplet&) const = default;
};

/// "#" and six hex digits of either case, nothing else.
bool isValidHexColor(std::string_view text);
/// Prefixes "#" when missing and upper-cases the text; does not validate.
std::string normalizeHexColor(std::string_view text);
RgbTriple hexToRgb(std::string_view hex);
/// Each channel clamped to 0–255; "#RRGGBB" in upper case.
std::string rgbToHex(int r, int g, int b);

HsvTriple rgbToHsv(int r, int g, int b);
RgbTriple hsvToRgb(double h, double s, double v);
HslTriple rgbToHsl(int r, int g, int b);
RgbTriple hslToRgb(double h, double s, double l);

ColorPickerTriplet colorPickerTriplet(CoreColorPickerMode mode, std::string_view hex);
/// The hex after setting cell `channel` (0, 1 or 2) of `mode` to `value`; another channel
/// number converts the colour there and back unchanged.
std::string applyColorPickerChannelEdit(CoreColorPickerMode mode, std::string_view hex, int channel,
                                        int value);

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::CoreColorPickerMode> {
  static constexpr std::string_view type = "CoreColorPickerMode";
  static constexpr std::array<std::string_view, 3> values{"hsl", "hsv", "rgb"};
};
