#pragma once

#include "app/design/components/display/mockup.hpp"

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/component/contracts/mockup/mockup_device_style.hpp"
#include "app/design/core/component/contracts/mockup/mockup_frame_enums.hpp"
#include "app/design/core/styles/core_outlined_container_style.hpp"

#include <optional>
#include <vector>

namespace tarvik::kit {

/// Everything the phone and tablet frame draws, in logical pixels (design units × the
/// theme's `scaling`). Rectangles are in body coordinates, except `screenRect` (relative to
/// `bezelRect`), the status bar and gesture bar (screen coordinates) and the camera parts
/// (screen coordinates for an island on the screen, bezel coordinates for a bezel camera).
struct ResolvedMockupDevice {
  CoreOutlinedContainerStyle bodyStyle{};
  double bodyWidth = 0;
  double bodyHeight = 0;
  std::optional<ResolvedMockupButton> powerButton{};
  std::optional<ResolvedMockupButton> volumeUpButton{};
  std::optional<ResolvedMockupButton> volumeDownButton{};
  engine::Color buttonColor{};
  engine::BorderRadius buttonRadius{};
  std::optional<ResolvedMockupStroke> rimHighlight{};
  std::optional<ResolvedMockupStroke> rimSheen{};
  double rimSheenOpacity = 0.5;
  double rimSheenBlur = 0;
  std::vector<engine::Rect> antennaBands{};
  engine::Gradient antennaBandGradient{};
  double antennaBandOpacity = 0.7;
  engine::Rect bezelRect{};
  engine::Color bezelColor{};
  engine::BorderRadius bezelRadius{};
  std::optional<ResolvedMockupStroke> bezelEdge{};
  std::optional<engine::BoxShadow> bezelGlow{};
  engine::Rect screenRect{};
  double screenPointWidth = 0;  ///< unscaled
  engine::BorderRadius screenRadius{};
  engine::Color screenColor{};
  CoreColor screenCoreColor{CoreColorToken::surface};  ///< for views that resolve it against another scheme
  engine::EdgeInsets safeAreaInsets{};  ///< right is always 0
  CoreMockupCameraPlacement cameraPlacement = CoreMockupCameraPlacement::screen;
  engine::Color islandColor{};
  engine::Rect islandRect{};
  engine::BorderRadius islandRadius{};
  engine::Color lensRingColor{};
  std::optional<engine::Rect> lensRingRect{};
  engine::BorderRadius lensRingRadius{};
  engine::Color lensColor{};
  std::optional<engine::Gradient> lensGradient{};  ///< wins over `lensColor`
  engine::Rect lensRect{};
  engine::BorderRadius lensRadius{};
  engine::Color lensGlintColor{};
  engine::Rect lensGlintRect{};
  engine::BorderRadius lensGlintRadius{};
  std::optional<ResolvedMockupStatusBar> statusBar{};
  engine::Color gestureBarColor{};
  engine::Rect gestureBarRect{};
  engine::BorderRadius gestureBarRadius{};
  bool showCamera = true;
  bool showStatusBar = true;
  bool showGestureBar = true;
};

struct MockupDeviceOptions {
  CoreMockupDeviceFinish finish = CoreMockupDeviceFinish::realistic;
  /// Paints the body, and the bezel of a frameless finish, in one solid colour.
  std::optional<CoreColor> frameColor{};
  /// The caller's layer, last in the style chain.
  std::optional<CoreMockupDeviceStyle> mockupDeviceStyle{};
  /// Unset: on for the realistic finish, off for the flat one.
  std::optional<bool> showCamera{};
  std::optional<bool> showGestureBar{};
  std::optional<bool> showStatusBar{};
};

/// The look of a `device` frame `width` design units wide at `context`. The geometry comes
/// from the device layout; this folds the style chain (the finish, then the caller's
/// style, over the device's kit defaults), scales by the theme and converts. Pure: call it
/// on every build.
ResolvedMockupDevice resolveMockupDevice(engine::BuildContext& context, CoreMockupDevice device,
                                         CoreMockupOrientation orientation, double width,
                                         const MockupDeviceOptions& options = {});

}  // namespace tarvik::kit
