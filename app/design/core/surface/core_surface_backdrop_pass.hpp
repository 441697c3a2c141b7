#pragma once

#include "app/design/core/surface/core_surface_refraction.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace tarvik {

/// What a glass surface does to its backdrop: blur, saturation and brightness factors
/// (absent = unchanged), the lens, and the strength of the body shade. The model's frost
/// term is never set, so it has no field here and always prints as null.
struct CoreSurfaceBackdropPass {
  double blur = 0;
  std::optional<double> saturation{};
  std::optional<double> brightness{};
  std::optional<CoreSurfaceRefraction> refraction{};
  double bodyShade = 0;

  /// Itself when `f` ≥ 1; else blur and body shade scaled by `f`, saturation and
  /// brightness moved toward 1, and the refraction dissolved at `f`.
  CoreSurfaceBackdropPass dissolvedAt(double f) const;

  /// "CoreSurfaceBackdropPass(blur: …, saturation: …, brightness: …, frost: null,
  /// refraction: …, bodyShade: …)".
  std::string toString() const;

  bool operator==(const CoreSurfaceBackdropPass&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreSurfaceBackdropPass> {
  std::size_t operator()(const tarvik::CoreSurfaceBackdropPass& v) const;
};
