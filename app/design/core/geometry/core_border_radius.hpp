#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace tarvik {

/// Circular corner radii in logical pixels.
struct CoreBorderRadius {
  double topLeft = 0;
  double topRight = 0;
  double bottomLeft = 0;
  double bottomRight = 0;

  static CoreBorderRadius circular(double radius) { return {radius, radius, radius, radius}; }

  /// "CoreBorderRadius(tl=4.0, tr=4.0, bl=0.0, br=0.0)".
  std::string toString() const;

  bool operator==(const CoreBorderRadius&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const CoreBorderRadius& v) {
  return out << v.toString();
}

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreBorderRadius> {
  std::size_t operator()(const tarvik::CoreBorderRadius& v) const;
};
