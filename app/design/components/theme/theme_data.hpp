#pragma once

#include "app/design/components/theme/icon_theme_properties.hpp"

#include "app/design/core/color/core_brightness.hpp"
#include "app/design/core/color/core_color_scheme.hpp"
#include "app/design/core/motion/liquid_morph.hpp"
#include "app/design/core/quality/core_quality_ladder.hpp"
#include "app/design/core/styles/core_component_theme.hpp"
#include "app/design/core/surface/core_surface_geometry_constraint.hpp"
#include "app/design/core/surface/core_surface_recipe.hpp"
#include "app/design/core/surface/core_surface_refraction.hpp"
#include "app/design/core/surface/core_surface_token.hpp"
#include "app/design/core/theme/core_theme_data.hpp"
#include "app/design/core/typography/core_typography.hpp"

#include "engine/painting/types.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace tarvik::kit {

/// The body shade of glass surfaces. No theme of the kit sets one; surfaces only start
/// loading their refraction program when a theme carries it.
struct CoreSurfaceBodyShade {
  double strength = 0;
  bool operator==(const CoreSurfaceBodyShade&) const = default;
};

/// The kit theme: the one immutable record every kit view reads (through `Theme::of`) to
/// resolve colours, type, icon sizes, scaling and surface material.
///
/// Made from a design-token theme by `fromCore`, derived per window by the layer stack and
/// changed with `copyWith`. Copies are cheap enough to pass by value, but views should
/// hold the theme they read rather than copy it in hot paths.
class ThemeData {
 public:
  using NestedSurfaces = CoreSurfaceRecipe::NestedSurfaces;

  /// The kit theme of a design-token theme: its colours resolved for its brightness, its
  /// typography and icon ladder scaled by its text scaling (the very same typography when
  /// the scaling is exactly 1), its radius scaling, `scaling` 1 and no surface material.
  static ThemeData fromCore(const CoreThemeData& core);

  const ResolvedColorScheme& colorScheme() const { return colorScheme_; }
  const std::optional<CoreComponentTheme>& coreComponentTheme() const { return coreComponentTheme_; }
  DesignSystem designSystem() const { return DesignSystem::kuvo; }
  const CoreSurfaceGeometryConstraint& geometry() const { return geometry_; }
  const CoreTypography& typography() const { return typography_; }
  double radiusScaling() const { return radiusScaling_; }
  double scaling() const { return scaling_; }
  const IconThemeProperties& iconTheme() const { return iconTheme_; }
  std::optional<double> surfaceOpacity() const { return surfaceOpacity_; }
  std::optional<double> surfaceBlur() const { return surfaceBlur_; }
  bool reduceTransparency() const { return reduceTransparency_; }
  CoreQualityTier surfaceQuality() const { return surfaceQuality_; }
  std::optional<double> surfaceSaturation() const { return surfaceSaturation_; }
  std::optional<double> surfaceBackdropBrightness() const { return surfaceBackdropBrightness_; }
  const std::optional<CoreSurfaceEdgeSheen>& surfaceSheen() const { return surfaceSheen_; }
  std::optional<bool> surfaceDrawsOwnEdge() const { return surfaceDrawsOwnEdge_; }
  const std::optional<CoreMorphSpring>& overlayMorph() const { return overlayMorph_; }
  const std::optional<CoreSurfaceRefraction>& surfaceRefraction() const { return surfaceRefraction_; }
  const std::optional<CoreSurfaceBodyShade>& surfaceBodyShade() const { return surfaceBodyShade_; }
  const std::optional<CoreSurfaceToken>& functionalSurface() const { return functionalSurface_; }
  const std::optional<NestedSurfaces>& nestedSurfaces() const { return nestedSurfaces_; }

  /// Light when the relative luminance of the scheme's `surface` is 0.5 or more.
  engine::Brightness brightness() const;
  CoreBrightness coreBrightness() const;

  /// The material of a surface of `role` at nesting `depth`: the functional material for
  /// functional surfaces when set, else the content material; from depth 1 on, the nested
  /// list of the role (its last entry for every deeper level) when it has entries.
  std::optional<CoreSurfaceToken> surfaceFor(CoreSurfaceRole role, int depth = 0) const;

