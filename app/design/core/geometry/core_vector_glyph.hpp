#pragma once

#include "app/design/core/geometry/core_layout_enums.hpp"

#include <cstddef>
#include <functional>
#include <string>

namespace tarvik {

/// A vector shape in its own view box. `path` is a space-separated list of the commands
/// "M" x y, "L" x y, "C" x1 y1 x2 y2 x y and "Z"; the kit scales it to the drawn size.
struct CoreVectorGlyph {
  std::string path{};
  double viewBoxWidth = 0;
  double viewBoxHeight = 0;
  CoreVectorFillRule fillRule = CoreVectorFillRule::nonZero;

  bool operator==(const CoreVectorGlyph&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreVectorGlyph> {
  std::size_t operator()(const tarvik::CoreVectorGlyph& v) const;
};
