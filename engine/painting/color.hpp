#pragma once

#include "engine/foundation/geometry.hpp"

#include <cstdint>

namespace tarvik::engine {

/// A 32-bit ARGB colour (non-premultiplied sRGB).
struct Color {
  std::uint32_t value = 0;

  constexpr Color() = default;
  constexpr explicit Color(std::uint32_t argb) : value(argb) {}
  static constexpr Color fromARGB(int a, int r, int g, int b) {
    return Color((std::uint32_t(a & 0xff) << 24) | (std::uint32_t(r & 0xff) << 16) | (std::uint32_t(g & 0xff) << 8) |
                 std::uint32_t(b & 0xff));
  }
  static Color fromRGBO(int r, int g, int b, double opacity) {
    return fromARGB(int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255)), r, g, b);
  }
  static constexpr Color transparent() { return Color(0); }
  static constexpr Color black() { return Color(0xFF000000); }
  static constexpr Color white() { return Color(0xFFFFFFFF); }

  constexpr int alpha() const { return int((value >> 24) & 0xff); }
  constexpr int red() const { return int((value >> 16) & 0xff); }
  constexpr int green() const { return int((value >> 8) & 0xff); }
  constexpr int blue() const { return int(value & 0xff); }
  double opacity() const { return alpha() / 255.0; }
  constexpr bool isOpaque() const { return alpha() == 255; }
  constexpr bool isTransparent() const { return alpha() == 0; }

  constexpr Color withAlpha(int a) const { return fromARGB(a, red(), green(), blue()); }
  Color withOpacity(double o) const { return withAlpha(int(std::lround(std::clamp(o, 0.0, 1.0) * 255))); }
  /// The alpha multiplied by `f` (clamped).
  Color scaleAlpha(double f) const { return withAlpha(int(std::lround(std::clamp(alpha() * f, 0.0, 255.0)))); }
  /// Relative luminance with the sRGB transfer function.
  double computeLuminance() const;

  constexpr bool operator==(const Color&) const = default;
  static Color lerp(Color a, Color b, double t);
};

}  // namespace tarvik::engine

template <>
struct std::hash<tarvik::engine::Color> {
  std::size_t operator()(const tarvik::engine::Color& c) const { return std::hash<std::uint32_t>{}(c.value); }
};
