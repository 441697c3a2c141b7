#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace tarvik {

/// Opacity (0–1) of the interaction overlay in each state.
struct CoreStateLayer {
  double hover = 0;
  double focus = 0;
  double pressed = 0;

  /// "CoreStateLayer(hover: h, focus: f, pressed: p)".
  std::string toString() const;

  bool operator==(const CoreStateLayer&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const CoreStateLayer& v) {
  return out << v.toString();
}

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreStateLayer> {
  std::size_t operator()(const tarvik::CoreStateLayer& v) const;
};
