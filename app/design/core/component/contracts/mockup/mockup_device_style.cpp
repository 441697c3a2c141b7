#include "app/design/core/component/contracts/mockup/mockup_device_style.hpp"

#include "app/design/core/color/core_color_token.hpp"
#include "platform/base/hash.hpp"

namespace tarvik {

namespace {

template <class T>
void take(std::optional<T>& field, const std::optional<T>& other) {
  if (other) field = other;
}

CoreMockupDeviceStyle phoneDefault() {
  CoreMockupDeviceStyle s;
  s.statusBarTextStyle = CoreTextStyle{.token = CoreTextStyleToken::titleSmall,
                                       .color = CoreColor(CoreColorToken::onSurface)};
  s.bodyRadius = CoreBorderRadius::circular(24);
  s.bezelWidth = 5;
  s.cameraPlacement = CoreMockupCameraPlacement::screen;
  s.islandWidth = 45;
  s.islandHeight = 13;
  s.islandTop = 4;
  s.lensSize = 6.5;
  s.lensInset = 3.25;
  s.lensGlassSize = 3.9;
  s.powerButtonLength = 40;
  s.powerButtonOffset = 0.3;
  s.volumeButtonLength = 26;
  s.volumeButtonOffset = 0.2;
  s.volumeButtonGap = 8;
  s.landscapePowerButtonLength = 40;
  s.landscapePowerButtonOffset = 0.3;
  s.landscapeVolumeButtonLength = 26;
  s.landscapeVolumeButtonOffset = 0.2;
  s.frameBandWidth = 1.9;
  s.referenceWidth = 402;
  s.pointScale = 0.3582089552238806;  // 24 / 67: 402 points are 144 units
  s.landscapeReferenceWidth = 874;
  s.landscapePointScale = 0.35697940503432496;  // 874 points are 312 units
  s.statusBarHeight = 59;
  s.landscapeStatusBarHeight = 0;
  s.statusBarPadding = 24;
  s.statusBarCenterY = 32.5;
  s.statusBarGroupWidth = 101;
  s.statusBarTrailingInset = 2;
  s.statusBarItemGap = 6;
  s.homeIndicatorWidth = 144;
  s.landscapeHomeIndicatorWidth = 209;
  s.gestureAreaHeight = 34;
  s.landscapeGestureAreaHeight = 21;
  s.aspectWidth = 9;
  s.aspectHeight = 19.5;
  return s;
}

CoreMockupDeviceStyle tabletDefault() {
  CoreMockupDeviceStyle s;
  s.statusBarTextStyle = CoreTextStyle{.token = CoreTextStyleToken::labelLarge,
                                       .color = CoreColor(CoreColorToken::onSurface)};
  s.bodyRadius = CoreBorderRadius::circular(16);
  s.bezelWidth = 8;
  s.cameraPlacement = CoreMockupCameraPlacement::bezel;
  s.islandWidth = 4;
  s.islandHeight = 4;
  s.islandTop = 2;
  s.lensSize = 0;
  s.lensInset = 0;
  s.lensGlassSize = 2.4;
  s.powerButtonLength = 45.433;
  s.powerButtonOffset = 0.11673208722741432;
  s.volumeButtonLength = 33.317;
  s.volumeButtonOffset = 0.18382857142857142;
  s.volumeButtonGap = 0;
  s.landscapePowerButtonLength = 49.522;
  s.landscapePowerButtonOffset = 0.15497819314641745;
  s.landscapeVolumeButtonLength = 36.316;
  s.landscapeVolumeButtonOffset = 0.620534065934066;
  s.frameBandWidth = 0;
  s.referenceWidth = 834.7083333333334;
  s.pointScale = 0.3582089552238806;
  s.landscapeReferenceWidth = 1208.7916666666667;
  s.landscapePointScale = 0.3582089552238806;
  s.statusBarHeight = 32;
  s.landscapeStatusBarHeight = 32;
  s.statusBarPadding = 16;
  s.statusBarCenterY = 16;
  s.statusBarGroupWidth = 0;
  s.statusBarTrailingInset = 0;
  s.statusBarItemGap = 4;
  s.homeIndicatorWidth = 314;
  s.landscapeHomeIndicatorWidth = 314;
  s.gestureAreaHeight = 20;
  s.landscapeGestureAreaHeight = 20;
  s.aspectWidth = 299;
  s.aspectHeight = 433;
  return s;
}

}  // namespace

CoreMockupDeviceStyle CoreMockupDeviceStyle::merge(const std::optional<CoreMockupDeviceStyle>& other) const {
  return other ? merge(*other) : *this;
}

CoreMockupDeviceStyle CoreMockupDeviceStyle::merge(const CoreMockupDeviceStyle& o) const {
  CoreMockupDeviceStyle r = *this;
  take(r.screenColor, o.screenColor);
  take(r.frameColor, o.frameColor);
  take(r.frameBorderColor, o.frameBorderColor);
  take(r.frameBorderWidth, o.frameBorderWidth);
  take(r.highlightWidth, o.highlightWidth);
  take(r.sheenWidth, o.sheenWidth);
  take(r.bezelColor, o.bezelColor);
  take(r.glassEdgeWidth, o.glassEdgeWidth);
  take(r.glassShadowBlur, o.glassShadowBlur);
  take(r.glassShadowSpread, o.glassShadowSpread);
  take(r.buttonColor, o.buttonColor);
  take(r.homeIndicatorColor, o.homeIndicatorColor);
  take(r.statusBarColor, o.statusBarColor);
  take(r.statusBarBatteryOutlineColor, o.statusBarBatteryOutlineColor);
  take(r.statusBarBatteryCapColor, o.statusBarBatteryCapColor);
  if (statusBarTextStyle) {
    r.statusBarTextStyle = statusBarTextStyle->merge(o.statusBarTextStyle);
  } else {
    r.statusBarTextStyle = o.statusBarTextStyle;
  }
  take(r.bodyRadius, o.bodyRadius);
  take(r.frameWidth, o.frameWidth);
  take(r.bezelWidth, o.bezelWidth);
  take(r.cameraPlacement, o.cameraPlacement);
  take(r.islandWidth, o.islandWidth);
  take(r.islandHeight, o.islandHeight);
  take(r.islandTop, o.islandTop);
  take(r.lensSize, o.lensSize);
  take(r.lensInset, o.lensInset);
  take(r.lensGlassSize, o.lensGlassSize);
  take(r.powerButtonLength, o.powerButtonLength);
  take(r.powerButtonOffset, o.powerButtonOffset);
  take(r.volumeButtonLength, o.volumeButtonLength);
  take(r.volumeButtonOffset, o.volumeButtonOffset);
  take(r.volumeButtonGap, o.volumeButtonGap);
  take(r.landscapePowerButtonLength, o.landscapePowerButtonLength);
  take(r.landscapePowerButtonOffset, o.landscapePowerButtonOffset);
  take(r.landscapeVolumeButtonLength, o.landscapeVolumeButtonLength);
  take(r.landscapeVolumeButtonOffset, o.landscapeVolumeButtonOffset);
  take(r.frameBandWidth, o.frameBandWidth);
  take(r.referenceWidth, o.referenceWidth);
  take(r.pointScale, o.pointScale);
  take(r.landscapeReferenceWidth, o.landscapeReferenceWidth);
  take(r.landscapePointScale, o.landscapePointScale);
  take(r.statusBarHeight, o.statusBarHeight);
  take(r.landscapeStatusBarHeight, o.landscapeStatusBarHeight);
  take(r.statusBarPadding, o.statusBarPadding);
  take(r.statusBarCenterY, o.statusBarCenterY);
  take(r.statusBarGroupWidth, o.statusBarGroupWidth);
  take(r.statusBarTrailingInset, o.statusBarTrailingInset);
  take(r.statusBarItemGap, o.statusBarItemGap);
  take(r.homeIndicatorWidth, o.homeIndicatorWidth);
  take(r.landscapeHomeIndicatorWidth, o.landscapeHomeIndicatorWidth);
  take(r.gestureAreaHeight, o.gestureAreaHeight);
  take(r.landscapeGestureAreaHeight, o.landscapeGestureAreaHeight);
  take(r.aspectWidth, o.aspectWidth);
  take(r.aspectHeight, o.aspectHeight);
  if (frameStyle) {
    r.frameStyle = frameStyle->merge(o.frameStyle);
  } else {
    r.frameStyle = o.frameStyle;
  }
  return r;
}

const CoreMockupDeviceStyle& CoreMockupDeviceStyle::kitDefault(CoreMockupDevice device) {
  static const std::map<CoreMockupDevice, CoreMockupDeviceStyle> defaults{
      {CoreMockupDevice::phone, phoneDefault()}, {CoreMockupDevice::tablet, tabletDefault()}};
  return defaults.at(device);
}

CoreMockupBrowserStyle CoreMockupBrowserStyle::merge(const std::optional<CoreMockupBrowserStyle>& other) const {
  return other ? CoreMockupBrowserStyle{} : *this;
}

}  // namespace tarvik

