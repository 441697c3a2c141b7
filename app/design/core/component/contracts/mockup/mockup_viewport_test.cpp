#include "app/design/core/component/contracts/mockup/mockup_viewport.hpp"

#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {
namespace {

using enum MockupRotation;
using enum MockupDisplay;

MockupProfileSelection selectionOf(const MockupProfileRef& profile, bool matchNearestFold = false) {
  return {profile, profile->defaultCondition, matchNearestFold};
}

MockupProfileSelection rotated(const MockupProfileRef& profile, MockupRotation rotation) {
  return {profile, profile->defaultCondition.copyWith({.rotation = rotation}), false};
}

void expectInsetsNear(const std::optional<MockupInsets>& got, const std::optional<MockupInsets>& want) {
  ASSERT_EQ(got.has_value(), want.has_value());
  if (!want) return;
  EXPECT_DOUBLE_EQ(got->top, want->top);
  EXPECT_DOUBLE_EQ(got->right, want->right);
  EXPECT_DOUBLE_EQ(got->bottom, want->bottom);
  EXPECT_DOUBLE_EQ(got->left, want->left);
}

TEST(MockupProfiles, CatalogueOrderIdsAndSharing) {
  const auto& models = MockupProfiles::models();
  std::vector<std::string> ids;
  for (const auto& p : models) ids.push_back(p->id);
  EXPECT_EQ(ids, (std::vector<std::string>{"iphone-15-pro", "iphone-18-pro-max", "iphone-duo",
                                           "galaxy-z-fold7", "galaxy-z-flip7", "galaxy-z-flip8",
                                           "pixel-8", "galaxy-s24"}));
  EXPECT_EQ(MockupProfiles::byId("pixel-8"), models[6]);
  EXPECT_EQ(MockupProfiles::byId("pixel-8").get(), MockupProfiles::pixel8().get());
  EXPECT_THROW(MockupProfiles::byId("Pixel-8"), platform::StateError);

  EXPECT_EQ(models[2]->label, "iPhone Duo");
  EXPECT_TRUE(models[2]->displayCamera.has_value());
  EXPECT_FALSE(models[3]->displayCamera.has_value());
  EXPECT_EQ(models[2]->sideButtonLengths, (MockupSideButtonLengths{62, 104}));

  // Capture counts and order as measured.
  std::vector<std::size_t> counts;
  for (const auto& p : models) counts.push_back(p->captures.size());
  EXPECT_EQ(counts, (std::vector<std::size_t>{2, 9, 9, 4, 4, 4, 2, 2}));
  std::vector<std::string> fold7;
  for (const auto& c : MockupProfiles::galaxyZFold7()->captures) fold7.push_back(c.id);
  EXPECT_EQ(fold7, (std::vector<std::string>{"fold7-cover-gesture", "fold7-inner-gesture",
                                             "fold7-cover-3-button", "fold7-inner-3-button"}));
  for (const auto& p : models) {
    for (const auto& c : p->captures) {
      EXPECT_TRUE(p->displays.contains(c.condition.display)) << c.id;
    }
  }
  EXPECT_EQ(MockupProfiles::galaxyS24()->captures[1].source.reference,
            std::string(MockupProfiles::kMeasurementDatasetBaseUrl) +
                "/galaxy-s/galaxy-s24/recapture-2026-09-28-rotation/main-threeButton.json");
}

TEST(MockupProfiles, AndroidPortraitBuilder) {
  // The 3-button capture of a slab phone: no side gestures, bottom gesture as tall as the bar.
  const auto& s24 = MockupProfiles::galaxyS24()->captures[1];
  EXPECT_EQ(s24.id, "galaxy-s24-3-button");
  ASSERT_EQ(s24.regions.size(), 3u);
  EXPECT_EQ(s24.regions[0].kind, MockupRegionKind::cutout);
  EXPECT_EQ(s24.regions[1].rect, MockupRect::ltwh(0, 0, 360, 139.0 / 3));
  EXPECT_EQ(s24.regions[2].rect, MockupRect::ltwh(0, 780 - 48, 360, 48));
  EXPECT_EQ(s24.systemBarInsets->bottom, 48);

  const auto& gesture = MockupProfiles::galaxyS24()->captures[0];
  ASSERT_EQ(gesture.regions.size(), 5u);
  EXPECT_EQ(gesture.regions[3].rect, MockupRect::ltwh(0, 0, 30, 780));
  EXPECT_EQ(gesture.regions[4].rect, MockupRect::ltwh(330, 0, 30, 780));

  // All six values 0 with a cutout: exactly the cutout, only the cutout bottom inset.
  const MockupDisplaySpec spec{.width = 300, .height = 600, .pixelRatio = 2};
  const MockupRegion cutout{MockupRegionKind::cutout, MockupRect::ltwh(100, 500, 100, 50)};
  const auto capture = MockupProfiles::androidPortrait({}, spec, "x", {}, 0, 0, 0, 0, 0, 0, cutout, 120);
  EXPECT_EQ(capture.regions, (std::vector<MockupRegion>{cutout}));
  EXPECT_EQ(capture.systemBarInsets, (MockupInsets{0, 0, 0, 0}));
  EXPECT_EQ(capture.cutoutInsets, (MockupInsets{0, 0, 60, 0}));
  EXPECT_EQ(capture.window, MockupRect::ltwh(0, 0, 300, 600));
  EXPECT_FALSE(capture.safeInsets || capture.displaySpec || capture.corners || capture.windowCorners);
}

TEST(MockupCondition, EqualityAndCopyWith) {
  const auto base = MockupProfiles::iphone18ProMax()->defaultCondition;
  auto zoomed = base;
  zoomed.displayZoom = "zoomed";
  EXPECT_NE(base, zoomed);
  EXPECT_NE(std::hash<MockupCondition>{}(base), std::hash<MockupCondition>{}(zoomed));
  const auto changed = zoomed.copyWith({.display = cover, .foldAngle = 12, .horizontalToolbar = true,
                                        .innerCamera = true, .navigation = "gesture", .osBuild = "o",
                                        .rotation = landscapeRight, .sdk = "s", .splitView = true,
                                        .windowMode = "split-left"});
  EXPECT_EQ(changed.displayZoom, "zoomed");
  EXPECT_EQ(changed.foldAngle, 12);
  EXPECT_EQ(changed.navigation, "gesture");
  EXPECT_EQ(zoomed.copyWith({}), zoomed);  // nothing given: nothing cleared
  EXPECT_EQ(changed.copyWith({}).foldAngle, 12);

  // The landscape reference captures measured no regions; that reads as an empty list.
  const auto& left = MockupProfiles::iphone18ProMax()->captures[4];
  EXPECT_EQ(left.id, "iphone-18-pro-max-reference-default-landscapeLeft");
  EXPECT_TRUE(left.regions.empty());
}

TEST(MockupInsets, UnionTakesTheLargerSideAndKeepsNaN) {
  const double nan = std::nan("");
  const auto u = MockupInsets{1, 5, nan, 0}.unionWith({2, 3, 4, 0});
  EXPECT_EQ(u.top, 2);
  EXPECT_EQ(u.right, 5);
  EXPECT_TRUE(std::isnan(u.bottom));
}

TEST(MockupProfile, RotationForTurnsBetweenDisplays) {
  const auto& duo = *MockupProfiles::iphoneDuo();
  auto cond = duo.defaultCondition;  // cover, portrait
  EXPECT_EQ(duo.rotationFor(cond, cover), portrait);
  EXPECT_EQ(duo.rotationFor(cond, inner), landscapeLeft);
  EXPECT_EQ(duo.rotationFor(cond.copyWith({.rotation = landscapeRight}), inner), portrait);
  const auto open = cond.copyWith({.display = inner, .rotation = portrait});
  EXPECT_EQ(duo.rotationFor(open, cover), landscapeRight);  // one step counter-clockwise
  EXPECT_EQ(MockupProfiles::galaxyZFold7()->rotationFor(open, cover), portrait);
}

// What each profile resolves to for its rotations and fold angles: display, rotation,
// capture, window, safe insets and corners.
TEST(MockupProfileSelection, ResolvesCatalogueConditions) {
  struct Case {
    MockupProfileSelection selection;
    std::optional<double> fold;
    MockupDisplay display;
    MockupRotation rotation;
    std::optional<std::string> capture;
    MockupRect window;
    std::optional<MockupInsets> safe;
    MockupCorners corners;
  };
  const auto duo = MockupProfiles::iphoneDuo();
  const MockupProfileSelection duoOpen{duo, duo->captures[2].condition, false};
  const auto fold7 = MockupProfiles::galaxyZFold7();
  const auto flip7 = MockupProfiles::galaxyZFlip7();
  const auto pixel = MockupProfiles::pixel8();
  const auto ip15 = MockupProfiles::iphone15Pro();
  const MockupCorners duoCover{.bottomLeft = 8, .bottomRight = 59, .topLeft = 8, .topRight = 59};
  const double fold7R = 4.9523809523809526;
  const MockupCorners flipCover{41.142857142857146, 41.142857142857146, 6.095238095238095,
                                6.095238095238095};
  const MockupCorners pixelCorners{38.857142857142854, 38.857142857142854, 39.61904761904762,
                                   39.61904761904762};

  const std::vector<Case> cases{
      {selectionOf(ip15), std::nullopt, main, portrait, "iphone-15-pro-sim",
       MockupRect::ltwh(0, 0, 393, 852), MockupInsets{59, 0, 34, 0}, MockupCorners::all(55)},
      {selectionOf(ip15), 90, main, portrait, "iphone-15-pro-sim",  // a slab ignores the angle
       MockupRect::ltwh(0, 0, 393, 852), MockupInsets{59, 0, 34, 0}, MockupCorners::all(55)},
      {rotated(ip15, landscapeLeft), 0, main, landscapeLeft, "iphone-15-pro-sim-left",
       MockupRect::ltwh(0, 0, 852, 393), MockupInsets{0, 59, 20, 59}, MockupCorners::all(55)},
      {rotated(ip15, landscapeRight), 180, main, landscapeRight, std::nullopt,
       MockupRect::ltwh(0, 0, 852, 393), std::nullopt, MockupCorners::all(55)},
      {rotated(ip15, portraitUpsideDown), std::nullopt, main, portraitUpsideDown, std::nullopt,
       MockupRect::ltwh(0, 0, 393, 852), std::nullopt, MockupCorners::all(55)},
      {rotated(MockupProfiles::iphone18ProMax(), landscapeRight), std::nullopt, main, landscapeRight,
       "iphone-18-pro-max-sim-right", MockupRect::ltwh(0, 0, 956, 440), MockupInsets{0, 62, 20, 62},
       MockupCorners::all(62)},
      // iPhone Duo held closed in portrait.
      {selectionOf(duo), 0, cover, portrait, "duo-sim-closed", MockupRect::ltwh(0, 0, 466, 678),
       MockupInsets{0, 84, 34, 0}, duoCover},
      {selectionOf(duo), 90, inner, landscapeLeft, std::nullopt, MockupRect::ltwh(0, 0, 951, 669),
       std::nullopt, MockupCorners::all(59)},
      {selectionOf(duo), 180, inner, landscapeLeft, std::nullopt, MockupRect::ltwh(0, 0, 951, 669),
       std::nullopt, MockupCorners::all(59)},
      {rotated(duo, landscapeLeft), 0, cover, landscapeLeft, "duo-sim-closed-left",
       MockupRect::ltwh(0, 0, 678, 466), MockupInsets{0, 84, 34, 0},
       MockupCorners{.bottomLeft = 59, .bottomRight = 59, .topLeft = 8, .topRight = 8}},
      // iPhone Duo as the public reference measured it open.
      {duoOpen, 180, inner, landscapeLeft, "duo-reference-open", MockupRect::ltwh(0, 0, 951, 669),
       MockupInsets{0, 84, 34, 0}, MockupCorners::all(59)},
      {duoOpen, 135, inner, landscapeLeft, "duo-reference-partial", MockupRect::ltwh(0, 0, 951, 669),
       MockupInsets{0, 84, 34, 0}, MockupCorners::all(59)},
      {duoOpen, 90, inner, landscapeLeft, std::nullopt, MockupRect::ltwh(0, 0, 951, 669),
       std::nullopt, MockupCorners::all(59)},
      {duoOpen, 0, cover, portrait, std::nullopt, MockupRect::ltwh(0, 0, 466, 678), std::nullopt,
       duoCover},
      // Galaxy Z Fold7: cover measured at 0, inner at 180.
      {selectionOf(fold7), 0, cover, portrait, "fold7-cover-gesture",
       MockupRect::ltwh(0, 0, 411.42857142857144, 960), MockupInsets{110 / 2.625, 0, 39 / 2.625, 0},
       MockupCorners::all(fold7R)},
      {selectionOf(fold7), 90, inner, portrait, std::nullopt,
       MockupRect::ltwh(0, 0, 749.7142857142857, 832), std::nullopt, MockupCorners::all(fold7R)},
      {selectionOf(fold7), 180, inner, portrait, "fold7-inner-gesture",
       MockupRect::ltwh(0, 0, 749.7142857142857, 832), MockupInsets{89 / 2.625, 0, 39 / 2.625, 0},
       MockupCorners::all(fold7R)},
      {rotated(fold7, landscapeRight), 180, inner, landscapeRight, std::nullopt,
       MockupRect::ltwh(0, 0, 832, 749.7142857142857), std::nullopt, MockupCorners::all(fold7R)},
      {{fold7, fold7->defaultCondition.copyWith({.navigation = "3-button"}), false}, 0, cover,
       portrait, "fold7-cover-3-button", MockupRect::ltwh(0, 0, 411.42857142857144, 960),
       MockupInsets{110 / 2.625, 0, 126 / 2.625, 0}, MockupCorners::all(fold7R)},
      // Galaxy Z Flip7: the cover's bottom cutout inset, turned corners in landscape.
      {selectionOf(flip7), 0, cover, portrait, "flip7-cover-gesture",
       MockupRect::ltwh(0, 0, 361.14285714285717, 399.23809523809524),
       MockupInsets{0, 0, 220 / 2.625, 0}, flipCover},
      {selectionOf(flip7), 180, inner, portrait, "flip7-inner-gesture", MockupRect::ltwh(0, 0, 360, 840),
       MockupInsets{109.0 / 3, 0, 15, 0}, MockupCorners::all(22)},
      {selectionOf(flip7), 90, inner, portrait, std::nullopt, MockupRect::ltwh(0, 0, 360, 840),
       std::nullopt, MockupCorners::all(22)},
      {rotated(flip7, landscapeLeft), 0, cover, landscapeLeft, std::nullopt,
       MockupRect::ltwh(0, 0, 399.23809523809524, 361.14285714285717), std::nullopt,
       MockupCorners{.bottomLeft = 41.142857142857146, .bottomRight = 6.095238095238095,
                     .topLeft = 41.142857142857146, .topRight = 6.095238095238095}},
      // Pixel 8: system bars over the cutout; corners turned for each rotation.
      {selectionOf(pixel), std::nullopt, main, portrait, "pixel-8-gesture",
       MockupRect::ltwh(0, 0, 411.42857142857144, 914.2857142857143),
       MockupInsets{132 / 2.625, 0, 63 / 2.625, 0}, pixelCorners},
      {rotated(pixel, landscapeRight), 0, main, landscapeRight, std::nullopt,
       MockupRect::ltwh(0, 0, 914.2857142857143, 411.42857142857144), std::nullopt,
       MockupCorners{.bottomLeft = 39.61904761904762, .bottomRight = 38.857142857142854,
                     .topLeft = 39.61904761904762, .topRight = 38.857142857142854}},
      {rotated(pixel, portraitUpsideDown), 90, main, portraitUpsideDown, std::nullopt,
       MockupRect::ltwh(0, 0, 411.42857142857144, 914.2857142857143), std::nullopt,
       MockupCorners{.bottomLeft = 39.61904761904762, .bottomRight = 39.61904761904762,
                     .topLeft = 38.857142857142854, .topRight = 38.857142857142854}},
      {rotated(MockupProfiles::galaxyS24(), landscapeLeft), std::nullopt, main, landscapeLeft,
       std::nullopt, MockupRect::ltwh(0, 0, 780, 360), std::nullopt, MockupCorners::all(36)},
  };
  for (const auto& c : cases) {
    const auto v = c.selection.resolve(c.fold);
    SCOPED_TRACE(c.selection.profile->id + " " + platform::enumToString(c.selection.condition.rotation) +
                 " fold " + (c.fold ? std::to_string(*c.fold) : "none"));
    EXPECT_EQ(v.display(), c.display);
    EXPECT_EQ(v.condition.rotation, c.rotation);
    EXPECT_EQ(v.capture ? std::optional(v.capture->id) : std::nullopt, c.capture);
    EXPECT_EQ(v.window(), c.window);
    expectInsetsNear(v.safeInsets(), c.safe);
    EXPECT_EQ(v.corners(), c.corners);
    EXPECT_EQ(v.measuredFold, nullptr);
  }
}

// Every model, rotation and fold angle resolves without failing, consistently.
TEST(MockupProfileSelection, EveryModelRotationAndFoldResolves) {
  for (const auto& profile : MockupProfiles::models()) {
    for (auto rotation : platform::enumValues<MockupRotation>()) {
      for (std::optional<double> fold : {std::optional<double>(), std::optional(0.0),
                                         std::optional(90.0), std::optional(180.0)}) {
        const MockupProfileSelection selection{profile, profile->defaultCondition.copyWith({.rotation = rotation}), true};
        const auto v = selection.resolve(fold);
        SCOPED_TRACE(profile->id + " " + platform::enumToString(rotation));
        const auto shown = v.condition.rotation;
        const bool landscape = shown == landscapeLeft || shown == landscapeRight;
        EXPECT_EQ(v.width(), landscape ? v.displaySpec.height : v.displaySpec.width);
        if (profile->kind == MockupDeviceKind::foldable && fold) {
          EXPECT_EQ(v.display(), *fold > profile->coverUntil ? inner : cover);
          EXPECT_EQ(v.condition.foldAngle, fold);
        } else {
          EXPECT_EQ(v.condition, selection.condition);
        }
        if (v.capture) {
          EXPECT_EQ(v.capture->condition, v.condition);
          EXPECT_EQ(v.window(), v.capture->window);
        } else {
          EXPECT_EQ(v.window(), MockupRect::ltwh(0, 0, v.width(), v.height()));
          EXPECT_FALSE(v.safeInsets());
        }
        if (const auto safe = v.safeRect()) {
          const auto w = v.window();
          EXPECT_GE(safe->left, w.left);
          EXPECT_LE(safe->left + safe->width, w.left + w.width + 1e-9);
          EXPECT_LE(safe->top + safe->height, w.top + w.height + 1e-9);
        }
        if (v.measuredFold) {
          EXPECT_TRUE(v.measuredFold->safeRect());
          EXPECT_EQ(v.measuredFold->measuredFold, nullptr);
        }
      }
    }
  }
}

TEST(MockupProfileSelection, FoldThresholdsAndNearestMeasuredFold) {
  const auto fold7 = MockupProfiles::galaxyZFold7();
  const auto near = selectionOf(fold7, true);

  const auto at20 = near.resolve(20);
  EXPECT_EQ(at20.display(), cover);
  EXPECT_EQ(at20.condition.foldAngle, 20);
  EXPECT_FALSE(at20.capture);
  ASSERT_TRUE(at20.measuredFold);
  EXPECT_EQ(at20.measuredFold->capture->id, "fold7-cover-gesture");
  EXPECT_FALSE(selectionOf(fold7, false).resolve(20).measuredFold);
  EXPECT_FALSE(near.resolve().measuredFold);  // no angle given

  EXPECT_EQ(near.resolve(30).display(), cover);
  EXPECT_EQ(near.resolve(30.5).display(), inner);
  EXPECT_EQ(near.resolve(std::nan("")).display(), inner);

  // 250 is clamped for the condition; the nearest-fold distance is measured from 250.
  const auto at250 = near.resolve(250);
  EXPECT_EQ(at250.condition.foldAngle, 180);
  EXPECT_EQ(at250.capture->id, "fold7-inner-gesture");

  // Partly open Duo: the capture at the selection's own angle wins over a nearer one.
  const auto duo = MockupProfiles::iphoneDuo();
  const MockupProfileSelection open{duo, duo->captures[2].condition, true};
  const auto at90 = open.resolve(90);
  ASSERT_TRUE(at90.measuredFold);
  EXPECT_EQ(at90.measuredFold->capture->id, "duo-reference-open");
  auto partialCondition = duo->captures[2].condition;
  partialCondition.foldAngle = 100;  // own angle unmeasured: the nearest wins
  const MockupProfileSelection partial{duo, partialCondition, true};
  EXPECT_EQ(partial.resolve(120).measuredFold->capture->id, "duo-reference-partial");
}

TEST(MockupProfileSelection, UnknownDisplayIsAnArgumentError) {
  const auto s24 = MockupProfiles::galaxyS24();
  const MockupProfileSelection bad{s24, s24->defaultCondition.copyWith({.display = inner}), false};
  try {
    bad.resolve();
    FAIL() << "no error";
  } catch (const platform::ArgumentError& e) {
    EXPECT_EQ(e.name(), "display");
    EXPECT_EQ(e.message(), "Unknown display for galaxy-s24");
    EXPECT_EQ(e.value(), "MockupDisplay.inner");
  }
}

TEST(MockupViewport, SafeRectNeverNegative) {
  const auto pixel = MockupProfiles::pixel8();
  MockupCapture narrow = pixel->captures[0];
  narrow.window = MockupRect::ltwh(10, 0, 20, 30);
  narrow.systemBarInsets = MockupInsets{40, 15, 0, 15};
  narrow.cutoutInsets = MockupInsets{};
  const MockupViewport v{pixel, narrow.condition, pixel->displays.at(main), narrow, nullptr};
  EXPECT_EQ(v.safeRect(), MockupRect::ltwh(25, 40, 0, 0));

  // iOS without a capture: no safe insets, no safe rect.
  const auto ios = rotated(MockupProfiles::iphone15Pro(), portraitUpsideDown).resolve();
  EXPECT_FALSE(ios.safeInsets());
  EXPECT_FALSE(ios.safeRect());
  EXPECT_EQ(ios.unit(), MockupUnit::pt);
  EXPECT_EQ(v.unit(), MockupUnit::dp);
}

}  // namespace
}  // namespace tarvik
