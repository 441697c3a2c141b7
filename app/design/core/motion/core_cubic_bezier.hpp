#pragma once

#include <cstddef>
#include <functional>

namespace tarvik {

/// A cubic timing curve from (0, 0) to (1, 1) by its two inner control points.
struct CoreCubicBezier {
  double x1 = 0;
  double y1 = 0;
  double x2 = 1;
  double y2 = 1;

  /// The curve's value at horizontal position `t`: 0 up to 0, 1 from 1, else found by
  /// bisecting the curve parameter.
  double transform(double t) const;

  /// (0, 0, 0.58, 1).
  static CoreCubicBezier easeOut() { return {0, 0, 0.58, 1}; }
  /// (0.42, 0, 1, 1).
  static CoreCubicBezier easeIn() { return {0.42, 0, 1, 1}; }

  bool operator==(const CoreCubicBezier&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreCubicBezier> {
  std::size_t operator()(const tarvik::CoreCubicBezier& v) const;
};
