#include "app/design/core/motion/core_cubic_bezier.hpp"
#include "app/design/core/motion/core_reduced_motion.hpp"
#include "app/design/core/motion/liquid_morph.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace tarvik {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(CoreMorphSpring, ProgressOvershootsAndSettles) {
  const CoreMorphSpring fast{CoreMorphSpeed::fast};
  EXPECT_EQ(fast.at(0), 0);
  EXPECT_EQ(fast.at(-1), 0);
  EXPECT_NEAR(fast.at(0.1), 0.4846, 5e-5);
  EXPECT_NEAR(fast.at(0.3), 1.0323, 5e-5);
  EXPECT_NEAR(fast.at(0.5), 1.0054, 5e-5);
  EXPECT_EQ(std::lround(fast.settleSeconds() * 1e6), 739497);
  EXPECT_EQ(std::lround(CoreMorphSpring{CoreMorphSpeed::normal}.settleSeconds() * 1e6), 954687);
  EXPECT_NEAR(fast.at(fast.settleSeconds() + 0.2), 1, 1e-3);
}

TEST(LiquidMorph, DistancesAndCohesion) {
  EXPECT_EQ(smoothUnion(-2, 5, 0), -2);
  EXPECT_EQ(smoothUnion(1, 1, 4), 0);
  const CoreMorphBlob box{0, 0, 10, 5, 2};
  EXPECT_EQ(box.distanceTo(0, 0), -5);
  EXPECT_EQ(box.distanceTo(15, 0), 5);

  // Blobs with one centre have a surface gap of -1: cohesion 14 × min(m / 2, 1).
  const CoreMorphBlob small{0, 0, 1, 1, 0};
  const CoreMorphSpring spring{CoreMorphSpeed::fast};
  EXPECT_EQ(morphShapeAt(small, small, 0, spring).cohesion, 14 * 0.5);
  EXPECT_EQ(morphShapeAt(box, box, 0, spring).cohesion, 14);

  const auto [from, to] = morphBodies({100, 50, 40, 20}, 90, 80, 200, 120, 8);
  EXPECT_EQ(from, (CoreMorphBlob{30, -20, 20, 10, 8}));
  EXPECT_EQ(to, (CoreMorphBlob{100, 60, 100, 60, 8}));
  // At t = 0 both blobs are the anchor; later the first shrinks and the second travels.
  const CoreLiquidMorphShape start = morphShapeAt(from, to, 0, spring);
  EXPECT_EQ(start.first, from);
  EXPECT_EQ(start.second, from);
  const CoreLiquidMorphShape later = morphShapeAt(from, to, 0.3, spring);
  EXPECT_EQ(later.first.halfWidth, 0);          // the anchor blob has shrunk away
  EXPECT_GT(later.second.centerX, to.centerX);  // overshoots with the spring
}

TEST(LiquidMorph, OutlineTracesTheGrownAnchor) {
  const CoreMorphBlob anchor{50, 40, 20, 10, 0};
  const CoreLiquidMorphShape shape = morphShapeAt(anchor, anchor, 0, {CoreMorphSpeed::fast});
  const CoreLiquidMorphOutline outline = CoreLiquidMorphOutline::of(shape);
  ASSERT_EQ(outline.contours.size(), 1u);
  EXPECT_GT(outline.contours[0].size(), 100u);
  // The smooth union of two equal distances d is d - k / 4: the anchor grown by 3.5 px.
  for (const CoreMorphPoint& p : outline.contours[0]) {
    EXPECT_NEAR(anchor.distanceTo(p.x, p.y), 3.5, 0.15) << p;
  }
  const CoreLiquidMorphShape flat{{0, 0, 0, 10, 0}, {0, 0, 0, 10, 0}, 0};
  EXPECT_TRUE(CoreLiquidMorphOutline::of(flat).isEmpty());

  // Two far blobs trace two contours.
  const CoreLiquidMorphShape apart{{0, 0, 10, 10, 2}, {200, 0, 10, 10, 2}, 0};
  EXPECT_EQ(CoreLiquidMorphOutline::of(apart).contours.size(), 2u);
}

TEST(CoreCubicBezier, EasingCurves) {
  EXPECT_NEAR(CoreCubicBezier::easeOut().transform(0.5), 0.684643, 1e-6);
  EXPECT_NEAR(CoreCubicBezier::easeIn().transform(0.5), 0.315357, 1e-6);
  EXPECT_NEAR((CoreCubicBezier{0.42, 0, 0.58, 1}).transform(0.5), 0.5, 1e-15);
  for (const auto& curve : {CoreCubicBezier::easeOut(), CoreCubicBezier::easeIn()}) {
    EXPECT_EQ(curve.transform(-0.2), 0);
    EXPECT_EQ(curve.transform(1.7), 1);
  }
}

TEST(CoreReducedMotion, ShortAndMediumAnimationsBecomeInstant) {
  struct Case {
    microseconds in;
    microseconds reduced;
  };
  for (const Case& c : {Case{milliseconds(150), microseconds(0)},
                        {milliseconds(500), microseconds(0)},
                        {microseconds(500999), microseconds(0)},
                        {milliseconds(501), milliseconds(501)},
                        {microseconds(800), microseconds(800)},
                        {microseconds(0), microseconds(0)}}) {
    EXPECT_EQ(CoreReducedMotion::resolve(c.in, true), c.reduced) << c.in.count();
    EXPECT_EQ(CoreReducedMotion::resolve(c.in, false), c.in);
  }
}

}  // namespace
}  // namespace tarvik
