#include "app/design/core/surface/core_surface_a11y_contract.hpp"

#include "platform/base/hash.hpp"

std::size_t std::hash<tarvik::CoreSurfaceA11yContract>::operator()(
    const tarvik::CoreSurfaceA11yContract& v) const {
  return tarvik::platform::hashOf(v.focusOutline, v.boundary, v.boundaryStrength, v.disabledSignal,
                                  v.translucent);
}
