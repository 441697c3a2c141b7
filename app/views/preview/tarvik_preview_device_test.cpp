#include "app/views/preview/tarvik_preview_device.hpp"

#include "app/views/preview/tarvik_preview_zoom.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarvik::views {
namespace {

const TarvikPreviewDevice& presetNamed(const std::string& id) {
  for (const auto& d : TarvikPreviewDevice::presets())
    if (d.id == id) return d;
  throw std::runtime_error("no preset " + id);
}

TEST(TarvikPreviewDevice, PresetsAreThePlainSizesThenTheCatalogue) {
  const auto& presets = TarvikPreviewDevice::presets();
  ASSERT_EQ(presets.size(), 11u);
  EXPECT_EQ(presets[0].id, "phone");
  EXPECT_EQ(presets[0].label, "폰");
  EXPECT_EQ(presets[0].width, 393);
  EXPECT_EQ(presets[0].height, 852);
  EXPECT_EQ(presets[1].id, "tablet");
  EXPECT_EQ(presets[1].kind, TarvikPreviewFrameKind::tablet);
  EXPECT_EQ(presets[2].id, "desktop");
  EXPECT_EQ(presets[2].width, 1280);
  const std::vector<std::string> ids{"iphone-15-pro", "iphone-18-pro-max", "iphone-duo",
                                     "galaxy-z-fold7", "galaxy-z-flip7", "galaxy-z-flip8",
                                     "pixel-8",       "galaxy-s24"};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto& d = presets[3 + i];
    EXPECT_EQ(d.id, ids[i]);
    EXPECT_EQ(d.profileId, ids[i]);
    EXPECT_FALSE(d.condition);
    EXPECT_FALSE(d.showSafeArea);
    EXPECT_GT(d.width, 0);
  }
  EXPECT_EQ(presetNamed("galaxy-z-fold7").kind, TarvikPreviewFrameKind::foldable);
  EXPECT_EQ(presetNamed("galaxy-z-fold7").label, "Galaxy Z Fold7");
  EXPECT_EQ(presetNamed("pixel-8").kind, TarvikPreviewFrameKind::phone);
}

TEST(TarvikPreviewDevice, PresetIdDropsOneRotatedSuffix) {
  for (auto [id, want] : {std::pair{"phone-rotated", "phone"},
                          {"galaxy-z-fold7", "galaxy-z-fold7"},
                          {"phone-rotated-rotated", "phone-rotated"},
                          {"-rotated", ""}}) {
    EXPECT_EQ(TarvikPreviewDevice{.id = id}.presetId(), want) << id;
  }
}

TEST(TarvikPreviewDevice, FoldAngleIs180WithoutAProfileOrWithoutAnAngle) {
  EXPECT_EQ(presetNamed("phone").foldAngle(), 180);
  EXPECT_EQ(presetNamed("pixel-8").foldAngle(), 180);
  EXPECT_EQ(presetNamed("galaxy-z-fold7").foldAngle(), 180);
  EXPECT_EQ(presetNamed("phone").nextFoldAngle(), 180);
}

TEST(TarvikPreviewDevice, WithSafeAreaKeepsEveryOtherField) {
  const auto& fold = presetNamed("galaxy-z-fold7");
  EXPECT_EQ(fold.withSafeArea(false), fold);
  auto on = fold.withSafeArea(true);
  EXPECT_TRUE(on.showSafeArea);
  on.showSafeArea = false;
  EXPECT_EQ(on, fold);
}

TEST(TarvikPreviewDevice, RotatingAPresetSwapsTheSizeAndTogglesTheSuffix) {
  const auto turned = presetNamed("phone").rotated();
  EXPECT_EQ(turned.id, "phone-rotated");
  EXPECT_EQ(turned.width, 852);
  EXPECT_EQ(turned.height, 393);
  EXPECT_EQ(turned.rotated(), presetNamed("phone"));
}

TEST(TarvikPreviewDevice, RotatingAProfileResizesToTheTurnedWindow) {
  const auto& pixel = presetNamed("pixel-8");
  const auto turned = pixel.rotated();
  EXPECT_EQ(turned.id, "pixel-8-rotated");
  EXPECT_EQ(turned.presetId(), "pixel-8");
  ASSERT_TRUE(turned.condition);
  EXPECT_EQ(turned.condition->rotation, MockupRotation::landscapeLeft);
  EXPECT_DOUBLE_EQ(turned.width, pixel.height);
  EXPECT_DOUBLE_EQ(turned.height, pixel.width);
  const auto back = turned.rotated();
  EXPECT_EQ(back.id, "pixel-8");
  EXPECT_EQ(back.condition->rotation, MockupRotation::portrait);
  EXPECT_DOUBLE_EQ(back.width, pixel.width);

  auto upsideDown = pixel;
  upsideDown.condition = MockupProfiles::pixel8()->defaultCondition.copyWith(
      {.rotation = MockupRotation::portraitUpsideDown});
  EXPECT_EQ(upsideDown.rotated().condition->rotation, MockupRotation::portrait);
}

