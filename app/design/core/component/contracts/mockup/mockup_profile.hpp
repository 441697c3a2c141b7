#pragma once

#include "app/design/core/component/contracts/mockup/mockup_geometry.hpp"
#include "app/design/core/component/contracts/mockup_foldable/fold_model.hpp"
#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

enum class MockupPlatform { ios, android };
enum class MockupDeviceKind { phone, foldable };
/// Slab phones have only `main`; foldables have `cover` and `inner`.
enum class MockupDisplay { main, inner, cover };
/// Declaration order matters: index 2 is `landscapeRight`, index 3 upside down. The
/// clockwise turning cycle is a separate list (`kMockupClockwiseRotations`).
enum class MockupRotation { portrait, landscapeLeft, landscapeRight, portraitUpsideDown };
enum class MockupSourceKind { simulator, emulator, publicReference };
enum class MockupRegionKind { cutout, camera, reserved, gesture, hinge, foldLine };
enum class MockupUnit { dp, pt };
enum class MockupMeasurement { safeArea, insets, displayCutout, cornerRadius };

/// Portrait, landscapeLeft, portraitUpsideDown, landscapeRight: one step is one quarter
/// turn clockwise.
inline constexpr std::array<MockupRotation, 4> kMockupClockwiseRotations{
    MockupRotation::portrait, MockupRotation::landscapeLeft, MockupRotation::portraitUpsideDown,
    MockupRotation::landscapeRight};

struct MockupInsets {
  double top = 0;
  double right = 0;
  double bottom = 0;
  double left = 0;

  /// Side by side the larger of the two; a NaN side stays NaN.
  MockupInsets unionWith(const MockupInsets& other) const;
  bool operator==(const MockupInsets&) const = default;
};

struct MockupRegion {
  MockupRegionKind kind = MockupRegionKind::reserved;
  MockupRect rect{};  ///< in the rotated display, the space of the capture's window
  bool operator==(const MockupRegion&) const = default;
};

struct MockupSource {
  MockupSourceKind kind = MockupSourceKind::simulator;
  std::string reference{};  ///< a measurement file path or the URL of a public reference
  std::string date{};       ///< year-month-day
  bool operator==(const MockupSource&) const = default;
};

/// One physical display in its natural (portrait) orientation.
struct MockupDisplaySpec {
  double width = 0;
  double height = 0;
  double pixelRatio = 1;
  MockupSource source{};
  std::optional<double> cornerRadius{};
  /// Measured per-corner radii; win over `cornerRadius`.
  std::optional<MockupCorners> corners{};
  std::vector<MockupRect> cameraHoles{};  ///< natural display coordinates
  bool operator==(const MockupDisplaySpec&) const = default;
};

struct MockupConditionChanges;

/// The conditions one capture was measured under. Equality covers all eleven fields.
struct MockupCondition {
  MockupDisplay display = MockupDisplay::main;
  MockupRotation rotation = MockupRotation::portrait;
  std::string osBuild{};
  std::string sdk{};
  std::string displayZoom = "default";     ///< "default" or "zoomed"
  std::optional<std::string> navigation{};   ///< "gesture" or "3-button"; absent on iOS
  std::string windowMode = "fullscreen";   ///< "fullscreen", "split-left" or "split-right"
  std::optional<double> foldAngle{};         ///< degrees; absent for slab phones
  bool splitView = false;
  bool innerCamera = false;
  bool horizontalToolbar = false;

  /// The condition with every given field replaced. A change cannot clear a field, and
  /// `displayZoom` never changes.
  MockupCondition copyWith(const MockupConditionChanges& changes) const;
  bool operator==(const MockupCondition&) const = default;
};

struct MockupConditionChanges {
  std::optional<MockupDisplay> display{};
  std::optional<double> foldAngle{};
  std::optional<bool> horizontalToolbar{};
  std::optional<bool> innerCamera{};
  std::optional<std::string> navigation{};
  std::optional<std::string> osBuild{};
  std::optional<MockupRotation> rotation{};
  std::optional<std::string> sdk{};
  std::optional<bool> splitView{};
  std::optional<std::string> windowMode{};
};

/// One measurement of a device under one condition.
struct MockupCapture {
  std::string id{};
  MockupCondition condition{};
  MockupSource source{};
  MockupRect window{};  ///< the app window inside the rotated display
  std::optional<MockupDisplaySpec> displaySpec{};  ///< replaces the profile's (display zoom)
  std::optional<MockupInsets> safeInsets{};        ///< measured safe area (iOS)
  std::optional<MockupInsets> systemBarInsets{};   ///< Android status and navigation bars
  std::optional<MockupInsets> cutoutInsets{};      ///< Android display cutout
  std::vector<MockupRegion> regions{};             ///< none measured and empty read the same
  std::optional<MockupCorners> windowCorners{};    ///< window corners in split view
  std::optional<MockupCorners> corners{};          ///< display corners, already rotated
  bool operator==(const MockupCapture&) const = default;
};

struct MockupSideButtonLengths {
  double lock = 38;
  double volume = 64;
  bool operator==(const MockupSideButtonLengths&) const = default;
};

