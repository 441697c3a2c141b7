#include "app/design/core/component/contracts/mockup_foldable/fold_body_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

namespace tarvik {
namespace {

using Body = MockupFoldBodyGeometry;

CoreMockupFoldPose plainPose(double angle, double depth = 12) {
  return CoreMockupFoldPose::compute(
      {.plain = true, .angle = angle, .height = 600, .depth = depth, .width = 800});
}

TEST(MockupFoldBodyGeometry, PerimeterCornersAndClamping) {
  const auto square = Body::perimeter(10, 100, 50, MockupCorners::all(0));
  ASSERT_EQ(square.size(), 52u);
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(square[i], (MockupPoint{10, 0}));
    EXPECT_EQ(square[13 + i], (MockupPoint{110, 0}));
    EXPECT_EQ(square[26 + i], (MockupPoint{110, 50}));
    EXPECT_EQ(square[39 + i], (MockupPoint{10, 50}));
  }
  EXPECT_EQ(Body::convexHull(square),
            (MockupPolygon{{10, 0}, {110, 0}, {110, 50}, {10, 50}}));

  // Huge radii on a square become a circle; the start is where the left edge meets the arc.
  const auto circle = Body::perimeter(0, 40, 40, MockupCorners::all(1000), 5);
  EXPECT_NEAR(circle[0].x, 0, 1e-12);
  EXPECT_NEAR(circle[0].y, 25, 1e-12);
  for (const auto& p : circle) EXPECT_NEAR(std::hypot(p.x - 20, p.y - 25), 20, 1e-9);
  EXPECT_NEAR(circle[12].x, circle[13].x, 1e-9);  // adjacent arcs share their end points
  // Clockwise on screen: the second point of the top-left arc lies above the first.
  EXPECT_LT(circle[1].y, circle[0].y);
}

TEST(MockupFoldBodyGeometry, ConvexHullEdgeCases) {
  EXPECT_TRUE(Body::convexHull({{1, 1}}).empty());
  EXPECT_TRUE(Body::convexHull({{1, 1}, {1, 1}}).empty());
  EXPECT_EQ(Body::convexHull({{2, 2}, {0, 0}, {1, 1}, {3, 3}}), (MockupPolygon{{0, 0}, {3, 3}}));
  EXPECT_EQ(Body::convexHull({{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {1, 0}}),
            (MockupPolygon{{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
}

TEST(MockupFoldBodyGeometry, SmallHelpers) {
  EXPECT_EQ(Body::railBulge(10, 0), 0);
  EXPECT_DOUBLE_EQ(Body::railBulge(10, 0.5), 3.2);
  EXPECT_EQ(Body::stageKeyLight(0), (MockupKeyLight{-0.48, -0.64, 0.6}));
  EXPECT_EQ(Body::stageKeyLight(5), (MockupKeyLight{-0.64, 0.48, 0.6}));
  EXPECT_EQ(Body::stageKeyLight(3), (MockupKeyLight{0.64, -0.48, 0.6}));
  EXPECT_DOUBLE_EQ(Body::twiceArea({0, 0}, {2, 0}, {2, 1}, {0, 1}), 4);
  const auto& normals = Body::arcNormals();
  EXPECT_NEAR(normals[0].x, -1, 1e-12);   // left edge, pointing left
  EXPECT_NEAR(normals[12].y, -1, 1e-12);  // end of the top-left arc, pointing up
  // A rail facing the viewer under a light from the front-left is lit; facing away is dark.
  const MockupKeyLight light{-0.48, -0.64, 0.6};
  EXPECT_GT(Body::metalTint(light, 0, 0, 1, 0, 0), Body::metalTint(light, 1, 0, 1, 0, 1));
}

TEST(MockupFoldBodyGeometry, DegeneratePosesYieldNothing) {
  const MockupRect coverBody = MockupRect::ltwh(0, 0, 400, 600);
  EXPECT_TRUE(Body::slabShells(plainPose(90, 0), nullptr, coverBody, {}, {}, true).empty());
  EXPECT_TRUE(Body::sideButtonOutlines(plainPose(90, 0), false, coverBody, nullptr).empty());
  EXPECT_TRUE(Body::slabShells(plainPose(180), nullptr, coverBody, {}, {}, false).empty());
  EXPECT_EQ(Body::slabShells(plainPose(180), nullptr, coverBody, {}, {}, true).size(), 2u);
}

TEST(MockupFoldBodyGeometry, PlainShellsAtHalfFold) {
  const auto pose = plainPose(90);
  const auto shells = Body::slabShells(pose, nullptr, std::nullopt, MockupCorners::all(0),
                                       MockupCorners::all(0), false);
  ASSERT_EQ(shells.size(), 2u);
  for (const auto& shell : shells) {
    EXPECT_TRUE(shell.buttons.empty());  // no viewport, no buttons
    EXPECT_TRUE(shell.spine.empty());    // spine only on measured devices
    EXPECT_TRUE(shell.rearCamera.empty());
    EXPECT_GE(shell.outline.size(), 4u);
    // Square corners: the zero-length arc edges are skipped, at most the four sides remain.
    EXPECT_LE(shell.walls.size(), 4u);
    for (const auto& wall : shell.walls) {
      EXPECT_EQ(wall.points.size(), 4u);  // two station rings, down one edge and back
      EXPECT_GE(wall.light, -0.6);
      EXPECT_LE(wall.light, 0.6);
    }
  }
}

TEST(MockupFoldBodyGeometry, MeasuredFoldableHasSpineButtonsAndRails) {
  const auto fold7 = MockupProfiles::galaxyZFold7();
  const auto inner = MockupProfileSelection{fold7, fold7->defaultCondition, true}.resolve(180);
  const auto pose = CoreMockupFoldPose::compute(
      {.bookFold = true, .angle = 100, .coverUntil = 30, .height = 600, .depth = 12, .width = 800});
  const auto coverBody = MockupRect::ltwh(0, 0, 400, 600);
  const auto radii = MockupCorners::all(20);
  const auto shells = Body::slabShells(pose, &inner, coverBody, radii, radii, true);
  ASSERT_EQ(shells.size(), 2u);
  EXPECT_FALSE(shells[0].spine.empty());
  EXPECT_TRUE(shells[1].spine.empty());
  EXPECT_GT(shells[0].walls.size(), 4u);
  for (const auto& wall : shells[0].walls) {
    EXPECT_GE(wall.points.size(), 4u);
    EXPECT_EQ(wall.points.size() % 2, 0u);
  }
  const auto buttons = Body::sideButtonOutlines(pose, false, coverBody, &inner);
  ASSERT_EQ(buttons.size(), 2u);
  for (const auto& b : buttons) EXPECT_GE(b.size(), 3u);
  // The right half's rail faces the viewer at this angle, so it carries the buttons.
  EXPECT_EQ(shells[0].buttons, buttons);
  EXPECT_TRUE(shells[1].buttons.empty());
}

TEST(MockupFoldBodyGeometry, BackingClip) {
  const auto body = MockupRect::ltwh(0, 0, 400, 600);
  const auto radii = MockupCorners::all(10);
  // Closed without a measured cover rect: the projected cover body, unhulled.
  const auto closed = plainPose(0);
  const auto clip = Body::backingClip(closed, false, body, radii, radii, false, 30);
  ASSERT_EQ(clip.size(), 52u);
  const auto outline = Body::perimeter(0, 400, 600, radii);
  EXPECT_EQ(clip[7], CoreMockupFoldPose::project(closed.cover.matrix, outline[7].x, outline[7].y));

  // At or above the threshold angle: nothing.
  EXPECT_TRUE(Body::backingClip(plainPose(30), false, body, radii, radii, false, 30).empty());
  EXPECT_TRUE(Body::backingClip(plainPose(180), false, body, radii, radii, false, 30).empty());
  // Just closing: a convex outline around the morphing body.
  const auto closing = Body::backingClip(plainPose(10), false, body, radii, radii, false, 30);
  EXPECT_GE(closing.size(), 4u);
  // With a measured cover rect the threshold drops to the rail's angle (about 3.4°).
  EXPECT_TRUE(Body::backingClip(plainPose(10), false, body, radii, radii, true, 30).empty());
  EXPECT_GE(Body::backingClip(closed, false, body, radii, radii, true, 30).size(), 4u);
  // A clamshell's threshold is 1.5 × coverUntil.
  const auto clam = CoreMockupFoldPose::compute(
      {.clamshell = true, .angle = 20, .coverUntil = 18, .height = 600, .depth = 8, .width = 800});
  if (clam.cover.visible) {
    EXPECT_GE(Body::backingClip(clam, true, body, radii, radii, true, 18).size(), 4u);
  }
}

TEST(MockupRailFinish, GradientAxisRunsAcrossTheWall) {
  // A strip from x = 0 (start chord) to x = 10 (far side).
  const MockupRailWall wall{{}, 0, {{0, 0}, {10, 0}, {10, 4}, {0, 4}}};
  const auto [far, start] = MockupRailFinish::gradientAxis(wall);
  EXPECT_EQ(start, (MockupPoint{0, 2}));
  EXPECT_EQ(far, (MockupPoint{10, 2}));
  // A degenerate chord falls back to the midpoint offset.
  const MockupRailWall point{{}, 0, {{1, 1}, {3, 1}, {1, 1}}};
  EXPECT_EQ(MockupRailFinish::gradientAxis(point).first, (MockupPoint{2, 1}));
}

}  // namespace
}  // namespace tarvik
