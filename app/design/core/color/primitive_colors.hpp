#pragma once

#include "app/design/core/color/core_color.hpp"

namespace tarvik {

/// An input colour of a generated palette in HSL: hue in degrees, saturation and
/// lightness 0.0–1.0.
struct HslInput {
  double hue = 0;
  double saturation = 0;
  double lightness = 0;
};

/// Seven opaque stops of one hue, from the light end to the dark end: the tints move the
/// input lightness toward 0.95 and the shades toward 0.15 by 55, 85 and 95 % of the way.
/// Hue and saturation are the input's at every stop; no stop is clamped.
struct ChromaticScale {
  CoreColor tint95;
  CoreColor tint85;
  CoreColor tint55;
  CoreColor base;
  CoreColor shade55;
  CoreColor shade85;
  CoreColor shade95;

  static ChromaticScale fromHSL(double hue, double saturation, double lightness);
};

/// Fourteen opaque neutral stops from white to black; the twelve between are HSL colours of
/// the given hue (the palettes always use 255) with small fixed saturations.
struct NeutralScale {
  CoreColor white;
  CoreColor tone99;
  CoreColor tone95;
  CoreColor tone90;
  CoreColor tone84;
  CoreColor tone77;
  CoreColor tone69;
  CoreColor tone50;
  CoreColor tone40;
  CoreColor tone31;
  CoreColor tone23;
  CoreColor tone16;
  CoreColor tone10;
  CoreColor black;

  static NeutralScale fromHue(double hue);
};

/// The tone scales of a generated palette. No equality of its own: palettes are told apart
/// by identity (see `CorePrimitiveSchemeSource`).
struct PrimitiveColors {
  NeutralScale neutral;
  ChromaticScale primary;
  ChromaticScale secondary;
  ChromaticScale tertiary;
  ChromaticScale success;
  ChromaticScale info;
  ChromaticScale warning;
  ChromaticScale error;

  struct Inputs {
    HslInput primary;
    HslInput secondary;
    HslInput tertiary;
    HslInput success;
    HslInput info;
    HslInput warning;
    HslInput error;
  };

  static PrimitiveColors generate(const Inputs& inputs);
};

}  // namespace tarvik