TEST(TarvikPreviewDevice, FoldActionCyclesOpenPartlyFoldedCoverOpen) {
  const auto& fold = presetNamed("galaxy-z-fold7");
  EXPECT_FALSE(fold.isCover());
  EXPECT_EQ(fold.nextFoldAngle(), 144);
  const auto partly = fold.toggledFold();
  EXPECT_EQ(partly.id, "galaxy-z-fold7");
  EXPECT_EQ(partly.foldAngle(), 144);
  EXPECT_FALSE(partly.isCover());
  EXPECT_EQ(partly.nextFoldAngle(), 0);
  const auto closed = partly.toggledFold();
  EXPECT_TRUE(closed.isCover());
  EXPECT_EQ(closed.foldAngle(), 0);
  EXPECT_LT(closed.width, fold.width);  // the cover display is narrower
  EXPECT_EQ(closed.nextFoldAngle(), 180);
  const auto open = closed.toggledFold();
  EXPECT_FALSE(open.isCover());
  EXPECT_EQ(open.foldAngle(), 180);
  EXPECT_DOUBLE_EQ(open.width, fold.width);

  EXPECT_EQ(presetNamed("pixel-8").toggledFold(), presetNamed("pixel-8"));
  EXPECT_EQ(presetNamed("phone").toggledFold(), presetNamed("phone"));
}

TEST(TarvikPreviewDevice, IphoneDuoFoldsPartlyTo135) {
  const auto open = presetNamed("iphone-duo").isCover() ? presetNamed("iphone-duo").toggledFold()
                                                        : presetNamed("iphone-duo");
  ASSERT_FALSE(open.isCover());
  EXPECT_EQ(open.nextFoldAngle(), 135);
}

TEST(ResolvePreviewFold, CoverOfAFlipUsesTheNearestCaptureOfTheSameRotation) {
  const auto selection = *presetNamed("galaxy-z-flip7").profileSelection();
  const MockupViewport v = resolvePreviewFold(selection, 10);
  EXPECT_EQ(v.condition.display, MockupDisplay::cover);
  EXPECT_EQ(v.condition.foldAngle, 10);
  // No capture at 10°: the cover capture at 0° backs it with its measurements.
  ASSERT_TRUE(v.capture || v.measuredFold);
  const MockupViewport& measured = v.capture ? v : *v.measuredFold;
  EXPECT_EQ(measured.condition.display, MockupDisplay::cover);
  EXPECT_EQ(measured.condition.rotation, v.condition.rotation);
  EXPECT_TRUE(measured.safeRect());
}

TEST(ResolvePreviewFold, SameDisplayResolvesAsTheSelectionDoes) {
  const auto selection = *presetNamed("galaxy-z-fold7").profileSelection();
  EXPECT_EQ(resolvePreviewFold(selection, 120), selection.resolve(120));
}

TEST(TarvikPreviewZoom, FitsTheDeviceWidth) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    engine::Size available;
    bool upscale;
    double deviceWidth;
    double scale;
    engine::Size layout;
  };
  for (const Case& c : {
           Case{{800, 600}, false, 393, 1, {800, 600}},
           Case{{800, 600}, true, 393, 800.0 / 393, {393, 600 * 393.0 / 800}},
           Case{{50, 600}, false, 393, 0.25, {200, 2400}},
           Case{{0, 600}, true, 393, 1, {0, 600}},
           Case{{inf, 600}, true, 393, 1, {inf, 600}},
           Case{{800, 600}, true, 0, 1, {800, 600}},
           Case{{800, 600}, true, std::nan(""), 1, {800, 600}},
       }) {
    const auto zoom = TarvikPreviewZoom::fit(c.available, c.upscale, c.deviceWidth);
    EXPECT_DOUBLE_EQ(zoom.scale, c.scale) << c.available << " " << c.deviceWidth;
    EXPECT_DOUBLE_EQ(zoom.layout.width, c.layout.width);
    EXPECT_DOUBLE_EQ(zoom.layout.height, c.layout.height);
  }
  EXPECT_EQ(std::hash<TarvikPreviewZoom>{}(TarvikPreviewZoom::fit({800, 600}, true, 393)),
            std::hash<TarvikPreviewZoom>{}(TarvikPreviewZoom{{393, 600 * 393.0 / 800}, 800.0 / 393}));
  EXPECT_EQ(TarvikPreviewZoom::fit({800, 600}, true, 393).toString(),
            "TarvikPreviewZoom(layout: Size(393.0, 294.8), scale: 2.0356)");
}

}  // namespace
}  // namespace tarvik::views
