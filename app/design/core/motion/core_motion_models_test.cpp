#include "app/design/core/context_menu/core_context_menu_motion.hpp"
#include "app/design/core/motion/core_glass_navigation_motion.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvik {
namespace {

using std::chrono::milliseconds;

// ---- glass navigation ----

void run(CoreGlassNavigationMotion& motion, double seconds, double frame) {
  for (double t = 0; t < seconds - 1e-12; t += frame) motion.advance(frame);
}

TEST(CoreGlassNavigationMotion, SubStepsAndStalledFrames) {
  EXPECT_EQ(CoreGlassNavigationMotion::subStepCount(0.02), 3);
  EXPECT_EQ(CoreGlassNavigationMotion::subStepCount(1.0 / 120), 1);
  EXPECT_EQ(CoreGlassNavigationMotion::subStepCount(0.5), 60);

  CoreGlassNavigationMotion motion(0);
  motion.moveTo(3, false);
  motion.advance(0.6);
  EXPECT_EQ(motion.position(), (CoreGlassSpring{3, 0}));
  EXPECT_EQ(motion.activationSpring(), (CoreGlassSpring{0, 0}));
  EXPECT_TRUE(motion.isSettled());

  motion.moveTo(1, true);
  motion.advance(0.6);
  EXPECT_EQ(motion.activationSpring(), (CoreGlassSpring{1, 0}));
  EXPECT_EQ(motion.swellSpring(), (CoreGlassSpring{0.03, 0}));

  for (const double dt : {0.0, -0.1, double(NAN), double(INFINITY)}) {
    CoreGlassNavigationMotion still(0);
    still.moveTo(2, false);
    still.advance(dt);
    EXPECT_EQ(still.position(), (CoreGlassSpring{0, 0})) << dt;
  }
}

TEST(CoreGlassNavigationMotion, MovesAndSettlesAtTheTargetWhateverTheFrameRate) {
  CoreGlassNavigationMotion at60(0);
  CoreGlassNavigationMotion at120(0);
  for (auto* motion : {&at60, &at120}) {
    motion->configure(false, 80);
    motion->moveTo(3, false);
  }
  run(at60, 0.25, 1.0 / 60);
  run(at120, 0.25, 1.0 / 120);
  EXPECT_NEAR(at60.position().value, at120.position().value, 1e-9);
  EXPECT_NEAR(at60.energy(), at120.energy(), 1e-9);
  EXPECT_GT(at60.position().value, 0);
  EXPECT_GT(at60.activation(), 0);
  EXPECT_FALSE(at60.isSettled());

  run(at60, 5, 1.0 / 60);
  EXPECT_TRUE(at60.isSettled());
  EXPECT_EQ(at60.position(), (CoreGlassSpring{3, 0}));
  EXPECT_EQ(at60.activation(), 0);
  EXPECT_EQ(at60.energy(), 0);
}

TEST(CoreGlassNavigationMotion, HoldingLiftsTheLensAndReleasingLetsItRest) {
  CoreGlassNavigationMotion motion(2);
  motion.moveTo(2, true);
  run(motion, 3, 1.0 / 60);
  EXPECT_TRUE(motion.isSettled());
  EXPECT_EQ(motion.activationSpring(), (CoreGlassSpring{1, 0}));
  EXPECT_EQ(motion.swellSpring(), (CoreGlassSpring{0.03, 0}));
  motion.moveTo(2, false);
  EXPECT_FALSE(motion.isSettled());
  run(motion, 3, 1.0 / 60);
  EXPECT_TRUE(motion.isSettled());
  EXPECT_EQ(motion.activationSpring(), (CoreGlassSpring{0, 0}));
  EXPECT_EQ(motion.swellSpring(), (CoreGlassSpring{0, 0}));
}

TEST(CoreGlassNavigationMotion, ReducedMotionSnaps) {
  CoreGlassNavigationMotion motion(0);
  motion.configure(true, 100);
  motion.moveTo(5, true);
  EXPECT_EQ(motion.position(), (CoreGlassSpring{5, 0}));
  motion.advance(0.1);
  EXPECT_EQ(motion.position(), (CoreGlassSpring{5, 0}));
  EXPECT_EQ(motion.activation(), 0);
  EXPECT_TRUE(motion.isSettled());

  // Switching reduced motion on mid-flight snaps to the target.
  CoreGlassNavigationMotion moving(0);
  moving.moveTo(4, false);
  moving.advance(0.05);
  moving.configure(true, 1);
  EXPECT_EQ(moving.position(), (CoreGlassSpring{4, 0}));
}

TEST(CoreGlassNavigationMotion, DirectionAndSwellOrigin) {
  CoreGlassNavigationMotion motion(0);
  motion.configure(false, 450);
  motion.moveTo(10, false);
  motion.advance(0.05);
  EXPECT_EQ(motion.direction(), 1.0);
  motion.moveTo(-10, false);
  run(motion, 0.2, 1.0 / 60);
  EXPECT_EQ(motion.direction(), -1.0);
  EXPECT_EQ(CoreGlassNavigationMotion::barSwellOrigin(0.5), 0.5);
  EXPECT_EQ(CoreGlassNavigationMotion::barSwellOrigin(0), 0.875);
  EXPECT_EQ(CoreGlassNavigationMotion::barSwellOrigin(2), 0.125);
}

// ---- context menu ----

TEST(CoreContextMenuLift, RisesAfterTheDelayAndSettlesAfterARelease) {
  const double half = 0.684643;
  CoreContextMenuLiftTimeline timeline{
      .pressedAt = milliseconds(1000), .delay = milliseconds(100), .rise = milliseconds(300)};
  EXPECT_EQ(timeline.progress(milliseconds(1050)), 0);
  EXPECT_NEAR(timeline.progress(milliseconds(1250)), half, 1e-6);
  EXPECT_EQ(timeline.progress(milliseconds(1400)), 1);
  EXPECT_EQ(timeline.progress(milliseconds(1600)), 1);
  EXPECT_FALSE(timeline.isRest(milliseconds(1600)));

  timeline.release(milliseconds(1250));
  timeline.release(milliseconds(1300));  // only the first release counts
  EXPECT_NEAR(timeline.progress(milliseconds(1250)), half, 1e-6);
  EXPECT_NEAR(timeline.progress(milliseconds(1400)), half * (1 - half), 1e-5);
  EXPECT_EQ(timeline.progress(milliseconds(1550)), 0);
  EXPECT_TRUE(timeline.isRest(milliseconds(1550)));

  CoreContextMenuLiftTimeline latched{.pressedAt = milliseconds(0),
                                      .delay = milliseconds(100),
                                      .rise = milliseconds(300),
                                      .latched = true};
  latched.release(milliseconds(200));
  EXPECT_FALSE(latched.releasedAt);
  EXPECT_EQ(latched.progress(milliseconds(900)), 1);
  EXPECT_TRUE(CoreContextMenuLiftTimeline{}.isRest(milliseconds(5)));
  EXPECT_EQ(CoreContextMenuLift::progress(milliseconds(0), milliseconds(0), milliseconds(1), {}),
            1);
}

TEST(CoreContextMenuLift, ScaleDimAndCast) {
  const CoreContextMenuMotionStyle style;
  EXPECT_EQ(CoreContextMenuLift::scale(style, 1), 1.04);
  EXPECT_EQ(CoreContextMenuLift::dim(style, 0.5), 0.1);
  EXPECT_EQ(CoreContextMenuLift::cast(style, 0.5),
            (std::vector<CoreShadowLayer>{{.blurRadius = 20, .offsetY = 8, .opacity = 0.0625}}));
  EXPECT_EQ(CoreContextMenuLift::scale({.liftScale = 0.5}, 1), 1);
}

TEST(CoreContextMenuRetract, ShrinksTowardsThePivot) {
  const CoreMenuBox menu{100, 100, 300, 200};
  const CoreContextMenuRetractFrame end = CoreContextMenuRetract::frame({}, menu, menu, 1);
  EXPECT_NEAR(end.scale, 0.3, 1e-12);
  EXPECT_EQ(end.opacity, 0);
  EXPECT_EQ(end.pivotX, 200);
  EXPECT_EQ(end.pivotY, 150);
  EXPECT_EQ(CoreContextMenuRetract::frame({}, menu, menu, 0).scale, 1);
  EXPECT_EQ(CoreContextMenuRetract::pivot(menu, {0, 0, 50, 400}), (std::pair{50.0, 150.0}));
  EXPECT_EQ(CoreContextMenuRetract::pivot(menu, {250, 0, 240, 10}), (std::pair{250.0, 10.0}));
  EXPECT_EQ(CoreContextMenuRetract::endScaleOf({.retractEndScale = 2}), 1);
  EXPECT_EQ((CoreContextMenuRetractFrame{0.3, 0, 200, 150}).toString(),
            "CoreContextMenuRetractFrame(scale: 0.3, opacity: 0.0, pivot: (200.0, 150.0))");
}

TEST(CoreMenuBox, IntersectionNeedsAnArea) {
  const CoreMenuBox a{0, 0, 10, 10};
  EXPECT_EQ(a.intersect({5, 5, 20, 20}), (CoreMenuBox{5, 5, 10, 10}));
  EXPECT_FALSE(a.intersect({10, 0, 20, 10}));
  EXPECT_TRUE((CoreMenuBox{5, 0, 5, 10}).isEmpty());
  EXPECT_EQ((CoreGlideTarget{a, false}).toString(),
            "CoreGlideTarget(CoreMenuBox(left: 0.0, top: 0.0, right: 10.0, bottom: 10.0), enabled: "
            "false)");
}

struct GlideLog {
  std::vector<CoreGlideTarget> rows;
  std::vector<std::optional<int>> highlights;
  std::vector<int> activated;
  int closed = 0;