std::size_t std::hash<tarvik::CoreMockupDeviceStyle>::operator()(
    const tarvik::CoreMockupDeviceStyle& v) const {
  using tarvik::platform::hashOf;
  // Hashed in groups of the declaration order; the groups combine like fields.
  return hashOf(
      hashOf(v.screenColor, v.frameColor, v.frameBorderColor, v.frameBorderWidth, v.highlightWidth,
             v.sheenWidth, v.bezelColor, v.glassEdgeWidth, v.glassShadowBlur, v.glassShadowSpread),
      hashOf(v.buttonColor, v.homeIndicatorColor, v.statusBarColor, v.statusBarBatteryOutlineColor,
             v.statusBarBatteryCapColor, v.statusBarTextStyle, v.bodyRadius, v.frameWidth,
             v.bezelWidth, v.cameraPlacement),
      hashOf(v.islandWidth, v.islandHeight, v.islandTop, v.lensSize, v.lensInset, v.lensGlassSize,
             v.powerButtonLength, v.powerButtonOffset, v.volumeButtonLength, v.volumeButtonOffset),
      hashOf(v.volumeButtonGap, v.landscapePowerButtonLength, v.landscapePowerButtonOffset,
             v.landscapeVolumeButtonLength, v.landscapeVolumeButtonOffset, v.frameBandWidth,
             v.referenceWidth, v.pointScale, v.landscapeReferenceWidth, v.landscapePointScale),
      hashOf(v.statusBarHeight, v.landscapeStatusBarHeight, v.statusBarPadding, v.statusBarCenterY,
             v.statusBarGroupWidth, v.statusBarTrailingInset, v.statusBarItemGap,
             v.homeIndicatorWidth, v.landscapeHomeIndicatorWidth, v.gestureAreaHeight),
      hashOf(v.landscapeGestureAreaHeight, v.aspectWidth, v.aspectHeight, v.frameStyle));
}

std::size_t std::hash<tarvik::CoreMockupBrowserStyle>::operator()(
    const tarvik::CoreMockupBrowserStyle&) const {
  return tarvik::platform::hashOf();
}
