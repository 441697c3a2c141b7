#include "app/design/components/kuvo_arc_tween.hpp"

#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvik::kit {
namespace kuvo_arc_tween_test {

using engine::Offset;
using engine::Rect;

void expectNear(Offset got, Offset want, double tolerance = 1e-6) {
  EXPECT_NEAR(got.dx, want.dx, tolerance);
  EXPECT_NEAR(got.dy, want.dy, tolerance);
}

TEST(KuvoPointArcTween, SmallMovesOnEitherAxisRunStraight) {
  for (auto [a, b] : {std::pair{Offset{0, 0}, Offset{2, 50}}, {Offset{0, 0}, Offset{-50, 2}},
                      {Offset{10, 10}, Offset{10, 10}}, {Offset{5, 5}, Offset{7, 7}}}) {
    KuvoPointArcTween tween(a, b);
    EXPECT_FALSE(tween.beginAngle().has_value());
    expectNear(tween.lerp(0.25), Offset::lerp(a, b, 0.25));
  }
}

// In every direction, for flat and steep moves, the arc starts at the begin point, ends
// at the end point and keeps its distance from the centre.
TEST(KuvoPointArcTween, ArcsRunFromBeginToEndOnOneCircle) {
  const Offset origin{100, 100};
  for (Offset delta : {Offset{40, 10}, Offset{40, -10}, Offset{-40, 10}, Offset{-40, -10},   // flat
                       Offset{10, 40}, Offset{10, -40}, Offset{-10, 40}, Offset{-10, -40},   // steep
                       Offset{30, 30}, Offset{-30, -30}}) {
    SCOPED_TRACE(testing::Message() << "delta " << delta.dx << "," << delta.dy);
    KuvoPointArcTween tween(origin, origin + delta);
    ASSERT_TRUE(tween.beginAngle().has_value());
    const Offset c = tween.center();
    const double r = tween.radius();
    expectNear(c + Offset{std::cos(*tween.beginAngle()), std::sin(*tween.beginAngle())} * r, origin);
    expectNear(c + Offset{std::cos(*tween.endAngle()), std::sin(*tween.endAngle())} * r, origin + delta);
    EXPECT_NEAR((tween.lerp(0.5) - c).distance(), r, 1e-9);
    // Exact ends, and values close to them approach them.
    EXPECT_EQ(tween.lerp(0), origin);
    EXPECT_EQ(tween.lerp(1), origin + delta);
    expectNear(tween.lerp(1e-9), origin, 1e-5);
    expectNear(tween.lerp(1 - 1e-9), origin + delta, 1e-5);
  }
}

TEST(KuvoPointArcTween, FlatMoveKeepsItsCentreAboveOrBelowTheStart) {
  KuvoPointArcTween tween(Offset{0, 0}, Offset{40, 10});
  // radius = dist² / dy / 2 = 1700 / 10 / 2
  EXPECT_DOUBLE_EQ(tween.radius(), 85);
  expectNear(tween.center(), {0, 85});
  EXPECT_DOUBLE_EQ(*tween.beginAngle(), -M_PI / 2);
}

TEST(KuvoPointArcTween, ChangingAnEndRecomputesTheArc) {
  KuvoPointArcTween tween(Offset{0, 0}, Offset{40, 10});
  const double before = tween.radius();
  tween.setEnd(Offset{40, 10});
  EXPECT_DOUBLE_EQ(tween.radius(), before);
  tween.setEnd(Offset{40, 20});
  EXPECT_DOUBLE_EQ(tween.radius(), 2000.0 / 20 / 2);
  tween.setEnd(Offset{41, 1});
  EXPECT_FALSE(tween.beginAngle().has_value());
}

TEST(KuvoRectArcTween, CornersOfTheDiagonalAlongTheMotionFollowArcs) {
  const Rect begin = Rect::fromLTWH(0, 0, 100, 50);
  struct Case {
    Rect end;
    Offset (Rect::*first)() const;
    Offset (Rect::*second)() const;
  };
  for (const Case& c : {Case{Rect::fromLTWH(300, 200, 120, 60), &Rect::topLeft, &Rect::bottomRight},
                        Case{Rect::fromLTWH(-300, -200, 120, 60), &Rect::bottomRight, &Rect::topLeft},
                        Case{Rect::fromLTWH(-300, 200, 120, 60), &Rect::topRight, &Rect::bottomLeft},
                        Case{Rect::fromLTWH(300, -200, 120, 60), &Rect::bottomLeft, &Rect::topRight}}) {
    KuvoRectArcTween tween(begin, c.end);
    EXPECT_EQ(tween.lerp(0), begin);
    EXPECT_EQ(tween.lerp(1), c.end);
    EXPECT_EQ(*tween.beginArc().begin(), (begin.*c.first)());
    EXPECT_EQ(*tween.beginArc().end(), (c.end.*c.first)());
    EXPECT_EQ(*tween.endArc().begin(), (begin.*c.second)());
    EXPECT_EQ(*tween.endArc().end(), (c.end.*c.second)());
    EXPECT_EQ(tween.lerp(0.3), Rect::fromPoints(tween.beginArc().lerp(0.3), tween.endArc().lerp(0.3)));
  }
}

TEST(KuvoRectArcTween, EqualEndsKeepTheArcsAndNewEndsReplaceThem) {
  KuvoRectArcTween tween(Rect::fromLTWH(0, 0, 100, 50), Rect::fromLTWH(300, 200, 100, 50));
  const Rect mid = tween.lerp(0.5);
  tween.setBegin(Rect::fromLTWH(0, 0, 100, 50));
  EXPECT_EQ(tween.lerp(0.5), mid);
  tween.setEnd(Rect::fromLTWH(-300, -200, 100, 50));
  EXPECT_EQ(*tween.beginArc().begin(), (Offset{100, 50}));  // now bottom-right first
}

TEST(KuvoRectArcTween, EvaluatingWithoutBothEndsFails) {
  KuvoRectArcTween tween(std::nullopt, Rect::fromLTWH(0, 0, 1, 1));
  EXPECT_THROW(tween.lerp(0.5), platform::StateError);
  tween.setBegin(Rect::fromLTWH(0, 0, 1, 1));
  EXPECT_EQ(tween.lerp(0.5), Rect::fromLTWH(0, 0, 1, 1));
}

}  // namespace kuvo_arc_tween_test
}  // namespace tarvik::kit
