#pragma once

#include "engine/foundation/geometry.hpp"
#include "engine/painting/types.hpp"

namespace tarvik::engine {

/// Insets on four sides. `start` and `end` are resolved against a text direction: they
/// add to left and right in left-to-right text and the other way round in right-to-left.
struct EdgeInsets {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  double start = 0;
  double end = 0;

  static constexpr EdgeInsets all(double v) { return {v, v, v, v}; }
  static constexpr EdgeInsets zero() { return {}; }
  static constexpr EdgeInsets symmetric(double horizontal, double vertical) {
    return {horizontal, vertical, horizontal, vertical};
  }
  static constexpr EdgeInsets only(double left = 0, double top = 0, double right = 0, double bottom = 0) {
    return {left, top, right, bottom};
  }
  static constexpr EdgeInsets fromLTRB(double l, double t, double r, double b) { return {l, t, r, b}; }
  static constexpr EdgeInsets directional(double start, double top, double end, double bottom) {
    return {0, top, 0, bottom, start, end};
  }

  bool isDirectional() const { return start != 0 || end != 0; }
  /// Fixed-side insets for a text direction.
  EdgeInsets resolve(TextDirection d) const {
    if (!isDirectional()) return *this;
    return d == TextDirection::ltr ? EdgeInsets{left + start, top, right + end, bottom}
                                   : EdgeInsets{left + end, top, right + start, bottom};
  }
  double horizontal() const { return left + right + start + end; }
  double vertical() const { return top + bottom; }
  Offset topLeft() const { return {left, top}; }
  Size collapsedSize() const { return {horizontal(), vertical()}; }
  Rect deflateRect(const Rect& r) const { return {r.left + left, r.top + top, r.right - right, r.bottom - bottom}; }
  Rect inflateRect(const Rect& r) const { return {r.left - left, r.top - top, r.right + right, r.bottom + bottom}; }
  Size deflateSize(Size s) const { return {s.width - horizontal(), s.height - vertical()}; }
  EdgeInsets operator+(const EdgeInsets& o) const {
    return {left + o.left, top + o.top, right + o.right, bottom + o.bottom, start + o.start, end + o.end};
  }
  EdgeInsets operator*(double f) const { return {left * f, top * f, right * f, bottom * f, start * f, end * f}; }
  bool operator==(const EdgeInsets&) const = default;
  static EdgeInsets lerp(const EdgeInsets& a, const EdgeInsets& b, double t) {
    return {lerpDouble(a.left, b.left, t),   lerpDouble(a.top, b.top, t),     lerpDouble(a.right, b.right, t),
            lerpDouble(a.bottom, b.bottom, t), lerpDouble(a.start, b.start, t), lerpDouble(a.end, b.end, t)};
  }
};

/// A point in a rectangle: (-1, -1) is the top-left corner, (1, 1) the bottom-right.
/// A directional alignment measures x from the start edge (left in left-to-right text).
struct Alignment {
  double x = 0;
  double y = 0;
  bool directional = false;

  static constexpr Alignment topLeft() { return {-1, -1}; }
  static constexpr Alignment topCenter() { return {0, -1}; }
  static constexpr Alignment topRight() { return {1, -1}; }
  static constexpr Alignment centerLeft() { return {-1, 0}; }
  static constexpr Alignment center() { return {0, 0}; }
  static constexpr Alignment centerRight() { return {1, 0}; }
  static constexpr Alignment bottomLeft() { return {-1, 1}; }
  static constexpr Alignment bottomCenter() { return {0, 1}; }
  static constexpr Alignment bottomRight() { return {1, 1}; }
  static constexpr Alignment topStart() { return {-1, -1, true}; }
  static constexpr Alignment centerStart() { return {-1, 0, true}; }
  static constexpr Alignment bottomStart() { return {-1, 1, true}; }
  static constexpr Alignment topEnd() { return {1, -1, true}; }
  static constexpr Alignment centerEnd() { return {1, 0, true}; }
  static constexpr Alignment bottomEnd() { return {1, 1, true}; }
  static constexpr Alignment directionalXY(double x, double y) { return {x, y, true}; }

  Alignment resolve(TextDirection d) const {
    if (!directional) return *this;
    return {d == TextDirection::rtl ? -x : x, y, false};
  }
  /// The offset of a child of `child` size inside `parent` size (resolved alignment).
  Offset alongOffset(Offset other) const { return {(x + 1) / 2 * other.dx, (y + 1) / 2 * other.dy}; }
  Offset inscribe(Size child, Size parent) const { return alongOffset(parent - child); }
  Offset withinRect(const Rect& r) const { return {r.left + (x + 1) / 2 * r.width(), r.top + (y + 1) / 2 * r.height()}; }
  bool operator==(const Alignment&) const = default;
  static Alignment lerp(Alignment a, Alignment b, double t) {
    return {lerpDouble(a.x, b.x, t), lerpDouble(a.y, b.y, t), a.directional};
  }
};

/// Corner radii of a box. Directional radii name the start and end corners.
struct BorderRadius {
  Radius topLeft{};
  Radius topRight{};
  Radius bottomLeft{};
  Radius bottomRight{};

  static constexpr BorderRadius all(Radius r) { return {r, r, r, r}; }
  static constexpr BorderRadius circular(double r) { return all(Radius::circular(r)); }
  static constexpr BorderRadius zero() { return {}; }
  static constexpr BorderRadius only(Radius topLeft = {}, Radius topRight = {}, Radius bottomLeft = {},
                                     Radius bottomRight = {}) {
    return {topLeft, topRight, bottomLeft, bottomRight};
  }
  static constexpr BorderRadius vertical(Radius top, Radius bottom) { return {top, top, bottom, bottom}; }
  static constexpr BorderRadius horizontal(Radius left, Radius right) { return {left, right, left, right}; }

  bool isZero() const { return topLeft.isZero() && topRight.isZero() && bottomLeft.isZero() && bottomRight.isZero(); }
  RRect toRRect(const Rect& r) const { return RRect{r, topLeft, topRight, bottomRight, bottomLeft}; }
  BorderRadius operator*(double f) const { return {topLeft * f, topRight * f, bottomLeft * f, bottomRight * f}; }
  /// Every corner reduced by `d` on both axes, never below zero.
  BorderRadius deflate(double d) const {
    auto sub = [d](Radius r) { return Radius{std::max(0.0, r.x - d), std::max(0.0, r.y - d)}; };
    return {sub(topLeft), sub(topRight), sub(bottomLeft), sub(bottomRight)};
  }
  bool operator==(const BorderRadius&) const = default;
  static BorderRadius lerp(const BorderRadius& a, const BorderRadius& b, double t) {
    return {Radius::lerp(a.topLeft, b.topLeft, t), Radius::lerp(a.topRight, b.topRight, t),
            Radius::lerp(a.bottomLeft, b.bottomLeft, t), Radius::lerp(a.bottomRight, b.bottomRight, t)};
  }
};

}  // namespace tarvik::engine
