#pragma once

#include "platform/base/hash.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

namespace tarvik::engine {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

/// Linear interpolation of two numbers.
inline double lerpDouble(double a, double b, double t) { return a + (b - a) * t; }

struct Offset {
  double dx = 0;
  double dy = 0;

  static constexpr Offset zero() { return {}; }
  double distance() const { return std::hypot(dx, dy); }
  double distanceSquared() const { return dx * dx + dy * dy; }
  double direction() const { return std::atan2(dy, dx); }
  bool isFinite() const { return std::isfinite(dx) && std::isfinite(dy); }
  Offset translate(double x, double y) const { return {dx + x, dy + y}; }
  Offset scale(double sx, double sy) const { return {dx * sx, dy * sy}; }

  Offset operator+(Offset o) const { return {dx + o.dx, dy + o.dy}; }
  Offset operator-(Offset o) const { return {dx - o.dx, dy - o.dy}; }
  Offset operator-() const { return {-dx, -dy}; }
  Offset operator*(double f) const { return {dx * f, dy * f}; }
  Offset operator/(double f) const { return {dx / f, dy / f}; }
  Offset& operator+=(Offset o) { dx += o.dx; dy += o.dy; return *this; }
  bool operator==(const Offset&) const = default;

  static Offset lerp(Offset a, Offset b, double t) { return {lerpDouble(a.dx, b.dx, t), lerpDouble(a.dy, b.dy, t)}; }
};

struct Size {
  double width = 0;
  double height = 0;

  static constexpr Size zero() { return {}; }
  static constexpr Size infinite() { return {kInfinity, kInfinity}; }
  static constexpr Size square(double d) { return {d, d}; }
  bool isEmpty() const { return width <= 0 || height <= 0; }
  bool isFinite() const { return std::isfinite(width) && std::isfinite(height); }
  double shortestSide() const { return std::min(std::abs(width), std::abs(height)); }
  double longestSide() const { return std::max(std::abs(width), std::abs(height)); }
  double aspectRatio() const { return height != 0 ? width / height : (width > 0 ? kInfinity : 0); }
  bool contains(Offset p) const { return p.dx >= 0 && p.dx < width && p.dy >= 0 && p.dy < height; }
  Offset center(Offset origin = {}) const { return {origin.dx + width / 2, origin.dy + height / 2}; }
  Offset bottomRight(Offset origin = {}) const { return {origin.dx + width, origin.dy + height}; }

  Size operator*(double f) const { return {width * f, height * f}; }
  Size operator/(double f) const { return {width / f, height / f}; }
  Size operator+(Offset o) const { return {width + o.dx, height + o.dy}; }
  Offset operator-(Size o) const { return {width - o.width, height - o.height}; }
  bool operator==(const Size&) const = default;

  static Size lerp(Size a, Size b, double t) { return {lerpDouble(a.width, b.width, t), lerpDouble(a.height, b.height, t)}; }
};

/// An axis-aligned rectangle by its edges (left, top, right, bottom).
struct Rect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  static constexpr Rect fromLTRB(double l, double t, double r, double b) { return {l, t, r, b}; }
  static constexpr Rect fromLTWH(double l, double t, double w, double h) { return {l, t, l + w, t + h}; }
  static Rect fromOffsetSize(Offset o, Size s) { return fromLTWH(o.dx, o.dy, s.width, s.height); }
  static Rect fromCenter(Offset c, double w, double h) { return fromLTWH(c.dx - w / 2, c.dy - h / 2, w, h); }
  static Rect fromCircle(Offset c, double r) { return fromLTRB(c.dx - r, c.dy - r, c.dx + r, c.dy + r); }
  static Rect fromPoints(Offset a, Offset b) {
    return fromLTRB(std::min(a.dx, b.dx), std::min(a.dy, b.dy), std::max(a.dx, b.dx), std::max(a.dy, b.dy));
  }
  static constexpr Rect largest() { return {-1e9, -1e9, 1e9, 1e9}; }

