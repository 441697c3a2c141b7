#pragma once

#include "app/design/core/component/contracts/mockup/mockup_geometry.hpp"
#include "app/design/core/component/contracts/mockup/mockup_viewport.hpp"
#include "app/design/core/component/contracts/mockup_foldable/fold_pose.hpp"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace tarvik {

using MockupPolygon = std::vector<MockupPoint>;

/// One visible strip of a slab's metal rail, with the four tints laid across it.
struct MockupRailWall {
  std::array<double, 4> finishTints{};
  double light = 0;
  MockupPolygon points{};
  bool operator==(const MockupRailWall&) const = default;
};

/// One half of the posed device: its silhouette, rail strips, side buttons and (on the
/// right half of a measured device) the hinge spine, in screen coordinates of the pose.
struct MockupSlabShell {
  std::vector<MockupPolygon> buttons{};
  MockupPolygon outline{};
  MockupPolygon rearCamera{};  ///< always empty: the optics draw the rear camera
  MockupPolygon spine{};
  std::vector<MockupRailWall> walls{};
  bool operator==(const MockupSlabShell&) const = default;
};

/// A unit light direction towards the stage.
struct MockupKeyLight {
  double x = 0;
  double y = 0;
  double z = 0.6;
  bool operator==(const MockupKeyLight&) const = default;
};

/// The physical body of a posed foldable: slabs with rounded corners and metal rails.
/// Pure computation: a degenerate pose yields empty lists.
struct MockupFoldBodyGeometry {
  /// [right half, left half], or nothing for a flat unmeasured pose or a pose without size.
  /// `viewport` is the measured display viewport (none without a profile); `coverBody` is
  /// the cover screen's body inside the left half of the canvas.
  static std::vector<MockupSlabShell> slabShells(const CoreMockupFoldPose& pose,
                                                 const MockupViewport* viewport,
                                                 const std::optional<MockupRect>& coverBody,
                                                 const MockupCorners& coverRadii,
                                                 const MockupCorners& innerRadii, bool measured);
  /// One convex outline per side button (volume, then lock) on the rail.
  static std::vector<MockupPolygon> sideButtonOutlines(const CoreMockupFoldPose& pose, bool clamshell,
                                                       const std::optional<MockupRect>& coverBody,
                                                       const MockupViewport* viewport);
  /// The polygon behind which the frame paints the device's back while it is closed or
  /// nearly closed; empty otherwise.
  static MockupPolygon backingClip(const CoreMockupFoldPose& pose, bool clamshell,
                                   const MockupRect& coverBody, const MockupCorners& coverRadii,
                                   const MockupCorners& innerRadii, bool hasCoverRect,
                                   double coverUntil);

  /// 52 points of a rounded rectangle, 13 per corner arc, clockwise on screen from where
  /// the left edge meets the top-left arc. Radii are clamped to half the shorter side.
  static MockupPolygon perimeter(double x, double width, double height, const MockupCorners& radii,
                                 double top = 0);
  /// Monotone-chain hull without duplicate or collinear points; one point gives nothing.
  static MockupPolygon convexHull(MockupPolygon points);
  static double twiceArea(MockupPoint p0, MockupPoint p1, MockupPoint p2, MockupPoint p3);
  /// How far the rail bows outwards at the fraction `s` of the depth.
  static double railBulge(double depth, double s);
  /// The key light for the pose's quarter turns: from the upper left before the turns.
  static MockupKeyLight stageKeyLight(int quarterTurns);
  /// Outward directions of the 52 perimeter points.
  static const std::array<MockupPoint, 52>& arcNormals();
  /// Shade of the rail's rounded cross-section at the fraction `t` (0 face, 1 side) for a
  /// slab turned by φ about the vertical axis.
  static double metalTint(const MockupKeyLight& light, double nx, double ny, double cosPhi,
                          double sinPhi, double t);
};

struct MockupRailFinish {
  /// The line (far end, start) along which the frame lays a wall's four tints at 0, 0.32,
  /// 0.68 and 1.
  static std::pair<MockupPoint, MockupPoint> gradientAxis(const MockupRailWall& wall);
};

}  // namespace tarvik
