#include "app/design/components/display/resolved_mockup_device.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik::kit::mockup_device_style_test {

using Device = CoreMockupDevice;
using Orientation = CoreMockupOrientation;
using Finish = CoreMockupDeviceFinish;

ResolvedMockupDevice resolveUnder(const ThemeData& theme, Device device, Orientation orientation, double width,
                                  const MockupDeviceOptions& options = {}) {
  engine::WidgetTester t({100, 100});
  std::optional<ResolvedMockupDevice> out;
  t.pumpWidget(Theme({.data = theme, .child = engine::Builder({.builder = [&](engine::BuildContext& context) {
                                                                 out = resolveMockupDevice(context, device, orientation,
                                                                                           width, options);
                                                                 return engine::WidgetRef(engine::SizedBox({}));
                                                               }})}));
  return *out;
}

ResolvedMockupDevice resolve(Device device, Orientation orientation, double width,
                             const MockupDeviceOptions& options = {}) {
  return resolveUnder(ThemeData::fromCore(CoreThemePresets::light()), device, orientation, width, options);
}

// Realistic defaults carry every part of the device; the flat finish drops all of them
// and becomes a plain 1:2 slab with radius 32.
TEST(ResolveMockupDevice, RealisticAndFlatPhoneDefaults) {
  const auto real = resolve(Device::phone, Orientation::portrait, 160);
  EXPECT_TRUE(real.showCamera && real.showStatusBar && real.showGestureBar);
  ASSERT_TRUE(real.statusBar.has_value());
  EXPECT_TRUE(real.powerButton && real.volumeUpButton && real.volumeDownButton);
  EXPECT_TRUE(real.rimHighlight && real.rimSheen && real.bezelEdge && real.bezelGlow);
  EXPECT_EQ(real.antennaBands.size(), 6u);
  EXPECT_TRUE(real.bodyStyle.gradient.has_value()) << "metallic body while no colour is set";
  EXPECT_EQ(real.bezelColor, engine::Color(0xFF000000u));
  EXPECT_DOUBLE_EQ(real.bodyWidth, 160);
  // 9 : 19.5 screen inside frame 3 and bezel 5.
  EXPECT_NEAR(real.screenRect.height(), 144 * 19.5 / 9, 1e-9);
  EXPECT_NEAR(real.bodyHeight, 144 * 19.5 / 9 + 16, 1e-9);
  EXPECT_GT(real.safeAreaInsets.top, 0);
  EXPECT_GT(real.safeAreaInsets.bottom, 0);
  EXPECT_EQ(real.safeAreaInsets.right, 0);

  const auto flat = resolve(Device::phone, Orientation::portrait, 160, {.finish = Finish::flat});
  EXPECT_FALSE(flat.showCamera || flat.showStatusBar || flat.showGestureBar);
  EXPECT_FALSE(flat.rimHighlight || flat.rimSheen || flat.bezelEdge || flat.bezelGlow);
  EXPECT_FALSE(flat.powerButton || flat.volumeUpButton || flat.volumeDownButton);
  EXPECT_TRUE(flat.antennaBands.empty());
  ASSERT_TRUE(flat.bodyStyle.shadows.has_value());
  EXPECT_TRUE(flat.bodyStyle.shadows->empty());
  EXPECT_FALSE(flat.bodyStyle.gradient.has_value());
  EXPECT_EQ(flat.bodyStyle.borderColor, CoreColor(0x00000000u));
  EXPECT_EQ(flat.bodyStyle.borderRadius, CoreBorderRadius::circular(32));
  EXPECT_DOUBLE_EQ(flat.screenRect.height(), 2 * flat.screenRect.width());
  EXPECT_EQ(flat.safeAreaInsets, engine::EdgeInsets{});
}

// The switches override the finish's choice; a status bar switched off is still resolved.
TEST(ResolveMockupDevice, SwitchesOverrideTheFinish) {
  const auto flatCamera = resolve(Device::phone, Orientation::portrait, 160, {.finish = Finish::flat, .showCamera = true});
  EXPECT_TRUE(flatCamera.showCamera);
  EXPECT_FALSE(flatCamera.showStatusBar);
  EXPECT_GT(flatCamera.safeAreaInsets.top, 0) << "the island reserves its strip";

  const auto withBar = resolve(Device::phone, Orientation::portrait, 160);
  const auto noBar = resolve(Device::phone, Orientation::portrait, 160, {.showStatusBar = false});
  EXPECT_TRUE(noBar.statusBar.has_value());
  EXPECT_FALSE(noBar.showStatusBar);
  EXPECT_LT(noBar.safeAreaInsets.top, withBar.safeAreaInsets.top);
  EXPECT_GT(noBar.safeAreaInsets.top, 0) << "the island still counts";
}

// A frame colour always replaces the body fill; it colours the bezel only without a frame ring.
TEST(ResolveMockupDevice, FrameColourPaintsTheBodyAndAFramelessBezel) {
  const CoreColor red(0xFFCC2222u);
  struct Case {
    Finish finish;
    engine::Color bezel;
  };
  for (const auto& c : {Case{Finish::realistic, engine::Color(0xFF000000u)}, Case{Finish::flat, engine::Color(0xFFCC2222u)}}) {
    const auto r = resolve(Device::phone, Orientation::portrait, 160, {.finish = c.finish, .frameColor = red});
    EXPECT_EQ(r.bodyStyle.backgroundColor, red);
    EXPECT_FALSE(r.bodyStyle.gradient.has_value());
    EXPECT_EQ(r.bodyStyle.surfaceOpacity, 1.0);
    EXPECT_EQ(r.bezelColor, c.bezel);
  }
}

