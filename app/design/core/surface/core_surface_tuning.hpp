#pragma once

#include "app/design/core/surface/core_surface_recipe.hpp"

#include <cstddef>
#include <functional>

namespace tarvik {

/// The application-level adjustment of a surface recipe. The application runs the neutral
/// tuning (strength 0), which leaves every recipe as it is.
struct CoreSurfaceTuning {
  double amount = 0;

  /// The recipe as adjusted by this tuning. A tuning carries no overrides, so there is
  /// nothing to apply at any strength and the recipe comes back unchanged.
  CoreSurfaceRecipe applyTo(const CoreSurfaceRecipe& recipe) const;

  bool operator==(const CoreSurfaceTuning&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreSurfaceTuning> {
  std::size_t operator()(const tarvik::CoreSurfaceTuning& v) const;
};
