#include "app/design/core/surface/core_surface_typography_constraint.hpp"

#include "platform/base/hash.hpp"

#include <algorithm>

namespace tarvik {

CoreTypography CoreSurfaceTypographyConstraint::apply(const CoreTypography& typography) const {
  if (!minFontWeight) return typography;
  const int minimum = *minFontWeight;
  return typography.map([minimum](const CoreTextStyle& style) {
    if (!style.fontWeight) return style;
    return style.copyWith({.fontWeight = std::max(*style.fontWeight, minimum)});
  });
}

}  // namespace tarvik

std::size_t std::hash<tarvik::CoreSurfaceTypographyConstraint>::operator()(
    const tarvik::CoreSurfaceTypographyConstraint& v) const {
  return tarvik::platform::hashOf(v.minFontWeight);
}
