#pragma once

#include "platform/base/hash.hpp"

#include <functional>
#include <iosfwd>

namespace tarvik {

/// A rectangle of device geometry in logical units, origin top-left, y downwards. The
/// fields keep the order height, left, top, width everywhere in the device records.
struct MockupRect {
  double height = 0;
  double left = 0;
  double top = 0;
  double width = 0;

  /// Built in reading order: left, top, width × height.
  static constexpr MockupRect ltwh(double left, double top, double width, double height) {
    return {height, left, top, width};
  }
  double right() const { return left + width; }
  double bottom() const { return top + height; }
  bool operator==(const MockupRect&) const = default;
};

struct MockupPoint {
  double x = 0;
  double y = 0;
  bool operator==(const MockupPoint&) const = default;
};

/// Corner radii of a display or window.
struct MockupCorners {
  double bottomLeft = 0;
  double bottomRight = 0;
  double topLeft = 0;
  double topRight = 0;

  static constexpr MockupCorners all(double r) { return {r, r, r, r}; }
  bool operator==(const MockupCorners&) const = default;
};

// Text forms for logs and test failures, as "MockupRect(left, top, width × height)".
std::ostream& operator<<(std::ostream& out, const MockupRect& rect);
std::ostream& operator<<(std::ostream& out, const MockupPoint& point);
std::ostream& operator<<(std::ostream& out, const MockupCorners& corners);

}  // namespace tarvik

template <>
struct std::hash<tarvik::MockupRect> {
  std::size_t operator()(const tarvik::MockupRect& v) const {
    return tarvik::platform::hashOf(v.height, v.left, v.top, v.width);
  }
};
template <>
struct std::hash<tarvik::MockupPoint> {
  std::size_t operator()(const tarvik::MockupPoint& v) const {
    return tarvik::platform::hashOf(v.x, v.y);
  }
};
template <>
struct std::hash<tarvik::MockupCorners> {
  std::size_t operator()(const tarvik::MockupCorners& v) const {
    return tarvik::platform::hashOf(v.bottomLeft, v.bottomRight, v.topLeft, v.topRight);
  }
};
