#include "app/design/core/surface/core_surface_tuning.hpp"

#include "platform/base/hash.hpp"

namespace tarvik {

CoreSurfaceRecipe CoreSurfaceTuning::applyTo(const CoreSurfaceRecipe& recipe) const {
  return recipe;
}

}  // namespace tarvik

std::size_t std::hash<tarvik::CoreSurfaceTuning>::operator()(
    const tarvik::CoreSurfaceTuning& v) const {
  return tarvik::platform::hashOf(v.amount);
}
