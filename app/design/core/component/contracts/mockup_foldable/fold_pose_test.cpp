#include "app/design/core/component/contracts/mockup_foldable/fold_pose.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tarvik {
namespace {

constexpr double kPi = std::numbers::pi;

CoreMockupFoldPose poseAt(double angle) {
  return CoreMockupFoldPose::compute(
      {.plain = true, .angle = angle, .height = 600, .depth = 12, .width = 800});
}

TEST(CoreFoldTransform, StepsActLastFirst) {
  // Translate then rotate a quarter turn: the rotation acts first on the point.
  const CoreFoldSceneNode node(nullptr, {CoreFoldTranslation{10, 0, 0}, CoreFoldRotation{kPi / 2}});
  const auto p = CoreMockupFoldPose::projectAt(node.matrix(), 1, 2, 0);
  EXPECT_NEAR(p.x, 10, 1e-12);  // (1, 2, 0) turns to (0, 2, −1), then moves by 10
  EXPECT_NEAR(p.y, 2, 1e-12);
  const CoreFoldSceneNode child(std::make_shared<const CoreFoldSceneNode>(node),
                                {CoreFoldTranslation{0, 5, 0}});
  EXPECT_NEAR(CoreMockupFoldPose::project(child.matrix(), 0, 0).y, 5, 1e-12);

  // Perspective: a point 100 towards the viewer at distance 200 grows by a factor 2.
  const CoreFoldSceneNode lens(nullptr, {CoreFoldPerspective{200}});
  EXPECT_DOUBLE_EQ(CoreMockupFoldPose::projectAt(lens.matrix(), 10, 4, 100).x, 20);
  EXPECT_EQ(matrixOf(CoreFoldTranslation{}), kCoreFoldIdentity);
}

TEST(CoreMockupFoldPose, FullyOpenWithoutProfile) {
  const auto pose = poseAt(180);
  EXPECT_EQ(pose.bend, 0);
  EXPECT_EQ(pose.yaw, 0);
  EXPECT_EQ(pose.slide, 0);
  EXPECT_TRUE(pose.innerIsFlat);
  EXPECT_TRUE(pose.right.visible);
  EXPECT_TRUE(pose.left.visible);
  EXPECT_FALSE(pose.cover.visible);
  EXPECT_FALSE(pose.leftEdge.visible);
  EXPECT_FALSE(pose.rightEdge.visible);
  EXPECT_EQ(pose.right.shade, 0);
  // Flat and unturned: the canvas maps onto itself.
  const auto corner = CoreMockupFoldPose::project(pose.left.matrix, 0, 600);
  EXPECT_NEAR(corner.x, 0, 1e-9);
  EXPECT_NEAR(corner.y, 600, 1e-9);
  EXPECT_EQ(pose.innerDim, 0);
  EXPECT_EQ(pose.coverDim, 1);
}

TEST(CoreMockupFoldPose, ClosedWithoutProfile) {
  const auto pose = poseAt(0);
  EXPECT_DOUBLE_EQ(pose.bend, kPi);
  EXPECT_TRUE(pose.right.visible);
  EXPECT_TRUE(pose.cover.visible);
  EXPECT_FALSE(pose.left.visible);
  EXPECT_NEAR(pose.slide, -201, 1);
  // The slide centres the closed device: its right half spans the canvas centre.
  const auto crease = CoreMockupFoldPose::project(pose.right.matrix, 400, 0).x;
  const auto outer = CoreMockupFoldPose::project(pose.right.matrix, 800, 0).x;
  EXPECT_NEAR((crease + outer) / 2, 400, 10);
  EXPECT_EQ(pose.innerDim, 1);
  EXPECT_EQ(pose.coverDim, 0);
}

TEST(CoreMockupFoldPose, YawByStaging) {
  EXPECT_DOUBLE_EQ(poseAt(90).yaw, -0.5);
  const auto camera = CoreMockupFoldPose::compute({.bookFold = true,
                                                   .displayCamera = CoreFoldDisplayCamera{},
                                                   .angle = 90,
                                                   .coverUntil = 45,
                                                   .height = 600,
                                                   .depth = 12,
                                                   .width = 800});
  EXPECT_DOUBLE_EQ(camera.yaw, -kPi / 4);
  EXPECT_EQ(camera.slide, 0);  // no centring with a display camera
  EXPECT_EQ(camera.innerDim, 0);  // dimming only without a profile
  EXPECT_DOUBLE_EQ(camera.right.shade, std::pow(1 - std::cos(kPi / 4), 5));

  const auto book = CoreMockupFoldPose::compute(
      {.bookFold = true, .angle = 30, .coverUntil = 30, .height = 600, .depth = 12, .width = 800});
  EXPECT_DOUBLE_EQ(book.yaw, -(150 * kPi / 180) / 2 * CoreMockupFold::smoothStep(0, 60, 30));
  const auto clam = CoreMockupFoldPose::compute(
      {.clamshell = true, .angle = 4, .coverUntil = 18, .height = 600, .depth = 8, .width = 800});
  EXPECT_DOUBLE_EQ(clam.yaw, 4 * kPi / 180);
}

TEST(CoreMockupFoldPose, EqualInputsGiveEqualPoses) {
  const auto a = poseAt(73);
  const auto b = poseAt(73);
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<CoreMockupFoldPose>{}(a), std::hash<CoreMockupFoldPose>{}(b));
  EXPECT_NE(a, poseAt(74));
  // A zero width still has a perspective distance of 1 and computes without dividing by 0.
  const auto tiny = CoreMockupFoldPose::compute({.plain = true, .angle = 90});
  EXPECT_FALSE(std::isnan(tiny.right.matrix[11]));
}

}  // namespace
}  // namespace tarvik
