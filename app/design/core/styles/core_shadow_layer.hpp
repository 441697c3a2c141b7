#pragma once

#include <cstddef>
#include <functional>
#include <ostream>

namespace tarvik {

/// One layer of a drop or inner shadow. It carries no colour: the kit paints every layer
/// in the theme's "shadow" colour scaled by the layer's `opacity`.
struct CoreShadowLayer {
  double blurRadius = 0;
  bool inset = false;
  double offsetX = 0;
  double offsetY = 0;
  double opacity = 0;
  double spreadRadius = 0;

  bool operator==(const CoreShadowLayer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CoreShadowLayer& layer);

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreShadowLayer> {
  std::size_t operator()(const tarvik::CoreShadowLayer& v) const;
};
