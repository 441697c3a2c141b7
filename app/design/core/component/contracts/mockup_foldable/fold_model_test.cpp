#include "app/design/core/component/contracts/mockup_foldable/fold_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tarvik {
namespace {

using Fold = CoreMockupFold;

TEST(CoreMockupFold, ClampingAndStates) {
  EXPECT_EQ(Fold::clampAngle(-5), 0);
  EXPECT_EQ(Fold::clampAngle(250), 180);
  EXPECT_TRUE(std::isnan(Fold::clampAngle(std::nan(""))));
  EXPECT_TRUE(Fold::innerIsFlat(250));
  EXPECT_FALSE(Fold::innerIsFlat(179.99));
  EXPECT_EQ(Fold::foldState(250), CoreFoldState::flat);
  EXPECT_EQ(Fold::foldState(150), CoreFoldState::flat);
  EXPECT_EQ(Fold::foldState(149.99), CoreFoldState::halfOpened);
  EXPECT_EQ(Fold::foldState(std::nan("")), CoreFoldState::halfOpened);
  EXPECT_EQ(Fold::activeScreen(30, 30), CoreMockupFoldScreen::cover);
  EXPECT_EQ(Fold::activeScreen(30.01, 30), CoreMockupFoldScreen::inner);
  EXPECT_EQ(Fold::activeScreen(-40, 0), CoreMockupFoldScreen::cover);
  EXPECT_EQ(Fold::activeScreen(10, std::nan("")), CoreMockupFoldScreen::inner);
  EXPECT_EQ(platform::enumToString(CoreFoldState::halfOpened), "CoreFoldState.halfOpened");
}

TEST(CoreMockupFold, ScreenLightHandOver) {
  // With coverUntil 30 the cover fades between 10 and 30 degrees, the inner screen lights
  // between 30 and 60.
  struct Case {
    double angle;
    double cover;
    double inner;
  };
  for (const auto& c : {Case{-10, 1, 0}, Case{10, 1, 0}, Case{20, 0.5, 0}, Case{30, 0, 0},
                        Case{45, 0, 0.5}, Case{60, 0, 1}, Case{400, 0, 1}}) {
    EXPECT_DOUBLE_EQ(Fold::coverScreenLight(c.angle, 30), c.cover) << c.angle;
    EXPECT_DOUBLE_EQ(Fold::innerScreenLight(c.angle, 30), c.inner) << c.angle;
  }
  EXPECT_EQ(Fold::coverScreenLight(0, 0), 1);
  EXPECT_EQ(Fold::coverScreenLight(-10, 0), 0);  // the zero threshold reads the raw angle
  EXPECT_DOUBLE_EQ(Fold::innerScreenLight(175, 170), 0.5);  // the ramp ends at 180
}

TEST(CoreMockupFold, MotionBlurAndSmoothStep) {
  EXPECT_DOUBLE_EQ(Fold::motionBlurSigma(0), 1.5);
  EXPECT_DOUBLE_EQ(Fold::motionBlurSigma(90), 7.0);
  EXPECT_NEAR(Fold::motionBlurSigma(180), 1.5, 1e-12);
  EXPECT_EQ(Fold::smoothStep(0, 10, -1), 0);
  EXPECT_EQ(Fold::smoothStep(0, 10, 5), 0.5);
  EXPECT_EQ(Fold::smoothStep(0, 10, 11), 1);
}

TEST(CoreFoldDisplayCamera, YawShadeAndDuration) {
  const CoreFoldDisplayCamera camera;
  EXPECT_EQ(camera.glassShade(0), 0);
  EXPECT_NEAR(camera.glassShade(std::numbers::pi / 2), 1, 1e-12);
  // The weight reads the unclamped angle.
  EXPECT_EQ(camera.innerViewWeight(-100, 30), 0);
  EXPECT_DOUBLE_EQ(camera.innerViewWeight(30 - 37 + 29, 30), 0.5);
  EXPECT_DOUBLE_EQ(camera.yaw(-10, std::numbers::pi, 45), 0.6 * -10 * std::numbers::pi / 180);
  const double bend = std::numbers::pi / 2;
  EXPECT_DOUBLE_EQ(camera.yaw(90, bend, 45), -std::numbers::pi / 4);

  using std::chrono::milliseconds;
  for (auto [travel, ms] : {std::pair{0.0, 260}, {45.0, 620}, {-90.0, 769}, {180.0, 980},
                            {400.0, 980}, {std::nan(""), 980}}) {
    EXPECT_EQ(camera.durationFor(travel), milliseconds(ms)) << travel;
  }
  EXPECT_EQ(camera, CoreFoldDisplayCamera{});
}

}  // namespace
}  // namespace tarvik