  /// Fields to change. An absent member keeps the field; for fields that may be empty
  /// the inner optional is the new value, so `std::optional<double>{}` empties one.
  struct Changes {
    /// Resolved for this theme's core brightness before it is stored.
    std::optional<CoreColorScheme> colorScheme{};
    std::optional<std::optional<CoreComponentTheme>> coreComponentTheme{};
    std::optional<CoreSurfaceGeometryConstraint> geometry{};
    std::optional<CoreTypography> typography{};
    std::optional<double> radiusScaling{};
    std::optional<double> scaling{};
    std::optional<IconThemeProperties> iconTheme{};
    std::optional<std::optional<double>> surfaceOpacity{};
    std::optional<std::optional<double>> surfaceBlur{};
    std::optional<bool> reduceTransparency{};
    std::optional<CoreQualityTier> surfaceQuality{};
    std::optional<std::optional<double>> surfaceSaturation{};
    std::optional<std::optional<double>> surfaceBackdropBrightness{};
    std::optional<std::optional<CoreSurfaceEdgeSheen>> surfaceSheen{};
    std::optional<std::optional<bool>> surfaceDrawsOwnEdge{};
    std::optional<std::optional<CoreMorphSpring>> overlayMorph{};
    std::optional<std::optional<CoreSurfaceRefraction>> surfaceRefraction{};
    std::optional<std::optional<CoreSurfaceBodyShade>> surfaceBodyShade{};
    std::optional<std::optional<CoreSurfaceToken>> functionalSurface{};
    std::optional<std::optional<NestedSurfaces>> nestedSurfaces{};
  };
  ThemeData copyWith(const Changes& changes) const;

  /// Colours and the numeric surface settings blend; everything else switches from `a`'s
  /// value to `b`'s at t = 0.5.
  static ThemeData lerp(const ThemeData& a, const ThemeData& b, double t);

  /// Equality leaves out the design system, `reduceTransparency` and `surfaceQuality`;
  /// the hash leaves out the same fields, so equal themes hash equal.
  friend bool operator==(const ThemeData& a, const ThemeData& b);

  /// "ThemeData(colorScheme: …, radiusScaling: …, scaling: …, iconTheme: …,
  /// surfaceOpacity: …, surfaceBlur: …)".
  std::string toString() const;

 private:
  explicit ThemeData(ResolvedColorScheme scheme) : colorScheme_(std::move(scheme)) {}
  std::optional<CoreSurfaceToken> contentMaterial() const;

  ResolvedColorScheme colorScheme_;
  std::optional<CoreComponentTheme> coreComponentTheme_{};
  CoreSurfaceGeometryConstraint geometry_{};
  CoreTypography typography_ = defaultTypography();
  double radiusScaling_ = 1.0;
  double scaling_ = 1.0;
  IconThemeProperties iconTheme_{};
  std::optional<double> surfaceOpacity_{};
  std::optional<double> surfaceBlur_{};
  bool reduceTransparency_ = false;
  CoreQualityTier surfaceQuality_ = CoreQualityTier::full;
  std::optional<double> surfaceSaturation_{};
  std::optional<double> surfaceBackdropBrightness_{};
  std::optional<CoreSurfaceEdgeSheen> surfaceSheen_{};
  std::optional<bool> surfaceDrawsOwnEdge_ = false;
  std::optional<CoreMorphSpring> overlayMorph_{};
  std::optional<CoreSurfaceRefraction> surfaceRefraction_{};
  std::optional<CoreSurfaceBodyShade> surfaceBodyShade_{};
  std::optional<CoreSurfaceToken> functionalSurface_{};
  std::optional<NestedSurfaces> nestedSurfaces_{};

  friend struct std::hash<ThemeData>;
};

inline std::ostream& operator<<(std::ostream& out, const ThemeData& theme) { return out << theme.toString(); }

}  // namespace tarvik::kit

template <>
struct std::hash<tarvik::kit::CoreSurfaceBodyShade> {
  std::size_t operator()(const tarvik::kit::CoreSurfaceBodyShade& v) const;
};

template <>
struct std::hash<tarvik::kit::ThemeData> {
  std::size_t operator()(const tarvik::kit::ThemeData& v) const;
};
