#include "app/design/components/theme/apply_surface_style.hpp"

#include "app/design/core/quality/core_quality_ladder.hpp"
#include "app/design/core/surface/core_surface_recipe.hpp"

namespace tarvik::kit {

ThemeData applySurfaceStyle(const ThemeData& theme, bool highContrast, CoreBreakpointTier tier,
                            double devicePixelRatio, CoreSurfaceStyleId style, const CoreSurfaceTuning& tuning) {
  const CoreSurfaceRecipe recipe = tuning.applyTo(CoreSurfaceRecipe::of(style));
  const CoreQualityLadder& ladder = CoreQualityLadder::kit();
  constexpr CoreQualityTier quality = CoreQualityTier::full;
  const CoreBrightness brightness = theme.coreBrightness();
  ThemeData result = theme;

  const CoreSurfaceGeometryConstraint geometry =
      recipe.geometry.atBrightness(brightness).atDevicePixelRatio(devicePixelRatio);
  if (!geometry.isIdentity()) result = result.copyWith({.geometry = geometry});

  if (!highContrast && !(recipe.color == CoreSurfaceColorConstraint{}))
    result = result.copyWith({.colorScheme = recipe.color.apply(result.colorScheme())});

  if (const std::optional<CoreSurfaceToken> material = ladder.settle(recipe.material, quality)) {
    const bool dark = brightness == CoreBrightness::dark;
    std::optional<CoreSurfaceToken> functional =
        ladder.settle(recipe.functionalSurface ? recipe.functionalSurface : recipe.material, quality);
    if (functional && highContrast) functional = functional->copyWith({.drawsOwnEdge = false});
    result = result.copyWith({
        .surfaceOpacity = std::optional<double>(dark ? material->opacity.dark : material->opacity.light),
        .surfaceBlur = material->blurRadius,
        .surfaceSaturation = std::optional<double>(material->saturation),
        .surfaceBackdropBrightness =
            std::optional<double>(dark ? material->backdropBrightness.dark : material->backdropBrightness.light),
        .surfaceSheen = material->sheen,
        .surfaceDrawsOwnEdge = std::optional<bool>(material->drawsOwnEdge && !highContrast),
        .functionalSurface = functional,
        .nestedSurfaces = recipe.nestedSurfaces,
    });
  }

  if (recipe.overlayMorph) result = result.copyWith({.overlayMorph = recipe.overlayMorph});

  if (const auto refraction = ladder.settleRefraction(recipe.refraction, quality); refraction && !highContrast)
    result = result.copyWith({.surfaceRefraction = refraction});

  if (CoreTypography atTier = result.typography().atTier(tier); !(atTier == result.typography()))
    result = result.copyWith({.typography = std::move(atTier)});

  if (recipe.typography.minFontWeight)
    result = result.copyWith({.typography = recipe.typography.apply(result.typography())});

  return result;
}

}  // namespace tarvik::kit
