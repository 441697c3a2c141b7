#pragma once

#include "app/design/core/styles/core_focus_outline_style.hpp"
#include "app/design/core/surface/core_surface_style.hpp"

#include <cstddef>
#include <functional>
#include <optional>

namespace tarvik {

/// The accessibility contract of a surface style, carried by its recipe for the components
/// that honour it: focus-ring overrides (ring width and the colour of the gap between
/// component and ring), the boundary mechanism, and how disabled controls show.
struct CoreSurfaceA11yContract {
  CoreFocusOutlineStyle focusOutline{};
  CoreSurfaceBoundaryMechanism boundary = CoreSurfaceBoundaryMechanism::stroke;
  /// Set (1.0) exactly where the boundary is a shadow.
  std::optional<double> boundaryStrength{};
  CoreSurfaceDisabledSignal disabledSignal = CoreSurfaceDisabledSignal::colorTokens;
  bool translucent = false;

  bool operator==(const CoreSurfaceA11yContract&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreSurfaceA11yContract> {
  std::size_t operator()(const tarvik::CoreSurfaceA11yContract& v) const;
};
