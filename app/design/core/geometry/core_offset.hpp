#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace tarvik {

/// A displacement in logical pixels.
struct CoreOffset {
  double dx = 0;
  double dy = 0;

  /// "CoreOffset(dx, dy)".
  std::string toString() const;

  bool operator==(const CoreOffset&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const CoreOffset& v) {
  return out << v.toString();
}

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreOffset> {
  std::size_t operator()(const tarvik::CoreOffset& v) const;
};
