#pragma once

#include "app/design/core/color/core_brightness.hpp"
#include "app/design/core/color/core_color_scheme.hpp"
#include "app/design/core/color/primitive_colors.hpp"

namespace tarvik {

/// Turns a generated palette's tone scales into complete schemes: a fixed table picks the
/// stop of each slot, the primary container is chosen by contrast
/// (`CorePrimaryContainerGap`), and the high-contrast variants move 37 slots to the extreme
/// stops. Every scheme is finished with the syntax and category palettes.
class CoreSemanticMapping {
 public:
  static CoreColorScheme light(const PrimitiveColors& primitives);
  static CoreColorScheme dark(const PrimitiveColors& primitives);
  static CoreColorScheme highContrastLight(const PrimitiveColors& primitives);
  static CoreColorScheme highContrastDark(const PrimitiveColors& primitives);

  /// Replaces the 37 raised slots of the brightness and refills the category slots in
  /// high contrast; every other slot (the syntax slots too) stays.
  static CoreColorScheme raiseContrast(const CoreColorScheme& scheme,
                                       const PrimitiveColors& primitives,
                                       CoreBrightness brightness);
};

}  // namespace tarvik
