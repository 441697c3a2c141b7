#pragma once

// The geometry of the liquid shape with which an overlay grows out of its anchor: two
// rounded-box blobs fused by a smooth union, driven over time by a damped spring, and the
// tracing of the shape's outline into point chains.

#include "platform/base/enum_names.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvik {

/// A rounded box in logical pixels.
struct CoreMorphBlob {
  double centerX = 0;
  double centerY = 0;
  double halfWidth = 0;
  double halfHeight = 0;
  double cornerRadius = 0;

  /// Signed distance of the point to the box, negative inside.
  double distanceTo(double x, double y) const;

  bool operator==(const CoreMorphBlob&) const = default;
};

/// min(a, b) softened by `k` pixels: for k > 0 the union swells where the two distances are
/// within k of each other.
double smoothUnion(double a, double b, double k);

struct CoreLiquidMorphShape {
  CoreMorphBlob first;
  CoreMorphBlob second;
  double cohesion = 0;  ///< strength of the smooth union in pixels

  double distanceTo(double x, double y) const;

  bool operator==(const CoreLiquidMorphShape&) const = default;
};

struct CoreMorphPoint {
  double x = 0;
  double y = 0;

  /// "CoreMorphPoint(x, y)".
  std::string toString() const;
  bool operator==(const CoreMorphPoint&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const CoreMorphPoint& p) {
  return out << p.toString();
}

/// The traced outline: a list of contours, each a chain of points.
struct CoreLiquidMorphOutline {
  std::vector<std::vector<CoreMorphPoint>> contours{};

  bool isEmpty() const { return contours.empty(); }

  /// Traces the shape with marching squares on an `resolution` × `resolution` grid over
  /// its bounds (grown by the cohesion); empty when the bounds have no area.
  static CoreLiquidMorphOutline of(const CoreLiquidMorphShape& shape, int resolution = 96);

  bool operator==(const CoreLiquidMorphOutline&) const = default;
};

/// Spring speeds; the kit uses `normal` and `fast`.
enum class CoreMorphSpeed { slow, normal, fast };

/// 80, 120 and 200.
double stiffnessOf(CoreMorphSpeed speed);

/// A damped spring (damping ratio 0.73) that drives the morph.
struct CoreMorphSpring {
  CoreMorphSpeed speed = CoreMorphSpeed::normal;

  /// Progress at `t` seconds after the start: 0 up to the start, overshooting past 1
  /// before it settles at 1.
  double at(double t) const;
  /// The time after which the progress stays within 0.1 % of 1.
  double settleSeconds() const;

  bool operator==(const CoreMorphSpring&) const = default;
};

/// The shape `t` seconds into a morph from `from` (the anchor blob, which shrinks away) to
/// `to` (the panel's body, reached by a second blob that travels with the spring).
CoreLiquidMorphShape morphShapeAt(const CoreMorphBlob& from, const CoreMorphBlob& to, double t,
                                  const CoreMorphSpring& spring);

/// A rectangle by its left, top, width and height.
struct CoreMorphRect {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  bool operator==(const CoreMorphRect&) const = default;
};

/// The anchor and panel blobs of a panel that opens from `anchor`, in the panel's own
/// coordinates (the panel's origin is at `panelLeft`, `panelTop`).
std::pair<CoreMorphBlob, CoreMorphBlob> morphBodies(const CoreMorphRect& anchor, double panelLeft,
                                                    double panelTop, double panelWidth,
                                                    double panelHeight, double cornerRadius);

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::CoreMorphSpeed> {
  static constexpr std::string_view type = "CoreMorphSpeed";
  static constexpr std::array<std::string_view, 3> values{"slow", "normal", "fast"};
};

template <>
struct std::hash<tarvik::CoreMorphBlob> {
  std::size_t operator()(const tarvik::CoreMorphBlob& v) const;
};

template <>
struct std::hash<tarvik::CoreLiquidMorphShape> {
  std::size_t operator()(const tarvik::CoreLiquidMorphShape& v) const;
};

template <>
struct std::hash<tarvik::CoreMorphSpring> {
  std::size_t operator()(const tarvik::CoreMorphSpring& v) const;
};
