#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace tarvik {

/// Insets of the four sides in logical pixels. When `directional`, `left` is the start side
/// and `right` the end side of the reading direction.
struct CoreEdgeInsets {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  bool directional = false;

  static CoreEdgeInsets all(double value) { return {value, value, value, value, false}; }
  static CoreEdgeInsets symmetric(double horizontal, double vertical) {
    return {horizontal, vertical, horizontal, vertical, false};
  }

  struct Changes {
    std::optional<double> left{};
    std::optional<double> top{};
    std::optional<double> right{};
    std::optional<double> bottom{};
  };
  /// The given sides replaced; `directional` carries over.
  CoreEdgeInsets copyWith(const Changes& changes) const;

  /// "CoreEdgeInsets(l, t, r, b)" or "CoreEdgeInsets.directional(start: …, top: …, end: …,
  /// bottom: …)".
  std::string toString() const;

  bool operator==(const CoreEdgeInsets&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const CoreEdgeInsets& v) {
  return out << v.toString();
}

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreEdgeInsets> {
  std::size_t operator()(const tarvik::CoreEdgeInsets& v) const;
};
