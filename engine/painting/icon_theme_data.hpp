#pragma once

#include "engine/painting/color.hpp"

#include "platform/base/hash.hpp"

#include <algorithm>
#include <optional>

namespace tarvik::engine {

/// How icons in a subtree are drawn: size in logical pixels, colour and opacity. Unset
/// fields are left to the enclosing icon theme.
struct IconThemeData {
  std::optional<double> size{};
  std::optional<Color> color{};
  std::optional<double> opacity{};

  /// This data with `other`'s set fields replacing its own.
  IconThemeData merge(const IconThemeData& other) const {
    return {other.size ? other.size : size, other.color ? other.color : color,
            other.opacity ? other.opacity : opacity};
  }

  bool operator==(const IconThemeData&) const = default;

  /// Field by field: a size or opacity set on one side only counts as 0 on the other; a
  /// colour set on one side only fades from or to transparent.
  static IconThemeData lerp(const IconThemeData& a, const IconThemeData& b, double t) {
    auto lerpOptional = [t](std::optional<double> x, std::optional<double> y) -> std::optional<double> {
      if (!x && !y) return std::nullopt;
      const double from = x.value_or(0);
      return from + (y.value_or(0) - from) * t;
    };
    std::optional<Color> color;
    if (a.color || b.color) {
      const Color from = a.color ? *a.color : b.color->withAlpha(0);
      const Color to = b.color ? *b.color : a.color->withAlpha(0);
      color = Color::lerp(from, to, t);
    }
    std::optional<double> opacity = lerpOptional(a.opacity, b.opacity);
    if (opacity) opacity = std::clamp(*opacity, 0.0, 1.0);
    return {lerpOptional(a.size, b.size), color, opacity};
  }
};

}  // namespace tarvik::engine

template <>
struct std::hash<tarvik::engine::IconThemeData> {
  std::size_t operator()(const tarvik::engine::IconThemeData& v) const {
    return tarvik::platform::hashOf(v.size, v.color, v.opacity);
  }
};
