#include "app/design/core/surface/core_surface_recipe.hpp"

#include "platform/base/hash.hpp"

#include <array>

namespace tarvik {

namespace {

CoreSurfaceGeometryConstraint softGeometry() {
  CoreSurfaceGeometryConstraint soft;
  soft.shadowSoftness = 2.0;
  soft.mirrorShadows = true;
  return soft;
}

CoreSurfaceGeometryConstraint clayGeometry() {
  CoreSurfaceGeometryConstraint clay;
  clay.minRadius = 16;
  clay.maxRadius = 32;
  clay.shadowSoftness = 1.6;
  clay.rim = {{.blurRadius = 6,
               .inset = true,
               .offsetX = 0,
               .offsetY = 2,
               .opacity = 0.55,
               .spreadRadius = 0}};
  return clay;
}

CoreSurfaceGeometryConstraint brutalGeometry() {
  CoreSurfaceGeometryConstraint brutal;
  brutal.maxRadius = 6;
  brutal.minStrokeWidth = 4;
  brutal.shadowSoftness = 0.0;
  brutal.castOffset = CoreOffset{4, 4};
  brutal.castOpacity = 1.0;
  brutal.cast = {{.blurRadius = 0,
                  .inset = false,
                  .offsetX = 4,
                  .offsetY = 4,
                  .opacity = 1.0,
                  .spreadRadius = 0}};
  brutal.borderWidth = 4;
  return brutal;
}

// The one glass material of the kit, with its edge sheen and bevel.
CoreSurfaceToken glassToken() {
  const CoreSurfaceEdgeBevel bevel{
      .thickness = 2,
      .lightAngle = -45,
      .lightIntensity = 0.8,
      .glowSpread = 12,
      .rimWidth = 2,
      .rimIntensity = 1,
  };
  const CoreSurfaceEdgeSheen sheen{
      .width = 1,
      .lightColor = CoreColor(CoreColorToken::outline, 0.16),
      .darkColor = CoreColor(CoreColorToken::outline, 0.25),
      .fade = 0.18,
      .bevel = bevel,
  };
  return {
      .type = SurfaceType::glass,
      .elevation = 0,
      .opacity = {0.5, 0.6},
      .blurRadius = 4,
      .saturation = 1.6,
      .backdropBrightness = {0.92, 0.6},
      .sheen = sheen,
      .drawsOwnEdge = true,
  };
}

// Nested glass does not blur or darken its backdrop again.
CoreSurfaceToken nestedGlassToken() {
  CoreSurfaceToken token = glassToken();
  token.blurRadius.reset();
  token.backdropBrightness = {1.0, 1.0};
  return token;
}

CoreSurfaceA11yContract contract(double outlineWidth, std::optional<CoreColor> gapColor,
                                 CoreSurfaceBoundaryMechanism boundary,
                                 CoreSurfaceDisabledSignal disabled, bool translucent) {
  CoreSurfaceA11yContract out;
  out.focusOutline.width = outlineWidth;
  out.focusOutline.gapColor = std::move(gapColor);
  out.boundary = boundary;
  if (boundary == CoreSurfaceBoundaryMechanism::shadow) out.boundaryStrength = 1.0;
  out.disabledSignal = disabled;
  out.translucent = translucent;
  return out;
}

std::array<CoreSurfaceRecipe, 5> buildRecipes() {
  using Boundary = CoreSurfaceBoundaryMechanism;
  using Disabled = CoreSurfaceDisabledSignal;

  CoreSurfaceRecipe defaultStyle;
  defaultStyle.id = CoreSurfaceStyleId::defaultStyle;

  CoreSurfaceRecipe liquidGlass;
  liquidGlass.id = CoreSurfaceStyleId::liquidGlass;
  liquidGlass.accessibility =
      contract(3, CoreColor(0x00000000u), Boundary::shadow, Disabled::flattenedSurface, true);
  liquidGlass.material = glassToken();
  liquidGlass.functionalSurface = glassToken();
  liquidGlass.nestedSurfaces = CoreSurfaceRecipe::NestedSurfaces{
      {CoreSurfaceRole::content, {nestedGlassToken()}},
      {CoreSurfaceRole::functional, {nestedGlassToken()}},
  };
  liquidGlass.overlayMorph = CoreMorphSpring{CoreMorphSpeed::fast};
  liquidGlass.refraction = CoreSurfaceRefraction{
      .bezel = 0.27,
      .strength = 0.8,
      .refractiveIndex = 1.5,
      .dispersion = 0.5,
      .lens = 0.08,
      .fallbackBlurAdd = 4,
      .model = CoreRefractionModel::snell,
  };

  CoreSurfaceRecipe neoBrutalism;
  neoBrutalism.id = CoreSurfaceStyleId::neoBrutalism;
  neoBrutalism.accessibility = contract(6, CoreColor(CoreColorToken::surface), Boundary::stroke,
                                        Disabled::colorTokens, false);
  neoBrutalism.color.emphasis = 1.0;
  neoBrutalism.geometry = brutalGeometry();
  neoBrutalism.typography.minFontWeight = 600;

  CoreSurfaceRecipe claymorphism;
  claymorphism.id = CoreSurfaceStyleId::claymorphism;
  claymorphism.accessibility =
      contract(2, std::nullopt, Boundary::stroke, Disabled::colorTokens, false);
  claymorphism.geometry = clayGeometry();

  CoreSurfaceRecipe neumorphism;
  neumorphism.id = CoreSurfaceStyleId::neumorphism;
  neumorphism.accessibility =
      contract(3, std::nullopt, Boundary::shadow, Disabled::flattenedSurface, false);
  neumorphism.color.emphasis = 0.5;
  neumorphism.color.unifyContainers = true;
  neumorphism.geometry = softGeometry();

  return {defaultStyle, liquidGlass, neoBrutalism, claymorphism, neumorphism};
}

}  // namespace

const CoreSurfaceRecipe& CoreSurfaceRecipe::of(CoreSurfaceStyleId id) {
  static const std::array<CoreSurfaceRecipe, 5> recipes = buildRecipes();
  const auto index = static_cast<std::size_t>(id);
  return index < recipes.size() ? recipes[index] : recipes[0];
}

CoreSurfaceRecipe CoreSurfaceRecipe::copyWith(const Changes& changes) const {
  CoreSurfaceRecipe out = *this;
  if (changes.color) out.color = *changes.color;
  if (changes.geometry) out.geometry = *changes.geometry;
  return out;
}

}  // namespace tarvik

std::size_t std::hash<tarvik::CoreSurfaceRecipe>::operator()(
    const tarvik::CoreSurfaceRecipe& v) const {
  std::size_t nested = 0;
  if (v.nestedSurfaces) {
    // Independent of the entries' order, as equality is.
    for (const auto& [role, tokens] : *v.nestedSurfaces) {
      nested ^= tarvik::platform::hashOf(role, tokens);
    }
  }
  return tarvik::platform::hashOf(v.id, v.accessibility, v.color, v.geometry, v.typography,
                                  v.material, v.functionalSurface, nested, v.overlayMorph,
                                  v.refraction);
}
