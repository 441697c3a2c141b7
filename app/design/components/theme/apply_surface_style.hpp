#pragma once

#include "app/design/components/theme/theme_data.hpp"

#include "app/design/core/layout/core_breakpoint.hpp"
#include "app/design/core/surface/core_surface_style.hpp"
#include "app/design/core/surface/core_surface_tuning.hpp"

namespace tarvik::kit {

/// The theme folded for the window it lands in: the app's surface recipe (its style with
/// the app's tuning) sets geometry for the theme's brightness and the pixel ratio, bends
/// the colours, and gives the surface material, overlay morph and refraction; the
/// typography is re-sized for `tier` and bent by the recipe's type constraint.
///
/// High contrast keeps the colours as they are and drops refraction and self-drawn edges,
/// while blur, opacity, saturation and sheen still come from the material. Steps that
/// change nothing leave their fields as they were, so a neutral recipe at `desktop`
/// returns an equal theme.
ThemeData applySurfaceStyle(const ThemeData& theme, bool highContrast, CoreBreakpointTier tier,
                            double devicePixelRatio, CoreSurfaceStyleId style = CoreSurfaceStyleId::defaultStyle,
                            const CoreSurfaceTuning& tuning = {});

}  // namespace tarvik::kit
