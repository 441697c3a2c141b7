#pragma once

#include "app/design/core/motion/liquid_morph.hpp"
#include "app/design/core/surface/core_surface_a11y_contract.hpp"
#include "app/design/core/surface/core_surface_color_constraint.hpp"
#include "app/design/core/surface/core_surface_geometry_constraint.hpp"
#include "app/design/core/surface/core_surface_refraction.hpp"
#include "app/design/core/surface/core_surface_style.hpp"
#include "app/design/core/surface/core_surface_token.hpp"
#include "app/design/core/surface/core_surface_typography_constraint.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tarvik {

/// Everything a surface style means: its accessibility contract, the constraints that bend
/// colours, geometry and type, the glass materials of the two surface roles and of nested
/// surfaces, the spring with which overlays morph open, and the lens of glass.
struct CoreSurfaceRecipe {
  using NestedSurfaces = std::map<CoreSurfaceRole, std::vector<CoreSurfaceToken>>;

  CoreSurfaceStyleId id = CoreSurfaceStyleId::defaultStyle;
  CoreSurfaceA11yContract accessibility{};
  CoreSurfaceColorConstraint color{};
  CoreSurfaceGeometryConstraint geometry{};
  CoreSurfaceTypographyConstraint typography{};
  /// The material of content surfaces at nesting depth 0.
  std::optional<CoreSurfaceToken> material{};
  /// The material of functional surfaces at depth 0; absent = `material`.
  std::optional<CoreSurfaceToken> functionalSurface{};
  /// Materials for nesting depths 1, 2, …; the last entry serves every deeper level.
  std::optional<NestedSurfaces> nestedSurfaces{};
  std::optional<CoreMorphSpring> overlayMorph{};
  std::optional<CoreSurfaceRefraction> refraction{};

  /// The style's constant recipe; a style without one gets the `defaultStyle` recipe. The
  /// same object for the same style on every call.
  static const CoreSurfaceRecipe& of(CoreSurfaceStyleId id);

  struct Changes {
    std::optional<CoreSurfaceColorConstraint> color{};
    std::optional<CoreSurfaceGeometryConstraint> geometry{};
  };
  CoreSurfaceRecipe copyWith(const Changes& changes) const;

  bool operator==(const CoreSurfaceRecipe&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreSurfaceRecipe> {
  std::size_t operator()(const tarvik::CoreSurfaceRecipe& v) const;
};
