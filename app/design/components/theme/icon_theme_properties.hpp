#pragma once

#include "engine/painting/icon_theme_data.hpp"

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace tarvik::kit {

/// The kit's ladder of eleven icon sizes, smallest first.
struct IconThemeProperties {
  engine::IconThemeData x4Small{.size = 6};
  engine::IconThemeData x3Small{.size = 8};
  engine::IconThemeData x2Small{.size = 10};
  engine::IconThemeData xSmall{.size = 12};
  engine::IconThemeData small{.size = 16};
  engine::IconThemeData medium{.size = 20};
  engine::IconThemeData large{.size = 24};
  engine::IconThemeData xLarge{.size = 32};
  engine::IconThemeData x2Large{.size = 40};
  engine::IconThemeData x3Large{.size = 48};
  engine::IconThemeData x4Large{.size = 56};

  /// Every entry that has a size gets it multiplied by `factor`.
  IconThemeProperties scale(double factor) const;
  static IconThemeProperties lerp(const IconThemeProperties& a, const IconThemeProperties& b, double t);

  /// "IconThemeProperties(x4Small: …, x3Small: …, …, x4Large: …)".
  std::string toString() const;

  bool operator==(const IconThemeProperties&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const IconThemeProperties& v) { return out << v.toString(); }

}  // namespace tarvik::kit

template <>
struct std::hash<tarvik::kit::IconThemeProperties> {
  std::size_t operator()(const tarvik::kit::IconThemeProperties& v) const;
};
