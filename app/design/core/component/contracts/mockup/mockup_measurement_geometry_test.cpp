#include "app/design/core/component/contracts/mockup/mockup_measurement_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace tarvik {
namespace {

using enum MockupRotation;
using enum MockupMeasurement;

MockupViewport resolveOf(const MockupProfileRef& profile, MockupRotation rotation = portrait,
                         std::optional<double> fold = std::nullopt) {
  return MockupProfileSelection{profile, profile->defaultCondition.copyWith({.rotation = rotation}), true}
      .resolve(fold);
}

std::vector<std::string> labels(const std::vector<MockupMeasurementMark>& marks) {
  std::vector<std::string> out;
  for (const auto& m : marks) out.push_back(m.label);
  return out;
}

TEST(MockupViewportFrame, FitFrameCentresTheBody) {
  const auto v = resolveOf(MockupProfiles::galaxyS24());
  EXPECT_EQ(v.bodyWidth(), 368);
  EXPECT_EQ(v.bodyHeight(), 788);
  const auto fit = v.fitFrame(200, 400);
  const double scale = 400.0 / 788;
  EXPECT_DOUBLE_EQ(fit.scale, scale);
  EXPECT_DOUBLE_EQ(fit.body.top, 0);
  EXPECT_DOUBLE_EQ(fit.body.left, (200 - 368 * scale) / 2);
  EXPECT_DOUBLE_EQ(fit.screen.left, fit.body.left + 4 * scale);
  EXPECT_DOUBLE_EQ(fit.screen.top, 4 * scale);
  EXPECT_DOUBLE_EQ(fit.screen.width, 360 * scale);
  EXPECT_DOUBLE_EQ(v.scaleForWidth(736), 2);
  EXPECT_EQ(v.glassSeal(), 0);
  EXPECT_TRUE(std::isnan(v.fitFrame(std::nan(""), 10).scale));
}

TEST(MockupViewportFrame, BezelAndFoldPoseTurns) {
  const auto flip = resolveOf(MockupProfiles::galaxyZFlip7(), portrait, 180);
  EXPECT_EQ(flip.bezel(), 8);
  EXPECT_EQ(flip.glassSeal(), 4);
  EXPECT_EQ(flip.foldPoseQuarterTurns(), 1);
  EXPECT_TRUE(flip.hasHorizontalHinge());
  const auto fold = resolveOf(MockupProfiles::galaxyZFold7(), portrait, 180);
  EXPECT_EQ(fold.bezel(), 12);
  EXPECT_EQ(fold.glassSeal(), 6);
  EXPECT_EQ(fold.foldPoseQuarterTurns(), 0);
  EXPECT_FALSE(fold.hasHorizontalHinge());
  // The Duo's inner display in landscapeLeft is its cover display in portrait.
  EXPECT_EQ(resolveOf(MockupProfiles::iphoneDuo(), portrait, 180).foldPoseQuarterTurns(), 0);
  EXPECT_EQ(resolveOf(MockupProfiles::iphoneDuo(), landscapeRight, 0).foldPoseQuarterTurns(), 3);

  EXPECT_EQ(flip.rectInFoldPose(MockupRect::ltwh(0, 0, 360, 840), 360, 840),
            MockupRect::ltwh(0, 0, 840, 360));
  EXPECT_EQ(flip.rectInFoldPose(MockupRect::ltwh(10, 20, 30, 40), 360, 840),
            MockupRect::ltwh(20, 320, 40, 30));
  EXPECT_EQ(fold.rectInFoldPose(MockupRect::ltwh(10, 20, 30, 40), 360, 840),
            MockupRect::ltwh(10, 20, 30, 40));
  // Corners turn with the rect: the inner display's uniform radius stays, a measured
  // cover's corners move counter-clockwise.
  EXPECT_EQ(flip.cornersInFoldPose(), MockupCorners::all(22));
  const auto flipCover = resolveOf(MockupProfiles::galaxyZFlip7(), portrait, 0);
  EXPECT_EQ(flipCover.cornersInFoldPose(),
            (MockupCorners{.bottomLeft = 6.095238095238095, .bottomRight = 41.142857142857146,
                           .topLeft = 6.095238095238095, .topRight = 41.142857142857146}));
}

TEST(MockupViewportFrame, CameraBounds) {
  const auto pixel = MockupProfiles::pixel8();
  struct Case {
    MockupRotation rotation;
    MockupRect want;
  };
  const double w = 411.42857142857144, h = 914.2857142857143;
  for (const auto& c : {Case{landscapeLeft, MockupRect::ltwh(887.2857142857143, 197.71428571428572, 16, 16)},
                        Case{landscapeRight, MockupRect::ltwh(11, w - 197.71428571428572 - 16, 16, 16)},
                        Case{portraitUpsideDown, MockupRect::ltwh(w - 197.71428571428572 - 16, h - 27, 16, 16)}}) {
    EXPECT_EQ(resolveOf(pixel, c.rotation).cameraBounds(), (std::vector<MockupRect>{c.want}));
  }
  // A capture with camera regions wins over the display spec's holes.
  const auto duo = resolveOf(MockupProfiles::iphoneDuo(), landscapeLeft, 0);
  EXPECT_EQ(duo.cameraBounds(),
            (std::vector<MockupRect>{MockupRect::ltwh(611.6666666666666, 399.6666666666667, 37, 37)}));
  // A capture without camera regions falls back to the holes.
  EXPECT_EQ(resolveOf(pixel).cameraBounds(),
            (std::vector<MockupRect>{MockupRect::ltwh(197.71428571428572, 11, 16, 16)}));
}

TEST(MockupMeasurementGeometry, NumberText) {
  for (auto [value, text] : {std::pair{59.0, "59"}, {34.333, "34.33"}, {20.5, "20.5"}, {0.0, "0"},
                             {1234.5, "1234.5"}, {100.0, "100"}, {840.0000000000001, "840"},
                             {0.004, "0"}, {10.1, "10.1"}}) {
    EXPECT_EQ(MockupMeasurementGeometry::number(value), text) << value;
  }
}

TEST(MockupMeasurementGeometry, PixelMarksInOrder) {
  const auto v = resolveOf(MockupProfiles::pixel8());
  const auto marks = MockupMeasurementGeometry::measureMarks(v, {safeArea, insets, displayCutout, cornerRadius});
  EXPECT_EQ(labels(marks), (std::vector<std::string>{"411.43 \u00d7 840 dp", "50.29 dp", "24 dp",
                                                     "46.48 \u00d7 50.29 dp", "R 39.62", "R 39.62",
                                                     "R 38.86", "R 38.86"}));
  // The top inset is a vertical line from the window's top at 32% of its width.
  EXPECT_DOUBLE_EQ(marks[1].bounds.left, 0.32 * 411.42857142857144);
  EXPECT_EQ(marks[1].bounds.width, 0);
  EXPECT_DOUBLE_EQ(marks[1].y, 132 / 2.625 / 2);
  // The bottom inset starts under the safe rect.
  EXPECT_DOUBLE_EQ(marks[2].bounds.top, 914.2857142857143 - 24);
  // The cutout sits in the upper half: label below it.
  EXPECT_DOUBLE_EQ(marks[3].y, 50.285714285714285 + 13);
  // Corner marks: square bounds in the corner, badge at max(r, 16) from both edges.
  EXPECT_DOUBLE_EQ(marks[5].bounds.left, 411.42857142857144 - 39.61904761904762);
  EXPECT_DOUBLE_EQ(marks[6].x, 411.42857142857144 - 38.857142857142854);
  EXPECT_DOUBLE_EQ(marks[6].y, 914.2857142857143 - 38.857142857142854);

  EXPECT_TRUE(MockupMeasurementGeometry::measureMarks(v, {}).empty());
  int seen = 0;
  MockupMeasurementGeometry::forEachMeasureMark(v, {safeArea, cornerRadius}, [&](const auto&) {
    ++seen;
    return false;
  });
  EXPECT_EQ(seen, 1);
}

TEST(MockupMeasurementGeometry, RegionLabelsAndCornerMarksAvoidCutouts) {
  // Flip7 cover: the camera cutout covers the bottom-right corner's badge, which moves
  // 40 above the cutout; the cutout sits in the lower half, so its label goes above it.
  const auto flip = resolveOf(MockupProfiles::galaxyZFlip7(), portrait, 0);
  const auto cutouts = MockupMeasurementGeometry::measureMarks(flip, {displayCutout});
  ASSERT_EQ(cutouts.size(), 1u);
  EXPECT_DOUBLE_EQ(cutouts[0].y, 315.42857142857144 - 13);
  const auto corners = MockupMeasurementGeometry::measureMarks(flip, {cornerRadius});
  ASSERT_EQ(corners.size(), 4u);
  EXPECT_EQ(corners[2].label, "R 41.14");
  EXPECT_DOUBLE_EQ(corners[2].y, 315.42857142857144 - 40);
  EXPECT_DOUBLE_EQ(corners[3].y, 399.23809523809524 - 41.142857142857146);  // bottom-left: clear
  EXPECT_DOUBLE_EQ(corners[0].x, 16);  // a small radius keeps its badge 16 from the edges

  // Duo closed: reserved regions count as cutouts, camera regions do not.
  const auto duo = resolveOf(MockupProfiles::iphoneDuo(), landscapeLeft, 0);
  const auto duoMarks = MockupMeasurementGeometry::measureMarks(duo, {displayCutout});
  ASSERT_EQ(duoMarks.size(), 1u);
  EXPECT_EQ(duoMarks[0].label, "84 \u00d7 82 pt");
  EXPECT_EQ(duoMarks[0].y, 384 - 13);
}

TEST(MockupMeasurementGeometry, MarksFromTheMeasuredFold) {
  // Folding the Fold7 to 20 degrees: safe area and insets come from the nearest measured
  // fold, no cutout marks (no capture of its own), corners from the display spec.
  const auto v = resolveOf(MockupProfiles::galaxyZFold7(), portrait, 20);
  ASSERT_TRUE(v.measuredFold);
  const auto marks = MockupMeasurementGeometry::measureMarks(v, {safeArea, insets, displayCutout, cornerRadius});
  EXPECT_EQ(labels(marks), (std::vector<std::string>{"411.43 \u00d7 903.24 dp", "41.9 dp", "14.86 dp",
                                                     "R 4.95", "R 4.95", "R 4.95", "R 4.95"}));

  // Zoomed without a matching capture: no corner marks.
  const auto max = MockupProfiles::iphone18ProMax();
  auto zoomed = max->defaultCondition;
  zoomed.displayZoom = "zoomed";
  const auto unmatched = MockupProfileSelection{max, zoomed, false}.resolve();
  ASSERT_FALSE(unmatched.capture);
  EXPECT_TRUE(MockupMeasurementGeometry::measureMarks(unmatched, {cornerRadius}).empty());
  // The zoomed reference capture has its own spec and gets them.
  const auto reference = MockupProfileSelection{max, max->captures[6].condition, false}.resolve();
  EXPECT_EQ(reference.displaySpec.width, 375);
  EXPECT_EQ(labels(MockupMeasurementGeometry::measureMarks(reference, {cornerRadius}))[0], "R 52.67");
}

TEST(MockupMeasurementGeometry, BadgeStaysInsideTheViewport) {
  auto profile = std::make_shared<MockupProfile>(*MockupProfiles::galaxyS24());
  auto viewportOf = [&](double width) {
    MockupDisplaySpec spec{.width = width, .height = 200, .pixelRatio = 1};
    profile->displays[MockupDisplay::main] = spec;
    return MockupProfileSelection{profile, profile->defaultCondition.copyWith({.navigation = "none"}), false}
        .resolve();
  };
  const MockupMeasurementMark mark{{}, safeArea, "0123456789", 10, 195};
  EXPECT_EQ(MockupMeasurementGeometry::measurementBadge(viewportOf(100), mark),
            MockupRect::ltwh(0, 179, 97, 21));
  EXPECT_EQ(MockupMeasurementGeometry::measurementBadge(viewportOf(80), mark),
            MockupRect::ltwh(0, 179, 80, 21));
  const MockupMeasurementMark wide{{}, safeArea, "\u00d7\u00d7", 99, 5};  // two UTF-16 units
  EXPECT_EQ(MockupMeasurementGeometry::measurementBadge(viewportOf(100), wide),
            MockupRect::ltwh(71, 0, 29, 21));
}

}  // namespace
}  // namespace tarvik
