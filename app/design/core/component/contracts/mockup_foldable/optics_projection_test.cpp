#include "app/design/core/component/contracts/mockup_foldable/optics_projection.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tarvik {
namespace {


struct MeasuredFold {
  MockupViewport cover;
  MockupViewport inner;
};

MeasuredFold viewportsOf(const MockupProfileRef& profile) {
  const MockupProfileSelection selection{profile, profile->defaultCondition, true};
  return {selection.resolve(0), selection.resolve(180)};
}

CoreMockupFoldPose poseOf(const MockupProfileRef& profile, double angle) {
  return CoreMockupFoldPose::compute({.bookFold = !profile->clamshell,
                                      .clamshell = profile->clamshell,
                                      .displayCamera = profile->displayCamera,
                                      .angle = angle,
                                      .coverUntil = profile->coverUntil,
                                      .height = 600,
                                      .depth = 12,
                                      .width = 800});
}

TEST(MockupOpticsProjection, ApertureClipping) {
  const MockupPolygon square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};  // positive area, y down
  // Entirely inside: unchanged.
  const MockupPolygon inside{{2, 2}, {4, 2}, {4, 4}};
  EXPECT_EQ(MockupOpticsProjection::throughAperture(inside, square), inside);
  // Entirely outside: nothing left.
  EXPECT_TRUE(MockupOpticsProjection::throughAperture({{20, 20}, {30, 20}, {30, 30}}, square).empty());
  // Crossing the right edge: cut along it.
  const auto cut = MockupOpticsProjection::throughAperture({{5, 2}, {15, 2}, {15, 8}, {5, 8}}, square);
  double maxX = 0;
  for (const auto& p : cut) maxX = std::max(maxX, p.x);
  EXPECT_DOUBLE_EQ(maxX, 10);
  EXPECT_EQ(cut.size(), 4u);
}

TEST(MockupOpticalMesh, FacesLookingAwayAreDroppedAndSortedFarToNear) {
  MockupOpticalMesh front(kCoreFoldIdentity);
  front.face({{0, 0, 1}, {10, 0, 1}, {10, 10, 1}}, 0x111111);
  front.face({{0, 0, 5}, {10, 0, 5}, {10, 10, 5}}, 0x222222);
  front.face({{0, 0, -3}, {10, 0, -3}, {10, 10, -3}}, 0x333333);
  front.face({{0, 0, 0}, {10, 10, 0}, {10, 0, 0}}, 0x444444);  // wound the other way
  front.face({{0, 0, 0}, {5, 5, 0}, {10, 10, 0}}, 0x555555);   // degenerate
  const auto faces = front.faces();
  ASSERT_EQ(faces.size(), 3u);
  EXPECT_EQ(faces[0].rgb, 0x333333u);
  EXPECT_EQ(faces[1].rgb, 0x111111u);
  EXPECT_EQ(faces[2].rgb, 0x222222u);

  // A lens seen from the front shows its inward-stepping rings and the pupil; seen from
  // behind, the pupil and those rings look away and are dropped.
  const auto box = MockupRect::ltwh(0, 0, 40, 40);
  auto hasPupil = [](const std::vector<MockupOpticalFace>& faces) {
    for (const auto& f : faces) {
      if (f.rgb == 0x080D14) return true;
    }
    return false;
  };
  MockupOpticalMesh facing(kCoreFoldIdentity);
  facing.lens(box, 0, 5);
  const auto lensFaces = facing.faces();
  EXPECT_EQ(lensFaces.size(), 5u * 40 + 1);
  EXPECT_TRUE(hasPupil(lensFaces));
  const CoreFoldSceneNode turned(nullptr, {CoreFoldRotation{std::numbers::pi}});
  MockupOpticalMesh behind(turned.matrix());
  behind.lens(box, 0, 5);
  EXPECT_FALSE(hasPupil(behind.faces()));
  EXPECT_LT(behind.faces().size(), lensFaces.size());

  // A glass outline on the crease line gets no wall for its crease edges. The viewer sits
  // left of the pane, so the wall on its left edge faces it.
  const auto outline = MockupFoldBodyGeometry::perimeter(100, 50, 50, MockupCorners::all(0), -25);
  const CoreFoldSceneNode lensView(nullptr, {CoreFoldPerspective{500}});
  MockupOpticalMesh withHinge(lensView.matrix());
  withHinge.glass(outline, 2, 0, 100.0);
  MockupOpticalMesh without(lensView.matrix());
  without.glass(outline, 2, 0);
  ASSERT_EQ(without.faces().size(), 1u);
  EXPECT_NEAR(without.faces()[0].points[0].x, 100, 1);
  EXPECT_TRUE(withHinge.faces().empty());
}

