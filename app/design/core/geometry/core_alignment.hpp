#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace tarvik {

/// A point in a box, each axis from -1 (top start) through 0 (centre) to 1 (bottom end);
/// the kit reads `x` relative to the reading direction.
struct CoreAlignment {
  double x = 0;
  double y = 0;

  /// "CoreAlignment(x, y)".
  std::string toString() const;

  bool operator==(const CoreAlignment&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const CoreAlignment& v) {
  return out << v.toString();
}

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreAlignment> {
  std::size_t operator()(const tarvik::CoreAlignment& v) const;
};