/// A measured phone or foldable with its displays and captures.
struct MockupProfile {
  std::string id{};
  std::string label{};
  MockupPlatform platform = MockupPlatform::android;
  MockupDeviceKind kind = MockupDeviceKind::phone;
  std::map<MockupDisplay, MockupDisplaySpec> displays{};
  MockupCondition defaultCondition{};
  std::vector<MockupCapture> captures{};  ///< order is significant
  /// At or below this fold angle the cover display is active, above it the inner one.
  double coverUntil = 30;
  std::optional<CoreFoldDisplayCamera> displayCamera{};
  double partialFoldAngle = 144;
  bool clamshell = false;  ///< folds across its width; the fold pose turns one more quarter
  MockupSideButtonLengths sideButtonLengths{};
  /// Quarter turns between the cover display's and the inner display's natural orientation.
  int displayQuarterTurns = 0;

  /// The rotation that `display` shows while the device is held as in `condition`.
  MockupRotation rotationFor(const MockupCondition& condition, MockupDisplay display) const;

  bool operator==(const MockupProfile&) const = default;
};

}  // namespace tarvik

namespace tarvik::platform {
template <>
struct EnumNames<MockupPlatform> {
  static constexpr std::string_view type = "MockupPlatform";
  static constexpr std::array<std::string_view, 2> values{"ios", "android"};
};
template <>
struct EnumNames<MockupDeviceKind> {
  static constexpr std::string_view type = "MockupDeviceKind";
  static constexpr std::array<std::string_view, 2> values{"phone", "foldable"};
};
template <>
struct EnumNames<MockupDisplay> {
  static constexpr std::string_view type = "MockupDisplay";
  static constexpr std::array<std::string_view, 3> values{"main", "inner", "cover"};
};
template <>
struct EnumNames<MockupRotation> {
  static constexpr std::string_view type = "MockupRotation";
  static constexpr std::array<std::string_view, 4> values{"portrait", "landscapeLeft",
                                                          "landscapeRight", "portraitUpsideDown"};
};
template <>
struct EnumNames<MockupSourceKind> {
  static constexpr std::string_view type = "MockupSourceKind";
  static constexpr std::array<std::string_view, 3> values{"simulator", "emulator",
                                                          "publicReference"};
};
template <>
struct EnumNames<MockupRegionKind> {
  static constexpr std::string_view type = "MockupRegionKind";
  static constexpr std::array<std::string_view, 6> values{"cutout", "camera",  "reserved",
                                                          "gesture", "hinge", "foldLine"};
};
template <>
struct EnumNames<MockupUnit> {
  static constexpr std::string_view type = "MockupUnit";
  static constexpr std::array<std::string_view, 2> values{"dp", "pt"};
};
template <>
struct EnumNames<MockupMeasurement> {
  static constexpr std::string_view type = "MockupMeasurement";
  static constexpr std::array<std::string_view, 4> values{"safeArea", "insets", "displayCutout",
                                                          "cornerRadius"};
};
}  // namespace tarvik::platform

template <>
struct std::hash<tarvik::MockupInsets> {
  std::size_t operator()(const tarvik::MockupInsets& v) const {
    return tarvik::platform::hashOf(v.top, v.right, v.bottom, v.left);
  }
};
template <>
struct std::hash<tarvik::MockupRegion> {
  std::size_t operator()(const tarvik::MockupRegion& v) const {
    return tarvik::platform::hashOf(v.kind, v.rect);
  }
};
template <>
struct std::hash<tarvik::MockupSource> {
  std::size_t operator()(const tarvik::MockupSource& v) const {
    return tarvik::platform::hashOf(v.kind, v.reference, v.date);
  }
};
template <>
struct std::hash<tarvik::MockupDisplaySpec> {
  std::size_t operator()(const tarvik::MockupDisplaySpec& v) const {
    return tarvik::platform::hashOf(v.width, v.height, v.pixelRatio, v.source, v.cornerRadius,
                                    v.corners, v.cameraHoles);
  }
};
template <>
struct std::hash<tarvik::MockupCondition> {
  std::size_t operator()(const tarvik::MockupCondition& v) const {
    return tarvik::platform::hashOf(v.display, v.rotation, v.osBuild, v.sdk, v.displayZoom,
                                    v.navigation, v.windowMode, v.foldAngle, v.splitView,
                                    v.innerCamera, v.horizontalToolbar);
  }
};
template <>
struct std::hash<tarvik::MockupCapture> {
  std::size_t operator()(const tarvik::MockupCapture& v) const {
    return tarvik::platform::hashOf(v.id, v.condition, v.source, v.window, v.displaySpec,
                                    v.safeInsets, v.systemBarInsets, v.cutoutInsets, v.regions,
                                    v.windowCorners, v.corners);
  }
};
template <>
struct std::hash<tarvik::MockupSideButtonLengths> {
  std::size_t operator()(const tarvik::MockupSideButtonLengths& v) const {
    return tarvik::platform::hashOf(v.lock, v.volume);
  }
};
template <>
struct std::hash<tarvik::MockupProfile> {
  std::size_t operator()(const tarvik::MockupProfile& v) const {
    return tarvik::platform::hashOf(v.id, v.label, v.platform, v.kind, v.displays,
                                    v.defaultCondition, v.captures, v.coverUntil, v.displayCamera,
                                    v.partialFoldAngle, v.clamshell, v.sideButtonLengths,
                                    v.displayQuarterTurns);
  }
};
