#include "app/design/core/color/scheme_resolution.hpp"

#include "app/design/core/color/core_color_conversion.hpp"
#include "app/design/core/surface/core_surface_recipe.hpp"
#include "app/design/core/surface/core_surface_tuning.hpp"

#include <algorithm>

namespace tarvik {

CoreColor deriveSurfaceHighlight(const CoreColor& surface) {
  const HSLComponents hsl = CoreColorConversion::colorToHSL(surface);
  return CoreColorConversion::fromHSL(hsl.hue, hsl.saturation, std::min(hsl.lightness + 0.12, 1.0),
                                      hsl.alpha);
}

CoreSurfaceRecipe resolveThemeRecipe() {
  return CoreSurfaceTuning{}.applyTo(CoreSurfaceRecipe::of(CoreSurfaceStyleId::defaultStyle));
}

}  // namespace tarvik
