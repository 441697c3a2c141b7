#include "app/design/core/color/primitive_colors.hpp"

#include "app/design/core/color/core_color_conversion.hpp"

namespace tarvik {

namespace {

CoreColor hsl(double hue, double saturation, double lightness) {
  return CoreColorConversion::fromHSL(hue, saturation, lightness, 1.0);
}

}  // namespace

ChromaticScale ChromaticScale::fromHSL(double hue, double saturation, double lightness) {
  const double l = lightness;
  const auto tint = [&](double share) { return hsl(hue, saturation, l + (0.95 - l) * share); };
  const auto shade = [&](double share) { return hsl(hue, saturation, l - share * (l - 0.15)); };
  return {
      .tint95 = tint(0.95),
      .tint85 = tint(0.85),
      .tint55 = tint(0.55),
      .base = hsl(hue, saturation, l),
      .shade55 = shade(0.55),
      .shade85 = shade(0.85),
      .shade95 = shade(0.95),
  };
}

NeutralScale NeutralScale::fromHue(double hue) {
  return {
      .white = CoreColor(0xFFFFFFFFu),
      .tone99 = hsl(hue, 0.06, 0.99),
      .tone95 = hsl(hue, 0.05, 0.95),
      .tone90 = hsl(hue, 0.04, 0.90),
      .tone84 = hsl(hue, 0.03, 0.84),
      .tone77 = hsl(hue, 0.03, 0.77),
      .tone69 = hsl(hue, 0.02, 0.69),
      .tone50 = hsl(hue, 0.02, 0.50),
      .tone40 = hsl(hue, 0.02, 0.40),
      .tone31 = hsl(hue, 0.03, 0.31),
      .tone23 = hsl(hue, 0.04, 0.23),
      .tone16 = hsl(hue, 0.05, 0.16),
      .tone10 = hsl(hue, 0.06, 0.10),
      .black = CoreColor(0xFF000000u),
  };
}

PrimitiveColors PrimitiveColors::generate(const Inputs& inputs) {
  const auto scale = [](const HslInput& in) {
    return ChromaticScale::fromHSL(in.hue, in.saturation, in.lightness);
  };
  return {
      .neutral = NeutralScale::fromHue(255),
      .primary = scale(inputs.primary),
      .secondary = scale(inputs.secondary),
      .tertiary = scale(inputs.tertiary),
      .success = scale(inputs.success),
      .info = scale(inputs.info),
      .warning = scale(inputs.warning),
      .error = scale(inputs.error),
  };
}

}  // namespace tarvik
