#include "engine/animation/animation_controller.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/animation/simulation.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/implicit_animations.hpp"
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

}  // namespace
}  // namespace tarvik::engine
