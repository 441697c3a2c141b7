#pragma once

#include "app/design/core/component/contracts/mockup/mockup_frame_enums.hpp"
#include "app/design/core/component/contracts/mockup/mockup_geometry.hpp"
#include "app/design/core/component/contracts/mockup/mockup_status_bar_layout.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_gradient.hpp"

#include <optional>
#include <vector>

namespace tarvik {

/// The device style's numbers as the layout reads them, each already resolved (the
/// caller falls back to the kit defaults for the device, and to 3 for `frameWidth`).
/// Names and units as on `CoreMockupDeviceStyle`.
struct CoreMockupDeviceMetrics {
  double aspectWidth = 0;
  double aspectHeight = 0;
  double bezelWidth = 0;
  double frameWidth = 3;
  double frameBandWidth = 0;
  double islandWidth = 0;
  double islandHeight = 0;
  double islandTop = 0;
  double lensSize = 0;
  double lensInset = 0;
  double lensGlassSize = 0;
  double referenceWidth = 0;
  double pointScale = 0;
  double landscapeReferenceWidth = 0;
  double landscapePointScale = 0;
  double statusBarHeight = 0;
  double landscapeStatusBarHeight = 0;
  double statusBarCenterY = 0;
  double statusBarPadding = 0;
  double statusBarTrailingInset = 0;
  double statusBarItemGap = 0;
  double statusBarGroupWidth = 0;
  double homeIndicatorWidth = 0;
  double landscapeHomeIndicatorWidth = 0;
  double gestureAreaHeight = 0;
  double landscapeGestureAreaHeight = 0;
  double powerButtonLength = 0;
  double powerButtonOffset = 0;
  double landscapePowerButtonLength = 0;
  double landscapePowerButtonOffset = 0;
  double volumeButtonLength = 0;
  double volumeButtonOffset = 0;
  double landscapeVolumeButtonLength = 0;
  double landscapeVolumeButtonOffset = 0;
  double volumeButtonGap = 0;
};

struct CoreMockupFrameBand {
  CoreMockupDeviceEdge edge = CoreMockupDeviceEdge::top;
  MockupRect rect{};
  bool operator==(const CoreMockupFrameBand&) const = default;
};

struct CoreMockupSafeAreaInsets {
  double bottom = 0;
  double left = 0;
  double right = 0;
  double top = 0;
  bool operator==(const CoreMockupSafeAreaInsets&) const = default;
};

/// Where the generic phone or tablet frame puts its rail, bezel, screen, camera, status
/// bar, home indicator, side buttons and rail bands, in the frame's layout units. The
/// screen lies `bezelWidth` + `frameWidth` inside the body on every side; elements a style
/// switches off are absent, never zero-sized.
struct CoreMockupDeviceLayout {
  double bodyWidth = 0;
  double bodyHeight = 0;
  MockupRect frameInnerRect{};
  MockupRect screenRect{};
  double screenWidth = 0;
  double screenHeight = 0;
  CoreBorderRadius frameInnerRadius{};
  CoreBorderRadius screenRadius{};
  MockupRect highlightRect{};
  MockupRect sheenRect{};
  CoreMockupCameraPlacement cameraPlacement = CoreMockupCameraPlacement::screen;
  CoreMockupDeviceEdge cameraEdge = CoreMockupDeviceEdge::top;
  /// Relative to the screen's origin for an on-screen island, else to the frame-inner rect's.
  MockupRect cameraHousing{};
  std::optional<MockupRect> cameraLens{};
  MockupRect lensGlass{};
  MockupRect lensGlint{};
  std::optional<CoreMockupStatusBarLayout> statusBar{};
  MockupRect gestureArea{};    ///< relative to the screen
  MockupRect homeIndicator{};  ///< relative to the screen
  double homeIndicatorRadius = 0;
  MockupRect powerButton{};
  CoreMockupDeviceEdge powerButtonEdge = CoreMockupDeviceEdge::right;
  MockupRect volumeButton{};
  std::optional<MockupRect> secondVolumeButton{};
  CoreMockupDeviceEdge volumeButtonEdge = CoreMockupDeviceEdge::left;
  std::vector<CoreMockupFrameBand> frameBands{};

  static CoreMockupDeviceLayout compute(double bodyWidth, const CoreBorderRadius& bodyRadius,
                                        CoreMockupCameraPlacement cameraPlacement,
                                        CoreMockupDevice device, CoreMockupOrientation orientation,
                                        const CoreMockupDeviceMetrics& metrics);

  /// The screen's safe insets for the parts that are shown.
  CoreMockupSafeAreaInsets safeAreaInsets(bool showCamera, bool showGestureBar, bool showStatusBar) const;

  /// Each radius minus `amount`, at least 0.
  static CoreBorderRadius deflateBorderRadius(const CoreBorderRadius& radius, double amount);
  /// Shadow across a side button, from the body side outwards.
  static CoreGradient buttonDepthGradient(CoreMockupDeviceEdge edge);
  /// Highlights along a side button.
  static CoreGradient buttonLengthGradient(CoreMockupDeviceEdge edge);

  bool operator==(const CoreMockupDeviceLayout&) const = default;
};

}  // namespace tarvik
