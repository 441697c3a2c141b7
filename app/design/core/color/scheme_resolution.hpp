#pragma once

#include "app/design/core/color/core_color.hpp"

namespace tarvik {

class CoreSurfaceRecipe;

/// The highlight of a surface: the surface converted to HSL, its lightness raised by 0.12
/// (at most 1.0), converted back with the same hue, saturation and alpha into a literal.
/// Reads the surface's channels, so it throws the unresolved-token `StateError` for a
/// surface without a value.
CoreColor deriveSurfaceHighlight(const CoreColor& surface);

/// The surface recipe of the application's themes: the `defaultStyle` recipe with the
/// application's (neutral) surface tuning applied.
CoreSurfaceRecipe resolveThemeRecipe();

}  // namespace tarvik
