#pragma once

#include "app/design/core/color/core_color_scheme.hpp"

#include <cstddef>
#include <functional>

namespace tarvik {

/// How a surface style bends colours: `emphasis` pushes the outlines toward the lightness
/// of the text colour, `unifyContainers` gives the low, middle and high containers the
/// surface colour, and `accentShift` moves the accents' OKLch lightness. Every recipe of the
/// kit has no tint and no accent shift.
struct CoreSurfaceColorConstraint {
  double tint = 0;
  double emphasis = 0;
  double accentShift = 0;
  bool unifyContainers = false;

  /// The scheme bent by this constraint; the neutral constraint (no emphasis, containers
  /// not unified) returns it unchanged. The scheme's colours must be resolved.
  CoreColorScheme apply(const CoreColorScheme& scheme) const;

  /// Compares `emphasis` and `unifyContainers`.
  friend bool operator==(const CoreSurfaceColorConstraint& a, const CoreSurfaceColorConstraint& b) {
    return a.emphasis == b.emphasis && a.unifyContainers == b.unifyContainers;
  }
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreSurfaceColorConstraint> {
  std::size_t operator()(const tarvik::CoreSurfaceColorConstraint& v) const;
};
