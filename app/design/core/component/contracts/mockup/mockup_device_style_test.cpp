#include "app/design/core/component/contracts/mockup/mockup_device_style.hpp"

#include "app/design/core/color/core_color_token.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(CoreMockupDeviceStyle, MergeLetsLaterFieldsWin) {
  const auto& phone = CoreMockupDeviceStyle::kitDefault(CoreMockupDevice::phone);
  EXPECT_EQ(phone.merge(std::nullopt), phone);
  EXPECT_EQ(phone.merge(CoreMockupDeviceStyle{}), phone);

  CoreMockupDeviceStyle later;
  later.bezelWidth = 9;
  later.frameColor = CoreColor(0xFF112233u);
  const auto merged = phone.merge(later);
  EXPECT_EQ(merged.bezelWidth, 9);
  EXPECT_EQ(merged.frameColor, CoreColor(0xFF112233u));
  EXPECT_EQ(merged.islandWidth, 45);
  EXPECT_NE(merged, phone);
  EXPECT_NE(std::hash<CoreMockupDeviceStyle>{}(merged), std::hash<CoreMockupDeviceStyle>{}(phone));
  EXPECT_EQ(std::hash<CoreMockupDeviceStyle>{}(phone.merge(later)),
            std::hash<CoreMockupDeviceStyle>{}(merged));
}

TEST(CoreMockupDeviceStyle, StatusBarTextStylesMergeFieldByField) {
  CoreMockupDeviceStyle earlier;
  earlier.statusBarTextStyle = CoreTextStyle{.fontSize = 15, .fontWeight = 600};
  CoreMockupDeviceStyle later;
  later.statusBarTextStyle = CoreTextStyle{.color = CoreColor(0xFFFFFFFFu)};
  const auto merged = earlier.merge(later);
  ASSERT_TRUE(merged.statusBarTextStyle);
  EXPECT_EQ(merged.statusBarTextStyle->fontSize, 15);
  EXPECT_EQ(merged.statusBarTextStyle->fontWeight, 600);
  EXPECT_EQ(merged.statusBarTextStyle->color, CoreColor(0xFFFFFFFFu));
  // Without an earlier style the later one is taken as it is.
  EXPECT_EQ(CoreMockupDeviceStyle{}.merge(later).statusBarTextStyle, later.statusBarTextStyle);
}

TEST(CoreMockupDeviceStyle, KitDefaults) {
  const auto& phone = CoreMockupDeviceStyle::kitDefault(CoreMockupDevice::phone);
  const auto& tablet = CoreMockupDeviceStyle::kitDefault(CoreMockupDevice::tablet);
  EXPECT_EQ(phone.statusBarTextStyle->token, CoreTextStyleToken::titleSmall);
  EXPECT_EQ(tablet.statusBarTextStyle->token, CoreTextStyleToken::labelLarge);
  EXPECT_EQ(phone.statusBarTextStyle->color, CoreColor(CoreColorToken::onSurface));
  EXPECT_EQ(phone.bodyRadius, CoreBorderRadius::circular(24));
  EXPECT_EQ(tablet.cameraPlacement, CoreMockupCameraPlacement::bezel);
  EXPECT_DOUBLE_EQ(*phone.pointScale * 402, 144);
  EXPECT_DOUBLE_EQ(*phone.landscapePointScale * 874, 312);
  EXPECT_EQ(tablet.landscapeVolumeButtonOffset, 0.620534065934066);
  EXPECT_EQ(tablet.aspectHeight, 433);
  EXPECT_FALSE(phone.frameWidth);  // the frame falls back to 3 itself
  EXPECT_FALSE(phone.screenColor);
}

TEST(CoreMockupBrowserStyle, AlwaysEmpty) {
  const CoreMockupBrowserStyle style;
  EXPECT_EQ(style.merge(std::nullopt), style);
  EXPECT_EQ(style.merge(CoreMockupBrowserStyle{}), CoreMockupBrowserStyle{});
  EXPECT_EQ(std::hash<CoreMockupBrowserStyle>{}(style), std::hash<CoreMockupBrowserStyle>{}({}));
}

}  // namespace
}  // namespace tarvik
