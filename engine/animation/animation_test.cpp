#include "engine/animation/animation_controller.hpp"
#include "engine/animation/implicit_animations.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/animation/simulation.hpp"
#include "engine/animation/transitions.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tarvik::engine {
namespace {

using namespace std::chrono_literals;

class TestVsync final : public TickerProvider {
 public:
  explicit TestVsync(Scheduler& s) : scheduler_(s) {}
  std::unique_ptr<Ticker> createTicker(Ticker::TickCallback cb) override {
    return std::make_unique<Ticker>(scheduler_, std::move(cb));
  }

 private:
  Scheduler& scheduler_;
};

TEST(Curves, CubicBisectionAndTheShapingCurves) {
  EXPECT_NEAR(Curves::easeOut->transform(0.5), 0.684643, 1e-6);
  EXPECT_NEAR(Curves::easeIn->transform(0.5), 0.315357, 1e-6);
  EXPECT_NEAR(Curves::easeInOut->transform(0.5), 0.5, 1e-15);
  for (const CurveRef& c : {Curves::easeOut, Curves::easeInOut, Curves::easeOutBack, Curves::linear}) {
    EXPECT_EQ(c->transform(-0.2), 0.0);
    EXPECT_EQ(c->transform(1.7), 1.0);
    EXPECT_EQ(c->transform(std::nan("")), 0.0);
  }
  // Ease-out-back overshoots its end before settling on it.
  double peak = 0;
  for (int i = 1; i < 100; ++i) peak = std::max(peak, Curves::easeOutBack->transform(i / 100.0));
  EXPECT_GT(peak, 1.05);

  const Interval interval(0.25, 0.75, Curves::linear);
  EXPECT_EQ(interval.transform(0.2), 0.0);
  EXPECT_DOUBLE_EQ(interval.transform(0.5), 0.5);
  EXPECT_EQ(interval.transform(0.8), 1.0);
  EXPECT_THROW(Interval(0.8, 0.2), platform::ArgumentError);

  const FlippedCurve flipped(Curves::easeIn);
  EXPECT_NEAR(flipped.transform(0.3), Curves::easeOut->transform(0.3), 1e-12);
  EXPECT_EQ(Tween<int>(0, 3).transform(0.4), 1);
  EXPECT_EQ(Tween<Color>(Color(0xFF000000), Color(0xFFFFFFFF)).transform(1.0), Color(0xFFFFFFFF));
}

TEST(AnimationController, RunsForwardAndBackOnTheFakeClockWithStatuses) {
  WidgetTester t({10, 10});
  TestVsync vsync(t.host().scheduler());
  auto c = std::make_shared<AnimationController>(
      vsync, AnimationController::Options{.duration = 100ms, .reverseDuration = 50ms});
  std::vector<AnimationStatus> statuses;
  auto sub = c->addStatusListener([&](AnimationStatus s) { statuses.push_back(s); });
  int changes = 0;
  auto values = c->addListener([&] { ++changes; });

  c->forward();
  EXPECT_EQ(c->status(), AnimationStatus::forward);
  t.pump();  // first tick: elapsed 0
  t.pump(40ms);
  EXPECT_NEAR(c->value(), 0.4, 1e-9);
  // Reversing half-way takes the part of the reverse duration that is left.
  c->reverse();
  t.pump();
  t.pump(10ms);
  EXPECT_NEAR(c->value(), 0.2, 1e-9);
  t.pump(10ms);
  EXPECT_EQ(c->value(), 0.0);
  EXPECT_EQ(c->status(), AnimationStatus::dismissed);
  EXPECT_FALSE(c->isRunning());
  EXPECT_EQ(statuses, (std::vector<AnimationStatus>{AnimationStatus::forward, AnimationStatus::reverse,
                                                     AnimationStatus::dismissed}));
  EXPECT_GT(changes, 4);
  t.pump(16ms);
  EXPECT_FALSE(t.host().frameRequested()) << "a finished controller asks for no frames";

  // Repeating back and forth until stopped.
  c->repeat(std::nullopt, std::nullopt, /*reverse=*/true, 100ms);
  t.pump();
  t.pump(150ms);
  EXPECT_NEAR(c->value(), 0.5, 1e-9);
  EXPECT_TRUE(c->isRunning());
  c->stop();
  EXPECT_FALSE(c->isRunning());
  c->dispose();
  EXPECT_THROW(c->forward(), platform::StateError);
}

TEST(AnimationController, ANaNTargetIsRefusedInsteadOfRunningForever) {
  WidgetTester t({10, 10});
  TestVsync vsync(t.host().scheduler());
  AnimationController c(vsync, AnimationController::Options{.value = 0.25, .duration = 100ms});
  const double nan = std::nan("");
  EXPECT_THROW(c.animateTo(nan), platform::ArgumentError);
  EXPECT_THROW(c.setValue(nan), platform::ArgumentError);
  EXPECT_THROW(c.forward(nan), platform::ArgumentError);
  EXPECT_THROW(c.fling(nan), platform::ArgumentError);
  EXPECT_THROW(AnimationController(vsync, AnimationController::Options{.value = nan}), platform::ArgumentError);
  EXPECT_EQ(c.value(), 0.25);
  EXPECT_FALSE(c.isRunning());
  t.pump(16ms);
  EXPECT_FALSE(t.host().frameRequested());
}

TEST(AnimationController, CurvedAnimationKeepsTheCurveOfTheRunUntilItStops) {
  WidgetTester t({10, 10});
  TestVsync vsync(t.host().scheduler());
  auto c = std::make_shared<AnimationController>(vsync, AnimationController::Options{.duration = 100ms});
  CurvedAnimation curved(c, Curves::easeIn, Curves::easeOut);
  c->forward();
  t.pump();
  t.pump(50ms);
  EXPECT_NEAR(curved.value(), Curves::easeIn->transform(0.5), 1e-9);
  c->reverse();  // mid-way: still the forward curve, so the value does not jump
  EXPECT_NEAR(curved.value(), Curves::easeIn->transform(0.5), 1e-9);
  t.pump();
  t.pump(100ms);
  EXPECT_TRUE(c->isDismissed());
  c->reverse(1.0);
  t.pump();
  t.pump(50ms);
  EXPECT_NEAR(curved.value(), Curves::easeOut->transform(0.5), 1e-9);
}

TEST(ReducedMotion, MakesDurationsZeroUnlessTheControllerPreservesThem) {
  WidgetTester t({10, 10});
  TestVsync vsync(t.host().scheduler());
  t.pump();
  ReducedMotion::Scope reduced(true);
  EXPECT_EQ(ReducedMotion::resolve(300ms), platform::Duration::zero());
  AnimationController normal(vsync, {.duration = 300ms});
  std::vector<AnimationStatus> statuses;
  auto sub = normal.addStatusListener([&](AnimationStatus s) { statuses.push_back(s); });
  normal.forward();
  EXPECT_EQ(normal.value(), 1.0);
  EXPECT_EQ(normal.status(), AnimationStatus::completed);
  EXPECT_EQ(statuses, std::vector<AnimationStatus>{AnimationStatus::completed});
  EXPECT_FALSE(t.host().frameRequested());
  normal.repeat();
  EXPECT_FALSE(normal.isRunning());

  AnimationController preserved(vsync, {.duration = 300ms, .animationBehavior = AnimationBehavior::preserve});
  preserved.forward();
  EXPECT_TRUE(preserved.isRunning());
  t.pump();
  t.pump(150ms);
  EXPECT_NEAR(preserved.value(), 0.5, 1e-9);

  // Implicit animations jump straight to the new value and still report the end.
  int ends = 0;
  auto tree = [&](double o) {
    return AnimatedOpacity({.opacity = o, .duration = 200ms, .onEnd = [&] { ++ends; }, .child = SizedBox({.width = 10, .height = 10})});
  };
  t.pumpWidget(tree(1));
  t.pumpWidget(tree(0.2));
  EXPECT_DOUBLE_EQ(t.renderObjectAs<RenderOpacity>(find::byType<Opacity>()).opacity(), 0.2);
  EXPECT_EQ(ends, 1);
}

TEST(Springs, ASpringSettlesOnItsTarget) {
  WidgetTester t({10, 10});
  TestVsync vsync(t.host().scheduler());
  AnimationController c(vsync, {.lowerBound = -1, .upperBound = 3});
  const auto spring = SpringDescription::withDampingRatio(1, 200, 0.4);  // underdamped: overshoots
  c.animateWith(std::make_unique<SpringSimulation>(spring, 0, 1, 0));
  double peak = 0;
  auto sub = c.addListener([&] { peak = std::max(peak, c.value()); });
  const int frames = t.pumpAndSettle(16ms, 400);
  EXPECT_LT(frames, 400);
  EXPECT_GT(peak, 1.1);
  EXPECT_NEAR(c.value(), 1.0, 1e-3);
  EXPECT_FALSE(c.isRunning());
  EXPECT_EQ(c.status(), AnimationStatus::completed);

  // The stepped spring splits a frame into sub-steps of at most 1/120 s, snaps after a
  // stalled frame, and comes to rest.
  Spring s(spring, 0, 1);
  s.advance(0.02);
  EXPECT_EQ(s.lastSubSteps(), 3);
  s.advance(1.0 / 120.0);
  EXPECT_EQ(s.lastSubSteps(), 1);
  s.advance(std::nan(""));
  EXPECT_EQ(s.lastSubSteps(), 0);
  for (int i = 0; i < 200 && !s.atRest(); ++i) s.advance(0.016);
  EXPECT_TRUE(s.atRest());
  s.setTarget(5);
  s.advance(0.6);
  EXPECT_EQ(s.value(), 5.0);
  // Stepping in many small frames or few large ones lands on the same motion.
  Spring a(spring, 0, 1), b(spring, 0, 1);
  for (int i = 0; i < 12; ++i) a.advance(0.01);
  for (int i = 0; i < 3; ++i) b.advance(0.04);
  EXPECT_NEAR(a.value(), b.value(), 1e-9);
}

TEST(ImplicitAnimations, OpacityContinuesFromTheShownValueAndEndsOnce) {
  WidgetTester t({100, 100});
  std::vector<double> ends;
  auto tree = [&](double o) {
    return AnimatedOpacity({.opacity = o, .duration = 100ms, .onEnd = [&ends, o] { ends.push_back(o); },
                            .child = SizedBox({.width = 10, .height = 10})});
  };
  auto opacity = [&] { return t.renderObjectAs<RenderOpacity>(find::byType<Opacity>()).opacity(); };
  t.pumpWidget(tree(1));
  EXPECT_EQ(opacity(), 1.0);
  EXPECT_FALSE(t.host().frameRequested());
  t.pumpWidget(tree(0));
  t.pump(50ms);
  EXPECT_NEAR(opacity(), 0.5, 1e-9);
  t.pumpWidget(tree(1));  // back up from 0.5, not from 0
  t.pump();
  EXPECT_NEAR(opacity(), 0.5, 1e-9);
  t.pump(50ms);
  EXPECT_NEAR(opacity(), 0.75, 1e-9);
  t.pumpAndSettle();
  EXPECT_EQ(opacity(), 1.0);
  EXPECT_EQ(ends, std::vector<double>{1.0});
}

TEST(ImplicitAnimations, SizeDecorationAndThemeLikeValuesInterpolate) {
  WidgetTester t({200, 200});
  auto tree = [&](double side, Color color) {
    return Align({.alignment = Alignment::topLeft(),
                  .child = Column({.children = {
                                       AnimatedSize({.key = ValueKey("size"), .duration = 100ms,
                                                     .child = SizedBox({.width = side, .height = side})}),
                                       AnimatedContainer({.key = ValueKey("box"),
                                                          .decoration = BoxDecoration{.color = color},
                                                          .width = side, .height = side, .duration = 100ms}),
                                   }})});
  };
  t.pumpWidget(tree(20, Color(0xFF000000)));
  EXPECT_EQ(t.getSize(find::byKey(ValueKey("size"))), (Size{20, 20}));
  t.pumpWidget(tree(100, Color(0xFFFFFFFF)));
  t.pump(50ms);
  EXPECT_EQ(t.getSize(find::byKey(ValueKey("size"))), (Size{60, 60}));
  EXPECT_EQ(t.getSize(find::byKey(ValueKey("box"))), (Size{60, 60}));
  auto& box = t.renderObjectAs<RenderDecoratedBox>(find::byType<DecoratedBox>());
  EXPECT_EQ(box.decoration().color, Color::lerp(Color(0xFF000000), Color(0xFFFFFFFF), 0.5));
  t.pumpAndSettle();
  EXPECT_EQ(t.getSize(find::byKey(ValueKey("size"))), (Size{100, 100}));
  EXPECT_EQ(t.getSize(find::byKey(ValueKey("box"))), (Size{100, 100}));

  // Around a child that animates its own size, the size box follows it exactly.
  t.pumpWidget(Align({.alignment = Alignment::topLeft(),
                      .child = AnimatedSize({.key = ValueKey("outer"), .duration = 100ms,
                                             .child = AnimatedContainer({.width = 20, .height = 20, .duration = 100ms})})}));
  t.pumpWidget(Align({.alignment = Alignment::topLeft(),
                      .child = AnimatedSize({.key = ValueKey("outer"), .duration = 100ms,
                                             .child = AnimatedContainer({.width = 100, .height = 100, .duration = 100ms})})}));
  t.pump();
  t.pump(50ms);
  t.pump(25ms);
  EXPECT_EQ(t.getSize(find::byKey(ValueKey("outer"))), (Size{80, 80}));
  t.pumpAndSettle();
  EXPECT_EQ(t.getSize(find::byKey(ValueKey("outer"))), (Size{100, 100}));

  // A record with its own interpolation (as a theme): colours blend, the rest switches
  // half-way.
  struct Look {
    Color accent{};
    int density = 0;
    bool operator==(const Look&) const = default;
  };
  std::vector<Look> seen;
  auto themed = [&](Look look) {
    return TweenAnimationBuilder<Look>({.value = look, .duration = 100ms,
                                        .lerp = [](const Look& a, const Look& b, double k) {
                                          return Look{Color::lerp(a.accent, b.accent, k), k < 0.5 ? a.density : b.density};
                                        },
                                        .builder = [&](BuildContext&, const Look& l, const WidgetRef&) -> WidgetRef {
                                          seen.push_back(l);
                                          return SizedBox({});
                                        }});
  };
  t.pumpWidget(themed({Color(0xFF000000), 1}));
  t.pumpWidget(themed({Color(0xFF0000FF), 2}));
  t.pump(25ms);
  t.pump(50ms);
  t.pumpAndSettle();
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen.back(), (Look{Color(0xFF0000FF), 2}));
  bool sawMidColor = false;
  for (const Look& l : seen) sawMidColor = sawMidColor || (l.accent != Color(0xFF000000) && l.accent != Color(0xFF0000FF));
  EXPECT_TRUE(sawMidColor);
}

TEST(Transitions, SlideMovesPaintingAndHitTestingBySizeFractions) {
  WidgetTester t({200, 200});
  auto position = std::make_shared<AlwaysStoppedAnimation<Offset>>(Offset{0.5, 1.0});
  t.pumpWidget(Align({.alignment = Alignment::topLeft(),
                      .child = SlideTransition({.position = position,
                                                .child = ColoredBox({.key = ValueKey("box"), .color = Color(0xFF00FF00),
                                                                     .child = SizedBox({.width = 40, .height = 20})})})}));
  EXPECT_EQ(t.getRect(find::byKey(ValueKey("box"))), Rect::fromLTWH(20, 20, 40, 20));
  EXPECT_EQ(t.capture().pixel(30, 30), Color(0xFF00FF00).value);
  EXPECT_FALSE(t.hitTest({25, 25}).size() <= 1);
}

}  // namespace
}  // namespace tarvik::engine
