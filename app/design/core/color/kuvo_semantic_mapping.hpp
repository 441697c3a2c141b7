#pragma once

#include "app/design/core/color/core_brightness.hpp"
#include "app/design/core/color/core_color_scheme.hpp"

namespace tarvik {

/// The kit's own hand-tuned palette: fixed tables of opaque colours for light, dark and
/// their high-contrast variants, finished with the syntax and category palettes. These are
/// the design system's default schemes.
class KuvoSemanticMapping {
 public:
  static CoreColorScheme light();
  static CoreColorScheme dark();
  /// `raiseContrast(light(), light)`, equal to the high-contrast light table.
  static CoreColorScheme highContrastLight();
  /// `raiseContrast(dark(), dark)`, equal to the high-contrast dark table.
  static CoreColorScheme highContrastDark();

  /// `scheme` with every slot in which the kit's base and high-contrast tables of that
  /// brightness differ taken from the high-contrast table; every other slot is kept.
  static CoreColorScheme raiseContrast(const CoreColorScheme& scheme, CoreBrightness brightness);
};

namespace detail {

/// The kit's base scheme of a brightness, built once and shared.
const CoreColorScheme& houseScheme(CoreBrightness brightness);

}  // namespace detail

}  // namespace tarvik
