#include "app/design/core/component/contracts/mockup_foldable/mockup_foldable_layout.hpp"

#include <algorithm>

namespace tarvik {

namespace {

constexpr std::uint32_t kRail = 0xFF575757;
constexpr std::uint32_t kRailBorder = 0xFF464646;
constexpr std::uint32_t kButton = 0xFF6A6A6A;
constexpr double kRailWidth = 3;
constexpr double kInnerCornerRadius = 36;

}  // namespace

CoreMockupFoldableStyle CoreMockupFoldableStyle::merge(const std::optional<CoreMockupFoldableStyle>& other) const {
  if (!other) return *this;
  return {other->foldDuration ? other->foldDuration : foldDuration};
}

CoreMockupFoldableLayout CoreMockupFoldableLayout::compute(double w) {
  const auto& tablet = CoreMockupDeviceStyle::kitDefault(CoreMockupDevice::tablet);
  const auto& phone = CoreMockupDeviceStyle::kitDefault(CoreMockupDevice::phone);
  const double tabletBezel = tablet.bezelWidth.value_or(0);
  const double phoneBezel = phone.bezelWidth.value_or(0);
  const double aspectA = tablet.aspectWidth.value_or(0);
  const double aspectB = tablet.aspectHeight.value_or(0);

  // The inner body, shown in landscape.
  const double f = tabletBezel + kRailWidth;
  const double longSide = std::max(aspectA, aspectB);
  const double shortSide = std::min(aspectA, aspectB);
  const double g = std::max(w - 2 * f, 0.0);
  const double l = longSide == 0 ? 0 : g * shortSide / longSide;

  // Side buttons along the inner body's top edge, ramped out on narrow bodies.
  const double r = std::max(w - kInnerCornerRadius, 0.0);
  const double lo = std::min(r, std::max(kInnerCornerRadius, w / 2));
  const double ramp = std::clamp((r - lo) / 70, 0.0, 1.0);
  const double hi = std::max(lo, r - 70 * ramp);
  const double position = std::clamp(0.72 * w, lo, hi);
  const double offset = w > 0 ? position / w : 0;

  CoreMockupDeviceStyle innerBase;
  innerBase.frameColor = CoreColor(kRail);
  innerBase.frameBorderColor = CoreColor(kRailBorder);
  innerBase.highlightWidth = 0;
  innerBase.sheenWidth = 0;
  innerBase.buttonColor = CoreColor(kButton);
  innerBase.bodyRadius = CoreBorderRadius::circular(kInnerCornerRadius);
  innerBase.volumeButtonGap = 6;
  innerBase.landscapePowerButtonLength = 54;
  innerBase.landscapePowerButtonOffset = 0.28;
  innerBase.landscapeVolumeButtonLength = 32;
  innerBase.landscapeVolumeButtonOffset = 0.72;
  innerBase.landscapePointScale = kIslandScale;
  CoreMockupDeviceStyle innerOverrides;
  innerOverrides.bodyRadius = CoreBorderRadius::circular(kInnerCornerRadius);
  innerOverrides.frameWidth = kRailWidth;
  innerOverrides.bezelWidth = tabletBezel;
  innerOverrides.volumeButtonGap = 6 * ramp;
  innerOverrides.landscapeVolumeButtonLength = 32 * ramp;
  innerOverrides.landscapeVolumeButtonOffset = offset;
  innerOverrides.landscapePointScale = kIslandScale;
  innerOverrides.aspectWidth = longSide;
  innerOverrides.aspectHeight = shortSide;

  // The cover body: half as wide, as tall as the inner body.
  const double d = phoneBezel + kRailWidth;
  const double e = std::max(w / 2 - 2 * d, 0.0);
  const double coverHeight = std::max(l + 2 * f - 2 * d, 0.0);

  CoreMockupDeviceStyle coverBase;
  coverBase.frameColor = CoreColor(kRail);
  coverBase.frameBorderColor = CoreColor(kRailBorder);
  coverBase.highlightWidth = 0;
  coverBase.sheenWidth = 0;
  coverBase.powerButtonLength = 0;
  coverBase.volumeButtonLength = 0;
  coverBase.volumeButtonGap = 0;
  coverBase.landscapePowerButtonLength = 0;
  coverBase.landscapeVolumeButtonLength = 0;
  coverBase.frameBandWidth = 0;
  coverBase.pointScale = kIslandScale;
  CoreMockupDeviceStyle coverOverrides;
  // Square on the hinge side.
  coverOverrides.bodyRadius = CoreBorderRadius{.topLeft = 0, .topRight = kInnerCornerRadius,
                                               .bottomLeft = 0, .bottomRight = kInnerCornerRadius};
  coverOverrides.frameWidth = kRailWidth;
  coverOverrides.bezelWidth = phoneBezel;
  coverOverrides.pointScale = kIslandScale;
  coverOverrides.aspectWidth = e;
  coverOverrides.aspectHeight = coverHeight;

  CoreMockupFoldableLayout layout;
  layout.innerWidth = w;
  layout.coverWidth = w / 2;
  layout.innerStyle = innerBase.merge(innerOverrides);
  layout.coverStyle = coverBase.merge(coverOverrides);
  layout.innerScreen = MockupRect::ltwh(f, f, g, l);
  layout.coverScreen = MockupRect::ltwh(d, d, e, coverHeight);
  return layout;
}

CoreMockupFoldIsland CoreMockupFoldableLayout::islandOf(CoreMockupFoldScreen screen) const {
  const bool cover = screen == CoreMockupFoldScreen::cover;
  const MockupRect& s = cover ? coverScreen : innerScreen;
  const double k = cover ? coverIslandScale : innerIslandScale;
  const double c = std::min(kIslandColumnWidth * k, s.width);

  CoreMockupFoldIsland island;
  island.column = MockupRect::ltwh(s.width - c, 0, c, s.height);
  double y = kIslandTopOffset * k;
  if (cover) {
    const double diameter = kIslandCameraDiameter * k;
    island.camera = MockupRect::ltwh(s.width - c + (c - diameter) / 2, y, diameter, diameter);
    y += diameter + 16 * k;
  }
  island.clock = MockupRect::ltwh(s.width - c, y, c, 22 * k);
  island.indicator = MockupRect::ltwh(s.width - c + (c - 42 * k) / 2, y + 22 * k + 6 * k, 42 * k, 42 * k);
  island.scale = k;
  return island;
}

}  // namespace tarvik