  double width() const { return right - left; }
  double height() const { return bottom - top; }
  Size size() const { return {width(), height()}; }
  Offset topLeft() const { return {left, top}; }
  Offset topRight() const { return {right, top}; }
  Offset bottomLeft() const { return {left, bottom}; }
  Offset bottomRight() const { return {right, bottom}; }
  Offset center() const { return {(left + right) / 2, (top + bottom) / 2}; }
  bool isEmpty() const { return !(left < right && top < bottom); }
  bool isFinite() const {
    return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom);
  }
  bool contains(Offset p) const { return p.dx >= left && p.dx < right && p.dy >= top && p.dy < bottom; }
  bool containsRect(const Rect& r) const {
    return r.left >= left && r.top >= top && r.right <= right && r.bottom <= bottom;
  }
  bool overlaps(const Rect& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
  Rect shift(Offset o) const { return {left + o.dx, top + o.dy, right + o.dx, bottom + o.dy}; }
  Rect translate(double x, double y) const { return shift({x, y}); }
  Rect inflate(double d) const { return {left - d, top - d, right + d, bottom + d}; }
  Rect deflate(double d) const { return inflate(-d); }
  Rect intersect(const Rect& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
  }
  Rect expandToInclude(const Rect& o) const {
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
  }
  /// Union that ignores empty rectangles.
  Rect unite(const Rect& o) const {
    if (o.isEmpty()) return *this;
    if (isEmpty()) return o;
    return expandToInclude(o);
  }
  Rect roundOut() const { return {std::floor(left), std::floor(top), std::ceil(right), std::ceil(bottom)}; }
  Rect scale(double s) const { return {left * s, top * s, right * s, bottom * s}; }
  bool operator==(const Rect&) const = default;

  static Rect lerp(const Rect& a, const Rect& b, double t) {
    return {lerpDouble(a.left, b.left, t), lerpDouble(a.top, b.top, t), lerpDouble(a.right, b.right, t),
            lerpDouble(a.bottom, b.bottom, t)};
  }
};

/// An elliptical corner radius.
struct Radius {
  double x = 0;
  double y = 0;

  static constexpr Radius circular(double r) { return {r, r}; }
  static constexpr Radius elliptical(double x, double y) { return {x, y}; }
  static constexpr Radius zero() { return {}; }
  bool isZero() const { return x <= 0 || y <= 0; }
  Radius clampNonNegative() const { return {std::max(0.0, x), std::max(0.0, y)}; }
  Radius operator+(double d) const { return {x + d, y + d}; }
  Radius operator*(double f) const { return {x * f, y * f}; }
  bool operator==(const Radius&) const = default;
  static Radius lerp(Radius a, Radius b, double t) { return {lerpDouble(a.x, b.x, t), lerpDouble(a.y, b.y, t)}; }
};

/// A rectangle with four elliptical corners.
struct RRect {
  Rect rect{};
  Radius topLeft{};
  Radius topRight{};
  Radius bottomRight{};
  Radius bottomLeft{};

  static RRect fromRect(const Rect& r) { return {r}; }
  static RRect fromRectAndRadius(const Rect& r, Radius radius) { return {r, radius, radius, radius, radius}; }
  static RRect fromRectAndCorners(const Rect& r, Radius tl, Radius tr, Radius br, Radius bl) {
    return {r, tl, tr, br, bl};
  }

  double left() const { return rect.left; }
  double top() const { return rect.top; }
  double width() const { return rect.width(); }
  double height() const { return rect.height(); }
  Rect outerRect() const { return rect; }
  bool isRect() const { return topLeft.isZero() && topRight.isZero() && bottomRight.isZero() && bottomLeft.isZero(); }
  bool isEmpty() const { return rect.isEmpty(); }
  RRect shift(Offset o) const { return {rect.shift(o), topLeft, topRight, bottomRight, bottomLeft}; }
  /// Grows the rectangle by `d` and each non-zero radius by `d` (never below zero).
  RRect inflate(double d) const;
  RRect deflate(double d) const { return inflate(-d); }
  /// Radii scaled down by one common factor so adjacent corners fit each side.
  RRect scaleRadii() const;
  bool contains(Offset p) const;
  bool operator==(const RRect&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, Offset o) { return os << "Offset(" << o.dx << ", " << o.dy << ")"; }
inline std::ostream& operator<<(std::ostream& os, Size s) { return os << "Size(" << s.width << ", " << s.height << ")"; }
inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "Rect.fromLTRB(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

}  // namespace tarvik::engine

template <>
struct std::hash<tarvik::engine::Offset> {
  std::size_t operator()(const tarvik::engine::Offset& o) const { return tarvik::platform::hashOf(o.dx, o.dy); }
};
template <>
struct std::hash<tarvik::engine::Size> {
  std::size_t operator()(const tarvik::engine::Size& s) const { return tarvik::platform::hashOf(s.width, s.height); }
};
template <>
struct std::hash<tarvik::engine::Rect> {
  std::size_t operator()(const tarvik::engine::Rect& r) const {
    return tarvik::platform::hashOf(r.left, r.top, r.right, r.bottom);
  }
};
template <>
struct std::hash<tarvik::engine::Radius> {
  std::size_t operator()(const tarvik::engine::Radius& r) const { return tarvik::platform::hashOf(r.x, r.y); }
};
template <>
struct std::hash<tarvik::engine::RRect> {
  std::size_t operator()(const tarvik::engine::RRect& r) const {
    return tarvik::platform::hashOf(r.rect, r.topLeft, r.topRight, r.bottomRight, r.bottomLeft);
  }
};