  CoreContextMenuGlide::Callbacks callbacks() {
    return {.measure = [this] { return rows; },
            .highlight = [this](std::optional<int> i) { highlights.push_back(i); },
            .activate = [this](int i) { activated.push_back(i); },
            .close = [this] { ++closed; }};
  }
};

TEST(CoreContextMenuGlide, HighlightsAndChoosesTheRowUnderTheFinger) {
  GlideLog log;
  log.rows = {{{0, 100, 200, 130}, true}, {{0, 130, 200, 160}, false}, {{0, 170, 200, 200}, true}};
  CoreContextMenuGlide glide(100, 50, log.callbacks());
  glide.move(100, 60);  // inside the disc
  EXPECT_TRUE(log.highlights.empty());
  glide.move(100, 110);
  glide.move(120, 115);  // same row: no new highlight
  glide.move(100, 140);  // disabled row
  EXPECT_EQ(log.highlights, (std::vector<std::optional<int>>{0, std::nullopt}));
  glide.move(50, 180);
  glide.release(50, 185);
  EXPECT_EQ(log.activated, (std::vector<int>{2}));
  EXPECT_EQ(log.highlights.back(), std::nullopt);
  glide.move(50, 110);
  glide.release(50, 110);
  EXPECT_EQ(log.activated.size(), 1u);
  EXPECT_EQ(log.closed, 0);
}

TEST(CoreContextMenuGlide, ReleasesThatChooseNothing) {
  const std::vector<CoreGlideTarget> rows{{{0, 100, 200, 130}, false}, {{0, 100, 200, 200}, true}};
  struct Case {
    double x, y;
    std::vector<CoreGlideTarget> rows;
    int closed;
  };
  // Inside the disc, over a disabled row that lies first, over a gap, with no rows at all.
  for (const Case& c : {Case{105, 60, rows, 0}, Case{50, 110, rows, 1}, Case{50, 250, rows, 1},
                        Case{50, 110, {}, 0}}) {
    GlideLog log;
    log.rows = c.rows;
    CoreContextMenuGlide glide(100, 50, log.callbacks());
    glide.release(c.x, c.y);
    EXPECT_EQ(log.closed, c.closed) << c.x << ", " << c.y;
    EXPECT_TRUE(log.activated.empty());
    EXPECT_TRUE(glide.ended());
  }
  GlideLog log;
  log.rows = rows;
  CoreContextMenuGlide glide(100, 50, log.callbacks());
  glide.move(50, 150);
  glide.cancel();
  glide.release(50, 150);
  EXPECT_EQ(log.highlights, (std::vector<std::optional<int>>{1, std::nullopt}));
  EXPECT_TRUE(log.activated.empty());
}

}  // namespace
}  // namespace tarvik
