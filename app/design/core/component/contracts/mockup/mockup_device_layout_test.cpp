#include "app/design/core/component/contracts/mockup/mockup_device_layout.hpp"

#include "app/design/core/component/contracts/mockup/mockup_device_style.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace tarvik {
namespace {

using enum CoreMockupDeviceEdge;

// The layout inputs from a resolved style, with the frame's fallback rail of 3.
CoreMockupDeviceMetrics metricsOf(const CoreMockupDeviceStyle& s) {
  CoreMockupDeviceMetrics m;
  m.aspectWidth = s.aspectWidth.value_or(0);
  m.aspectHeight = s.aspectHeight.value_or(0);
  m.bezelWidth = s.bezelWidth.value_or(0);
  m.frameWidth = s.frameWidth.value_or(3);
  m.frameBandWidth = s.frameBandWidth.value_or(0);
  m.islandWidth = s.islandWidth.value_or(0);
  m.islandHeight = s.islandHeight.value_or(0);
  m.islandTop = s.islandTop.value_or(0);
  m.lensSize = s.lensSize.value_or(0);
  m.lensInset = s.lensInset.value_or(0);
  m.lensGlassSize = s.lensGlassSize.value_or(0);
  m.referenceWidth = s.referenceWidth.value_or(0);
  m.pointScale = s.pointScale.value_or(0);
  m.landscapeReferenceWidth = s.landscapeReferenceWidth.value_or(0);
  m.landscapePointScale = s.landscapePointScale.value_or(0);
  m.statusBarHeight = s.statusBarHeight.value_or(0);
  m.landscapeStatusBarHeight = s.landscapeStatusBarHeight.value_or(0);
  m.statusBarCenterY = s.statusBarCenterY.value_or(0);
  m.statusBarPadding = s.statusBarPadding.value_or(0);
  m.statusBarTrailingInset = s.statusBarTrailingInset.value_or(0);
  m.statusBarItemGap = s.statusBarItemGap.value_or(0);
  m.statusBarGroupWidth = s.statusBarGroupWidth.value_or(0);
  m.homeIndicatorWidth = s.homeIndicatorWidth.value_or(0);
  m.landscapeHomeIndicatorWidth = s.landscapeHomeIndicatorWidth.value_or(0);
  m.gestureAreaHeight = s.gestureAreaHeight.value_or(0);
  m.landscapeGestureAreaHeight = s.landscapeGestureAreaHeight.value_or(0);
  m.powerButtonLength = s.powerButtonLength.value_or(0);
  m.powerButtonOffset = s.powerButtonOffset.value_or(0);
  m.landscapePowerButtonLength = s.landscapePowerButtonLength.value_or(0);
  m.landscapePowerButtonOffset = s.landscapePowerButtonOffset.value_or(0);
  m.volumeButtonLength = s.volumeButtonLength.value_or(0);
  m.volumeButtonOffset = s.volumeButtonOffset.value_or(0);
  m.landscapeVolumeButtonLength = s.landscapeVolumeButtonLength.value_or(0);
  m.landscapeVolumeButtonOffset = s.landscapeVolumeButtonOffset.value_or(0);
  m.volumeButtonGap = s.volumeButtonGap.value_or(0);
  return m;
}

CoreMockupDeviceLayout kitLayout(CoreMockupDevice device, CoreMockupOrientation orientation, double width,
                                 const CoreMockupDeviceStyle& overrides = {}) {
  const auto style = CoreMockupDeviceStyle::kitDefault(device).merge(overrides);
  return CoreMockupDeviceLayout::compute(width, *style.bodyRadius, *style.cameraPlacement, device,
                                         orientation, metricsOf(style));
}

void expectRectNear(const MockupRect& got, const MockupRect& want) {
  EXPECT_NEAR(got.left, want.left, 1e-9) << got << " vs " << want;
  EXPECT_NEAR(got.top, want.top, 1e-9) << got << " vs " << want;
  EXPECT_NEAR(got.width, want.width, 1e-9) << got << " vs " << want;
  EXPECT_NEAR(got.height, want.height, 1e-9) << got << " vs " << want;
}

TEST(CoreMockupDeviceLayout, KitPhoneInPortrait) {
  const auto l = kitLayout(CoreMockupDevice::phone, CoreMockupOrientation::portrait, 160);
  const double s = 24.0 / 67;
  EXPECT_EQ(l.screenRect, MockupRect::ltwh(8, 8, 144, 312));
  EXPECT_EQ(l.bodyHeight, 328);
  EXPECT_EQ(l.frameInnerRect, MockupRect::ltwh(3, 3, 154, 322));
  EXPECT_EQ(l.frameInnerRadius, CoreBorderRadius::circular(21));
  EXPECT_EQ(l.screenRadius, CoreBorderRadius::circular(16));
  EXPECT_EQ(l.cameraEdge, top);
  EXPECT_EQ(l.cameraHousing, MockupRect::ltwh(49.5, 4, 45, 13));
  EXPECT_EQ(l.cameraLens, MockupRect::ltwh(84.75, 7.25, 6.5, 6.5));
  expectRectNear(l.lensGlass, MockupRect::ltwh(86.05, 8.55, 3.9, 3.9));
  expectRectNear(l.lensGlint, MockupRect::ltwh(86.05 + 0.52, 8.55 + 0.26, 1.04, 1.04));
  expectRectNear(l.homeIndicator, MockupRect::ltwh((144 - 144 * s) / 2, 312 - 13 * s, 144 * s, 5 * s));
  expectRectNear(l.gestureArea, MockupRect::ltwh(0, 312 - 34 * s, 144, 34 * s));
  ASSERT_TRUE(l.statusBar);
  EXPECT_NEAR(l.statusBar->rect.height, 59 * s, 1e-12);
  EXPECT_EQ(l.powerButtonEdge, right);
  EXPECT_EQ(l.volumeButtonEdge, left);
  expectRectNear(l.powerButton, MockupRect::ltwh(159.5, 98.4, 2, 40));
  expectRectNear(l.volumeButton, MockupRect::ltwh(-1.5, 65.6, 2, 26));
  expectRectNear(*l.secondVolumeButton, MockupRect::ltwh(-1.5, 99.6, 2, 26));
  ASSERT_EQ(l.frameBands.size(), 6u);
  EXPECT_EQ(l.frameBands[0].edge, top);
  expectRectNear(l.frameBands[0].rect, MockupRect::ltwh(160 - 35.659 - 1.9, 0, 1.9, 3));
  expectRectNear(l.frameBands[2].rect, MockupRect::ltwh(157, 35.782, 3, 1.9));
  expectRectNear(l.frameBands[5].rect, MockupRect::ltwh(31.549, 325, 1.9, 3));

  // Camera bottom plus the gap before it (17 + 4) is under the status bar's height.
  const auto insets = l.safeAreaInsets(true, true, true);
  EXPECT_NEAR(insets.top, 59 * s, 1e-12);
  EXPECT_NEAR(insets.bottom, 34 * s, 1e-12);
  EXPECT_EQ(insets.left, 0);
  EXPECT_EQ(insets.right, 0);
  EXPECT_EQ(l.safeAreaInsets(true, false, false).top, 21);
  EXPECT_EQ(l.safeAreaInsets(false, false, false), CoreMockupSafeAreaInsets{});
}

TEST(CoreMockupDeviceLayout, KitPhoneInLandscape) {
  const auto l = kitLayout(CoreMockupDevice::phone, CoreMockupOrientation::landscape, 400);
  const double sw = 384, sh = 384 * 9 / 19.5;
  EXPECT_DOUBLE_EQ(l.screenHeight, sh);
  EXPECT_EQ(l.cameraEdge, left);  // upright island, vertically centred
  expectRectNear(l.cameraHousing, MockupRect::ltwh(4, (sh - 45) / 2, 13, 45));
  expectRectNear(*l.cameraLens, MockupRect::ltwh(4 + 3.25, (sh - 45) / 2 + 3.25, 6.5, 6.5));
  EXPECT_EQ(l.volumeButtonEdge, top);
  EXPECT_EQ(l.powerButtonEdge, bottom);
  expectRectNear(l.volumeButton, MockupRect::ltwh(0.2 * 400, -1.5, 26, 2));
  expectRectNear(*l.secondVolumeButton, MockupRect::ltwh(0.2 * 400 + 34, -1.5, 26, 2));
  expectRectNear(l.powerButton, MockupRect::ltwh(400 - 0.3 * 400 - 40, l.bodyHeight - 0.5, 40, 2));
  EXPECT_EQ(l.frameBands[0].edge, right);  // every band turns with the body
  EXPECT_FALSE(l.statusBar);               // no status bar in landscape
  const auto insets = l.safeAreaInsets(true, false, true);
  EXPECT_EQ(insets.top, 0);
  EXPECT_DOUBLE_EQ(insets.left, 4 + 13 + 4);
  (void)sw;
}

TEST(CoreMockupDeviceLayout, KitTabletKeepsItsBezelCameraOnTop) {
  const auto l = kitLayout(CoreMockupDevice::tablet, CoreMockupOrientation::landscape, 500);
  EXPECT_EQ(l.cameraEdge, top);
  EXPECT_DOUBLE_EQ(l.cameraHousing.left, (l.frameInnerRect.width - 4) / 2);
  EXPECT_FALSE(l.cameraLens);  // lens size 0
  EXPECT_EQ(l.lensGlass, MockupRect::ltwh(l.cameraHousing.left + 0.8, 2.8, 2.4, 2.4));
  EXPECT_TRUE(l.frameBands.empty());
  EXPECT_FALSE(l.secondVolumeButton);
  EXPECT_EQ(l.volumeButtonEdge, top);
  EXPECT_EQ(l.powerButtonEdge, right);
  ASSERT_TRUE(l.statusBar);
  EXPECT_EQ(l.safeAreaInsets(true, false, false).top, 0);  // a bezel camera takes no screen
}

TEST(CoreMockupDeviceLayout, DegenerateInputs) {
  CoreMockupDeviceStyle square;
  square.aspectWidth = 5;
  square.aspectHeight = 5;
  for (auto o : {CoreMockupOrientation::portrait, CoreMockupOrientation::landscape}) {
    const auto l = kitLayout(CoreMockupDevice::phone, o, 100, square);
    EXPECT_EQ(l.screenWidth, l.screenHeight);
  }
  CoreMockupDeviceStyle flat;
  flat.aspectWidth = 0;
  const auto noHeight = kitLayout(CoreMockupDevice::phone, CoreMockupOrientation::portrait, 100, flat);
  EXPECT_EQ(noHeight.screenHeight, 0);
  EXPECT_EQ(noHeight.bodyHeight, 16);
  const auto narrow = kitLayout(CoreMockupDevice::phone, CoreMockupOrientation::portrait, 10);
  EXPECT_EQ(narrow.screenWidth, 0);
  EXPECT_EQ(narrow.screenHeight, 0);
  EXPECT_EQ(narrow.frameInnerRect.width, 4);
  // No reference width: point-sized parts vanish.
  CoreMockupDeviceStyle noPoints;
  noPoints.referenceWidth = 0;
  const auto bare = kitLayout(CoreMockupDevice::phone, CoreMockupOrientation::portrait, 160, noPoints);
  EXPECT_EQ(bare.homeIndicator.width, 0);
  EXPECT_EQ(bare.gestureArea.height, 0);
  EXPECT_EQ(bare.statusBar->rect.height, 0);
  EXPECT_EQ(CoreMockupDeviceLayout::deflateBorderRadius(CoreBorderRadius{1, 5, 9, 0}, 4),
            (CoreBorderRadius{0, 1, 5, 0}));
}

TEST(CoreMockupDeviceLayout, ButtonGradients) {
  const auto depth = CoreMockupDeviceLayout::buttonDepthGradient(left);
  EXPECT_EQ(depth.colors, (std::vector<CoreColor>{CoreColor(0x59000000u), CoreColor(0x00000000u)}));
  EXPECT_EQ(depth.begin, (CoreAlignment{1, 0}));
  EXPECT_EQ(depth.end, (CoreAlignment{-1, 0}));
  EXPECT_EQ(CoreMockupDeviceLayout::buttonDepthGradient(bottom).end, (CoreAlignment{0, 1}));
  const auto length = CoreMockupDeviceLayout::buttonLengthGradient(top);
  EXPECT_EQ(length.stops, (std::vector<double>{0, 0.05, 0.09, 0.15, 0.85, 0.91, 0.95, 1}));
  EXPECT_EQ(length.colors[1], CoreColor(0xADFFFFFFu));
  EXPECT_EQ(length.begin, (CoreAlignment{-1, 0}));
  EXPECT_EQ(CoreMockupDeviceLayout::buttonLengthGradient(right).begin, (CoreAlignment{0, -1}));
}

TEST(CoreMockupStatusBarLayout, Bands) {
  using Layout = CoreMockupStatusBarLayout;
  const auto half = Layout::compute(CoreMockupDevice::phone, 30, 60, 10, 2, 400, 2, 6, 100);
  EXPECT_EQ(half.leading.rect, MockupRect::ltwh(20, 0, 200, 120));
  EXPECT_EQ(half.trailing.rect, MockupRect::ltwh(400 - 20 - 200, 0, 196, 120));
  EXPECT_EQ(half.leading.alignment, CoreMainAxisAlignment::center);
  EXPECT_EQ(half.rect, MockupRect::ltwh(0, 0, 400, 120));

  EXPECT_EQ(Layout::compute(CoreMockupDevice::phone, 0, 60, 10, 1, 400, 2, 6, 100).leading.rect.height, 0);
  EXPECT_EQ(Layout::compute(CoreMockupDevice::phone, -5, 60, 10, 1, 400, 2, 6, 100).leading.rect.height, 0);

  const auto full = Layout::compute(CoreMockupDevice::tablet, 16, 32, 16, 1, 400, 0, 4, 0);
  EXPECT_EQ(full.leading.rect, MockupRect::ltwh(16, 0, 368, 32));
  EXPECT_EQ(full.trailing.rect, full.leading.rect);
  EXPECT_EQ(full.leading.alignment, CoreMainAxisAlignment::start);
  EXPECT_EQ(full.trailing.alignment, CoreMainAxisAlignment::end);

  const auto inset = Layout::compute(CoreMockupDevice::phone, 10, 20, 0, 1, 400, 50, 6, 20);
  EXPECT_EQ(inset.trailing.rect.width, 0);

  const auto zero = Layout::compute(CoreMockupDevice::phone, 30, 60, 10, 0, 400, 2, 6, 100);
  EXPECT_EQ(zero.rect.height, 0);
  EXPECT_EQ(zero.leading.rect.height, 0);
  for (const auto& item : zero.trailing.items) EXPECT_EQ(gapOf(item), 0);
  EXPECT_EQ(std::get<CoreMockupStatusBarBattery>(zero.trailing.items[2]).width, 0);
}

TEST(CoreMockupStatusBarLayout, ItemsPerDevice) {
  const auto phone = CoreMockupStatusBarLayout::compute(CoreMockupDevice::phone, 30, 60, 10, 2, 400, 2, 6, 100);
  ASSERT_EQ(phone.leading.items.size(), 1u);
  EXPECT_EQ(std::get<CoreMockupStatusBarText>(phone.leading.items[0]).text, "9:41");
  ASSERT_EQ(phone.trailing.items.size(), 3u);
  const auto& signal = std::get<CoreMockupStatusBarGlyph>(phone.trailing.items[0]);
  EXPECT_DOUBLE_EQ(signal.width, 38.4);
  EXPECT_DOUBLE_EQ(signal.height, 2 * 12.2264);
  EXPECT_EQ(signal.gap, 12);
  EXPECT_EQ(signal.glyph.fillRule, CoreVectorFillRule::evenOdd);
  const auto& wifi = std::get<CoreMockupStatusBarGlyph>(phone.trailing.items[1]);
  EXPECT_DOUBLE_EQ(wifi.width, 2 * 17.1417);
  const auto& battery = std::get<CoreMockupStatusBarBattery>(phone.trailing.items[2]);
  EXPECT_EQ(battery, CoreMockupStatusBarLayout::phoneBattery(2));
  EXPECT_EQ(battery.level, MockupRect::ltwh(4, 4, 42, 18));
  EXPECT_DOUBLE_EQ(battery.cap.height, 8.151);
  EXPECT_EQ(battery.capGlyph.fillRule, CoreVectorFillRule::nonZero);

  const auto tablet = CoreMockupStatusBarLayout::compute(CoreMockupDevice::tablet, 16, 32, 16, 1, 400, 0, 4, 0);
  std::vector<std::pair<std::string, double>> leading;
  for (const auto& i : tablet.leading.items) {
    leading.emplace_back(std::get<CoreMockupStatusBarText>(i).text, gapOf(i));
  }
  EXPECT_EQ(leading, (std::vector<std::pair<std::string, double>>{{"9:41", 2}, {"오전", 8}, {"4월 1일 수요일", 0}}));
  ASSERT_EQ(tablet.trailing.items.size(), 3u);
  EXPECT_EQ(std::get<CoreMockupStatusBarGlyph>(tablet.trailing.items[0]).width, 13.5);
  EXPECT_EQ(std::get<CoreMockupStatusBarText>(tablet.trailing.items[1]).text, "100%");
  EXPECT_EQ(std::get<CoreMockupStatusBarGlyph>(tablet.trailing.items[2]).width, 27.333);
}

}  // namespace
}  // namespace tarvik
