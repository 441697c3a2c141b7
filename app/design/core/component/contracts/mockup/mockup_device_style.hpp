#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/component/contracts/mockup/mockup_frame_enums.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/styles/core_outlined_container_style.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include <functional>
#include <map>
#include <optional>

namespace tarvik {

/// The look and geometry of the generic phone and tablet frame. Every field is optional:
/// unset fields fall through the style chain to the kit defaults (`kitDefault`). Lengths
/// are layout units unless marked as points, which the layout multiplies by the point
/// scale; button offsets are fractions of the body length along the edge.
struct CoreMockupDeviceStyle {
  std::optional<CoreColor> screenColor{};
  std::optional<CoreColor> frameColor{};  ///< without it the rail gets a metallic gradient
  std::optional<CoreColor> frameBorderColor{};
  std::optional<double> frameBorderWidth{};
  std::optional<double> highlightWidth{};
  std::optional<double> sheenWidth{};
  std::optional<CoreColor> bezelColor{};
  std::optional<double> glassEdgeWidth{};
  std::optional<double> glassShadowBlur{};
  std::optional<double> glassShadowSpread{};
  std::optional<CoreColor> buttonColor{};
  std::optional<CoreColor> homeIndicatorColor{};
  std::optional<CoreColor> statusBarColor{};
  std::optional<CoreColor> statusBarBatteryOutlineColor{};
  std::optional<CoreColor> statusBarBatteryCapColor{};
  std::optional<CoreTextStyle> statusBarTextStyle{};  ///< merged over the device's default
  std::optional<CoreBorderRadius> bodyRadius{};
  std::optional<double> frameWidth{};
  std::optional<double> bezelWidth{};
  std::optional<CoreMockupCameraPlacement> cameraPlacement{};
  std::optional<double> islandWidth{};
  std::optional<double> islandHeight{};
  std::optional<double> islandTop{};
  std::optional<double> lensSize{};  ///< 0: no lens
  std::optional<double> lensInset{};
  std::optional<double> lensGlassSize{};
  std::optional<double> powerButtonLength{};
  std::optional<double> powerButtonOffset{};
  std::optional<double> volumeButtonLength{};
  std::optional<double> volumeButtonOffset{};
  std::optional<double> volumeButtonGap{};  ///< 0: a single volume button
  std::optional<double> landscapePowerButtonLength{};
  std::optional<double> landscapePowerButtonOffset{};
  std::optional<double> landscapeVolumeButtonLength{};
  std::optional<double> landscapeVolumeButtonOffset{};
  std::optional<double> frameBandWidth{};  ///< 0: no bands across the rail
  std::optional<double> referenceWidth{};  ///< points; 0 or less switches point-sized parts off
  std::optional<double> pointScale{};
  std::optional<double> landscapeReferenceWidth{};
  std::optional<double> landscapePointScale{};
  std::optional<double> statusBarHeight{};  ///< points; 0: no status bar
  std::optional<double> landscapeStatusBarHeight{};
  std::optional<double> statusBarPadding{};
  std::optional<double> statusBarCenterY{};
  std::optional<double> statusBarGroupWidth{};  ///< points; 0: full-width groups
  std::optional<double> statusBarTrailingInset{};
  std::optional<double> statusBarItemGap{};
  std::optional<double> homeIndicatorWidth{};
  std::optional<double> landscapeHomeIndicatorWidth{};
  std::optional<double> gestureAreaHeight{};
  std::optional<double> landscapeGestureAreaHeight{};
  std::optional<double> aspectWidth{};
  std::optional<double> aspectHeight{};  ///< the smaller side is the portrait width
  std::optional<CoreOutlinedContainerStyle> frameStyle{};  ///< the body's outlined surface

  /// The other's set fields win; the status-bar text styles and the frame styles merge field
  /// by field.
  CoreMockupDeviceStyle merge(const CoreMockupDeviceStyle& other) const;
  CoreMockupDeviceStyle merge(const std::optional<CoreMockupDeviceStyle>& other) const;

  /// The kit's default style of each device, the base of every frame's style chain.
  static const CoreMockupDeviceStyle& kitDefault(CoreMockupDevice device);

  bool operator==(const CoreMockupDeviceStyle&) const = default;
};

/// The browser frame's style record. Its metrics are fixed, so it carries no field; it
/// exists so that the frame resolves a style chain like every other component.
struct CoreMockupBrowserStyle {
  CoreMockupBrowserStyle merge(const std::optional<CoreMockupBrowserStyle>& other) const;
  bool operator==(const CoreMockupBrowserStyle&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreMockupDeviceStyle> {
  std::size_t operator()(const tarvik::CoreMockupDeviceStyle& v) const;
};
template <>
struct std::hash<tarvik::CoreMockupBrowserStyle> {
  std::size_t operator()(const tarvik::CoreMockupBrowserStyle&) const;
};