TEST(ResolveMockupDevice, LandscapePhoneHasNoStatusBarAndAnIslandOnTheLeft) {
  const auto r = resolve(Device::phone, Orientation::landscape, 328);
  EXPECT_FALSE(r.statusBar.has_value());
  EXPECT_EQ(r.safeAreaInsets.top, 0);
  EXPECT_GT(r.safeAreaInsets.left, 0);
  EXPECT_NEAR(r.safeAreaInsets.left, r.islandRect.right + r.islandRect.left, 1e-9);
  EXPECT_GT(r.bodyWidth, r.bodyHeight);
  ASSERT_TRUE(r.powerButton.has_value());
  EXPECT_LT(r.powerButton->rect.height(), r.powerButton->rect.width()) << "the side button turned onto the bottom edge";
}

TEST(ResolveMockupDevice, TabletHasOneVolumeButtonAndItsCameraInTheBezel) {
  const auto r = resolve(Device::tablet, Orientation::portrait, 321);
  EXPECT_TRUE(r.volumeUpButton.has_value());
  EXPECT_FALSE(r.volumeDownButton.has_value());
  EXPECT_EQ(r.cameraPlacement, CoreMockupCameraPlacement::bezel);
  // Bezel coordinates: centred across the bezel and inside the bezel's top strip.
  EXPECT_NEAR(r.islandRect.center().dx, r.bezelRect.width() / 2, 1e-9);
  EXPECT_LT(r.islandRect.bottom, r.screenRect.top);
  EXPECT_FALSE(r.lensRingRect.has_value());
  EXPECT_EQ(r.lensRingRadius, r.lensRadius);
  ASSERT_TRUE(r.statusBar.has_value());
  ASSERT_EQ(r.statusBar->leading.items.size(), 3u);
  const auto* date = std::get_if<ResolvedMockupStatusBarText>(&r.statusBar->leading.items[2]);
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->text, "4월 1일 수요일");
  EXPECT_EQ(r.statusBar->leading.alignment, engine::Alignment::centerLeft());
  EXPECT_EQ(r.statusBar->trailing.alignment, engine::Alignment::centerRight());
}

// Zero-width strokes and zero-length buttons are absent, not drawn at zero size.
TEST(ResolveMockupDevice, ZeroWidthsLeaveThePartOut) {
  CoreMockupDeviceStyle style;
  style.highlightWidth = 0;
  style.sheenWidth = 0;
  style.glassEdgeWidth = 0;
  style.glassShadowBlur = 0;
  style.glassShadowSpread = 0;
  style.powerButtonLength = 0;
  const auto r = resolve(Device::phone, Orientation::portrait, 160, {.mockupDeviceStyle = style});
  EXPECT_FALSE(r.rimHighlight || r.rimSheen || r.bezelEdge || r.bezelGlow || r.powerButton);
  EXPECT_TRUE(r.volumeUpButton && r.volumeDownButton);
}

// Everything scales with the theme; the screen is placed relative to the bezel.
TEST(ResolveMockupDevice, ScalingAndTheScreenRelativeToTheBezel) {
  const auto theme = ThemeData::fromCore(CoreThemePresets::light()).copyWith({.scaling = 2.0});
  const auto one = resolve(Device::phone, Orientation::portrait, 160);
  const auto two = resolveUnder(theme, Device::phone, Orientation::portrait, 160);
  EXPECT_DOUBLE_EQ(two.bodyWidth, 320);
  EXPECT_DOUBLE_EQ(two.bodyHeight, 2 * one.bodyHeight);
  EXPECT_EQ(two.safeAreaInsets, one.safeAreaInsets * 2);
  EXPECT_DOUBLE_EQ(two.rimSheenBlur, 0.8);
  // Frame 3 then bezel 5: the screen lies 8 units inside the body.
  const engine::Offset screenInBody = two.bezelRect.topLeft() + two.screenRect.topLeft();
  EXPECT_DOUBLE_EQ(screenInBody.dx, 16);
  EXPECT_DOUBLE_EQ(screenInBody.dy, 16);
  EXPECT_DOUBLE_EQ(two.bezelRect.left, 6);
  ASSERT_TRUE(two.statusBar && one.statusBar);
  const auto* time1 = std::get_if<ResolvedMockupStatusBarText>(&one.statusBar->leading.items[0]);
  const auto* time2 = std::get_if<ResolvedMockupStatusBarText>(&two.statusBar->leading.items[0]);
  ASSERT_TRUE(time1 && time2);
  EXPECT_EQ(time1->text, "9:41");
  ASSERT_TRUE(time1->style.fontSize.has_value());
  EXPECT_LT(*time1->style.fontSize, 14) << "sized in points times the point scale";
  ASSERT_TRUE(time2->style.fontSize.has_value());
  EXPECT_DOUBLE_EQ(*time2->style.fontSize, 2 * *time1->style.fontSize) << "texts grow with the frame";
}

}  // namespace tarvik::kit::mockup_device_style_test
