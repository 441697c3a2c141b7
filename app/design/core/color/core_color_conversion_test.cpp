#include "app/design/core/color/core_color_conversion.hpp"

#include "app/design/core/color/core_color_math.hpp"

#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace tarvik {
namespace {

// Opaque colours across the cube: greys, primaries, secondaries, near-edge and mid values.
constexpr std::uint32_t kColors[] = {
    0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFF7F7F7F, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
    0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFF0369A1, 0xFF2A2B2C, 0xFFE35B57, 0xFF129C4A,
    0xFF3F94F5, 0xFFC78500, 0xFF010203, 0xFFFEFDFC, 0xFF6F757C, 0xFF8956A9,
};

std::string hexOf(std::uint32_t argb) {
  return rgbToHex(static_cast<int>(argb >> 16 & 0xFF), static_cast<int>(argb >> 8 & 0xFF),
                  static_cast<int>(argb & 0xFF));
}

TEST(CoreColorConversion, HslAndOklchRoundTripEveryByteExactly) {
  for (const auto argb : kColors) {
    const CoreColor color(argb);
    const HSLComponents hsl = CoreColorConversion::colorToHSL(color);
    EXPECT_EQ(CoreColorConversion::fromHSL(hsl.hue, hsl.saturation, hsl.lightness, hsl.alpha),
              color)
        << hsl;
    const OKLchComponents lch = CoreColorConversion::colorToOKLch(color);
    EXPECT_EQ(CoreColorConversion::oklchToColor(lch.lightness, lch.chroma, lch.hue, lch.alpha),
              color)
        << lch;
  }
}

TEST(CoreColorConversion, PickerChannelsRoundTripInEveryMode) {
  for (const auto argb : kColors) {
    const std::string hex = hexOf(argb);
    const RgbTriple rgb = hexToRgb(hex);
    const HsvTriple hsv = rgbToHsv(rgb.r, rgb.g, rgb.b);
    EXPECT_EQ(hsvToRgb(hsv.h, hsv.s, hsv.v), rgb) << hex;
    const HslTriple hsl = rgbToHsl(rgb.r, rgb.g, rgb.b);
    EXPECT_EQ(hslToRgb(hsl.h, hsl.s, hsl.l), rgb) << hex;
    // Re-entering a cell's own value changes nothing.
    for (const auto mode : platform::enumValues<CoreColorPickerMode>()) {
      EXPECT_EQ(applyColorPickerChannelEdit(mode, hex, 7, 0), hex);
      if (mode == CoreColorPickerMode::rgb) {
        const auto triplet = colorPickerTriplet(mode, hex);
        for (int channel = 0; channel < 3; ++channel) {
          EXPECT_EQ(applyColorPickerChannelEdit(mode, hex, channel, triplet.values[channel]), hex);
        }
      }
    }
  }
}

TEST(CoreColorConversion, HslEdges) {
  const CoreColor negative = CoreColorConversion::fromHSL(-30, 1, 0.5);
  EXPECT_EQ(negative, CoreColorConversion::fromHSL(330, 1, 0.5));
  EXPECT_EQ(negative, CoreColor(0xFFFF0080));

  const HSLComponents grey = CoreColorConversion::colorToHSL(CoreColor(0xFF777777));
  EXPECT_EQ(grey.hue, 0);
  EXPECT_EQ(grey.saturation, 0);
  // The alpha is the opacity multiplier, not the alpha channel.
  const CoreColor faded = CoreColor(CoreColorToken::outline, 0.5).withValue(0x20336699);
  EXPECT_EQ(CoreColorConversion::colorToHSL(faded).alpha, 0.5);

  EXPECT_EQ((HSLComponents{210, 0.5, 0.4, 1}).toString(),
            "HSL(H: 210.00°, S: 50.00%, L: 40.00%, A: 100.00%)");
  EXPECT_EQ((OKLchComponents{0.628, 0.25768, 29.2339, 1}).toString(),
            "OKLch(L: 62.80%, C: 0.2577, H: 29.23°, A: 100.00%)");
  EXPECT_THROW(CoreColorConversion::colorToHSL(CoreColor(CoreColorToken::primary)),
               platform::StateError);
  EXPECT_THROW(CoreColorConversion::fromHSL(std::nan(""), 1, 0.5), platform::ArgumentError);
}

TEST(CoreColorConversion, OklchEdges) {
  for (const double hue : {0.0, 123.0, 300.0}) {
    EXPECT_EQ(CoreColorConversion::oklchToColor(1, 0, hue, 1), CoreColor(0xFFFFFFFF));
  }
  const CoreColor clipped = CoreColorConversion::oklchToColor(0.6, 5, 30, 1);
  for (const int channel : {clipped.red(), clipped.green(), clipped.blue()}) {
    EXPECT_TRUE(channel == 0 || channel == 255) << channel;
  }
  const OKLchComponents white = CoreColorConversion::colorToOKLch(CoreColor(0xFFFFFFFF));
  EXPECT_NEAR(white.lightness, 1, 1e-6);
  EXPECT_NEAR(white.chroma, 0, 1e-6);
  EXPECT_EQ(CoreColorConversion::colorToOKLch(CoreColor(0x80FF0000)).alpha, 128 / 255.0);
}

TEST(ColorMath, HexText) {
  EXPECT_FALSE(isValidHexColor("#FFF"));
  EXPECT_FALSE(isValidHexColor("FFFFFF"));
  EXPECT_FALSE(isValidHexColor("#FFFFFF00"));
  EXPECT_TRUE(isValidHexColor("#a1B2c3"));
  EXPECT_EQ(normalizeHexColor("0369a1"), "#0369A1");
  EXPECT_EQ(normalizeHexColor("xyz"), "#XYZ");
  EXPECT_EQ(hexToRgb("#12345G"), (RgbTriple{0, 0, 0}));
  EXPECT_EQ(hexToRgb("#0369a1"), (RgbTriple{3, 105, 161}));
  EXPECT_EQ(rgbToHex(300, -5, 15), "#FF000F");
}

TEST(ColorMath, PickerCellsAndEdits) {
  // Hue 359.6 rounds to the maximum.
  const RgbTriple nearRed = hsvToRgb(359.6, 100, 100);
  EXPECT_EQ(nearRed, (RgbTriple{255, 0, 2}));
  const auto cells = colorPickerTriplet(CoreColorPickerMode::hsv, rgbToHex(255, 0, 2));
  EXPECT_EQ(cells.labels, (std::array<std::string, 3>{"H", "S", "V"}));
  EXPECT_EQ(cells.maxima, (std::array<int, 3>{360, 100, 100}));
  EXPECT_EQ(cells.values, (std::array<int, 3>{360, 100, 100}));
  EXPECT_EQ(colorPickerTriplet(CoreColorPickerMode::rgb, "nonsense").values,
            (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(colorPickerTriplet(CoreColorPickerMode::hsl, "#FF0000").values,
            (std::array<int, 3>{0, 100, 50}));

  EXPECT_EQ(hslToRgb(123, 0, 50), (RgbTriple{128, 128, 128}));
  EXPECT_EQ(applyColorPickerChannelEdit(CoreColorPickerMode::hsl, "#FF0000", 1, 0), "#808080");
  EXPECT_EQ(applyColorPickerChannelEdit(CoreColorPickerMode::rgb, "#FF0000", 2, 255), "#FF00FF");
  EXPECT_EQ(applyColorPickerChannelEdit(CoreColorPickerMode::rgb, "#FF0000", 0, 999), "#FF0000");
  EXPECT_EQ(applyColorPickerChannelEdit(CoreColorPickerMode::hsv, "#FF0000", 0, 120), "#00FF00");
  // Invalid text reads as black; full value makes it white.
  EXPECT_EQ(applyColorPickerChannelEdit(CoreColorPickerMode::hsv, "bad", 2, 100), "#FFFFFF");
}

}  // namespace
}  // namespace tarvik
