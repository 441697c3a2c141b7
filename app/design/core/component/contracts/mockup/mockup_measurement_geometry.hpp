#pragma once

#include "app/design/core/component/contracts/mockup/mockup_viewport.hpp"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tarvik {

/// One mark of the measurement overlay, in the window space of the rotated display.
struct MockupMeasurementMark {
  MockupRect bounds{};  ///< the measured span (a line has zero width or height) or area
  MockupMeasurement kind = MockupMeasurement::safeArea;
  std::string label{};
  double x = 0;  ///< where the label's badge is centred
  double y = 0;
  bool operator==(const MockupMeasurementMark&) const = default;
};

/// The measurement overlay of a viewport: safe area, insets, display cutouts and corner
/// radii, with their label badges.
struct MockupMeasurementGeometry {
  /// Marks of the requested kinds in a fixed order (safe area, insets, cutouts, corners),
  /// produced one at a time: `visit` returns false to stop, and nothing more is computed.
  static void forEachMeasureMark(const MockupViewport& viewport,
                                 const std::set<MockupMeasurement>& kinds,
                                 const std::function<bool(const MockupMeasurementMark&)>& visit);
  static std::vector<MockupMeasurementMark> measureMarks(const MockupViewport& viewport,
                                                         const std::set<MockupMeasurement>& kinds);
  /// The 21-high badge of a mark's label, kept inside the viewport.
  static MockupRect measurementBadge(const MockupViewport& viewport, const MockupMeasurementMark& mark);
  /// Two decimals with trailing zeros (and a bare point) removed: 59, 34.33, 20.5, 0.
  static std::string number(double value);
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::MockupMeasurementMark> {
  std::size_t operator()(const tarvik::MockupMeasurementMark& v) const {
    return tarvik::platform::hashOf(v.bounds, v.kind, v.label, v.x, v.y);
  }
};