TEST(MockupOpticsProjection, Reflections) {
  CoreMockupFoldFace face{kCoreFoldIdentity, 0, true};
  const MockupPolygon outline{{0, 0}, {100, 0}, {100, 200}, {0, 200}};
  const MockupKeyLight light{-0.48, -0.64, 0.6};
  EXPECT_FALSE(MockupOpticsProjection::reflection(face, outline, 0, 0, light));
  EXPECT_FALSE(MockupOpticsProjection::reflection(face, outline, 2.0, 0, light));  // past 90°
  const auto band = MockupOpticsProjection::reflection(face, outline, std::numbers::pi / 4, 0, light);
  ASSERT_TRUE(band);
  EXPECT_DOUBLE_EQ(band->alpha, 0.11);  // the peak
  EXPECT_EQ(band->points, outline);
  EXPECT_NE(band->start, band->end);
  face.visible = false;
  EXPECT_FALSE(MockupOpticsProjection::reflection(face, outline, std::numbers::pi / 4, 0, light));
}

TEST(MockupOpticsProjection, GlassFrameFollowsTheFoldPose) {
  const auto flip = viewportsOf(MockupProfiles::galaxyZFlip7());
  // The Flip's inner display turns a quarter into the pose: the fit box swaps.
  const auto frame = MockupOpticsProjection::glassFrame(flip.inner, 800, 600);
  EXPECT_NEAR(frame.screen.width + frame.screen.left * 2, 800, 1e-9);
  EXPECT_GT(frame.screen.width, frame.screen.height);
  ASSERT_EQ(frame.lenses.size(), 1u);  // the punch hole
  const auto cover = MockupOpticsProjection::glassFrame(flip.cover, 400, 600);
  EXPECT_EQ(cover.lenses.size(), 2u);
}

TEST(MockupOpticsProjection, PosedFoldables) {
  for (const auto& profile : {MockupProfiles::galaxyZFold7(), MockupProfiles::galaxyZFlip7(),
                              MockupProfiles::iphoneDuo()}) {
    SCOPED_TRACE(profile->id);
    const auto viewports = viewportsOf(profile);
    EXPECT_EQ(MockupOpticsProjection::optics(poseOf(profile, 180), viewports.cover, viewports.inner, 400),
              MockupOptics{});

    const auto half = MockupOpticsProjection::optics(poseOf(profile, 90), viewports.cover, viewports.inner, 400);
    EXPECT_FALSE(half.rightGlass.empty() && half.leftGlass.empty() && half.coverGlass.empty());
    EXPECT_EQ(half.rearCamera.empty(), profile->clamshell);
    for (const auto* faces : {&half.coverGlass, &half.leftGlass, &half.rightGlass, &half.rearCamera}) {
      for (const auto& f : *faces) EXPECT_GE(f.points.size(), 3u);
    }
    for (const auto& band : {half.rightReflection, half.leftReflection, half.coverReflection}) {
      if (band) {
        EXPECT_GT(band->alpha, 0);
        EXPECT_LE(band->alpha, 0.11 + 1e-12);
      }
    }

    const auto closed = MockupOpticsProjection::optics(poseOf(profile, 0), viewports.cover, viewports.inner, 400);
    // The display camera looks straight at the closed cover's centre, so every glass wall
    // is seen from behind; the other stagings see the cover off-centre.
    EXPECT_EQ(closed.coverGlass.empty(), profile->displayCamera.has_value());
  }
  // The clamshell's cover lenses appear on the cover mesh.
  const auto flip = viewportsOf(MockupProfiles::galaxyZFlip7());
  const auto closed = MockupOpticsProjection::optics(poseOf(MockupProfiles::galaxyZFlip7(), 0), flip.cover,
                                                     flip.inner, 400);
  bool pupil = false;
  for (const auto& f : closed.coverGlass) pupil = pupil || f.rgb == 0x080D14;
  EXPECT_TRUE(pupil);
}

}  // namespace
}  // namespace tarvik
