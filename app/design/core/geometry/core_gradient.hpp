#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_alignment.hpp"
#include "app/design/core/geometry/core_layout_enums.hpp"

#include <cstddef>
#include <functional>
#include <vector>

namespace tarvik {

/// A gradient: a linear one runs from `begin` to `end`; the kit draws a radial one centred
/// in the box with radius 0.5 and ignores `begin` and `end`. One stop (0–1) per colour.
struct CoreGradient {
  CoreGradientType type = CoreGradientType::linear;
  std::vector<CoreColor> colors{};
  std::vector<double> stops{};
  CoreAlignment begin{};
  CoreAlignment end{};

  bool operator==(const CoreGradient&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreGradient> {
  std::size_t operator()(const tarvik::CoreGradient& v) const;
};
