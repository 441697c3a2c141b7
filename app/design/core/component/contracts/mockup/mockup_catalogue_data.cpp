// Measured device catalogue: eight profiles with their displays and captures, in the
// order of the measurement table. Lengths are logical units (dp on Android, pt on iOS);
// Android captures pass their raw pixel values to androidPortrait, which divides them by
// the display's pixel ratio. Review against the table, not against derived values.

#include "app/design/core/component/contracts/mockup/mockup_catalogue_data.hpp"

#include "app/design/core/component/contracts/mockup/mockup_profiles.hpp"

namespace tarvik::mockup_catalogue {

namespace {

constexpr MockupRect rect(double left, double top, double width, double height) {
  return MockupRect::ltwh(left, top, width, height);
}
MockupInsets insets(double top, double right, double bottom, double left) {
  return {top, right, bottom, left};
}
MockupRegion region(MockupRegionKind kind, MockupRect r) { return {kind, r}; }
MockupSource simulator(std::string file, std::string date) {
  return {MockupSourceKind::simulator, std::move(file), std::move(date)};
}
MockupSource emulator(std::string file, std::string date) {
  return {MockupSourceKind::emulator, std::move(file), std::move(date)};
}
MockupSource dataset(std::string path, std::string date) {
  return {MockupSourceKind::publicReference,
          std::string(MockupProfiles::kMeasurementDatasetBaseUrl) + "/" + path + ".json",
          std::move(date)};
}
MockupSource referencePage(std::string device, std::string date) {
  return {MockupSourceKind::publicReference,
          std::string(MockupProfiles::kSafeAreaReferenceBaseUrl) + "/" + device, std::move(date)};
}
MockupCapture android(MockupCondition condition, const MockupDisplaySpec& spec, std::string id,
                      MockupSource source, double gestureBottomPx, double cutoutTopPx,
                      double navigationBarPx, double gestureSidePx, double statusBarPx,
                      double gestureTopPx, std::optional<MockupRegion> cutout = std::nullopt,
                      double cutoutBottomPx = 0) {
  return MockupProfiles::androidPortrait(std::move(condition), spec, std::move(id), std::move(source),
                                         gestureBottomPx, cutoutTopPx, navigationBarPx, gestureSidePx,
                                         statusBarPx, gestureTopPx, std::move(cutout), cutoutBottomPx);
}

using enum MockupDisplay;
using enum MockupRotation;
using enum MockupRegionKind;

}  // namespace

// ---- iphone-15-pro ---------------------------------------------------------------

MockupProfile iphone15Pro() {
  const MockupDisplaySpec mainSpec{
      .width = 393,
      .height = 852,
      .pixelRatio = 3,
      .source = simulator("measurements/v1/iphone-15-pro-sim.json", "2026-11-30"),
      .cornerRadius = 55};
  const MockupCondition base{.display = main, .rotation = portrait, .osBuild = "iOS 27.2 (24B8117)", .sdk = "iOS 27.2", .displayZoom = "default", .windowMode = "fullscreen"};

  MockupProfile p;
  p.id = "iphone-15-pro";
  p.label = "iPhone 15 Pro";
  p.platform = MockupPlatform::ios;
  p.kind = MockupDeviceKind::phone;
  p.displays = {{main, mainSpec}};
  p.defaultCondition = base;
  p.coverUntil = 30;
  p.partialFoldAngle = 144;
  p.clamshell = false;
  p.sideButtonLengths = {.lock = 38, .volume = 64};
  p.displayQuarterTurns = 0;
  p.captures = {
      MockupCapture{.id = "iphone-15-pro-sim",
                    .condition = base,
                    .source = simulator("measurements/v1/iphone-15-pro-sim.json", "2026-11-30"),
                    .window = rect(0, 0, 393, 852),
                    .safeInsets = insets(59, 0, 34, 0),
                    .regions = {region(reserved, rect(0, 0, 393, 54))}},
      MockupCapture{.id = "iphone-15-pro-sim-left",
                    .condition = base.copyWith({.rotation = landscapeLeft}),
                    .source = simulator("measurements/v1/iphone-15-pro-sim-left.json", "2026-11-30"),
                    .window = rect(0, 0, 852, 393),
                    .safeInsets = insets(0, 59, 20, 59),
                    .regions = {region(reserved, rect(798, 0, 54, 393))}},
  };
  return p;
}

// ---- iphone-18-pro-max -----------------------------------------------------------

MockupProfile iphone18ProMax() {
  const MockupDisplaySpec mainSpec{
      .width = 440,
      .height = 956,
      .pixelRatio = 3,
      .source = simulator("measurements/v1/iphone-18-pro-max-sim.json", "2026-11-30"),
      .cornerRadius = 62};
  const MockupCondition base{.display = main, .rotation = portrait, .osBuild = "iOS 27.2 (24B8117)", .sdk = "iOS 27.2", .displayZoom = "default", .windowMode = "fullscreen"};
  const MockupSource reference = referencePage("iphone-18-pro-max", "2026-11-30");
  const MockupDisplaySpec defaultSpec{.width = 440, .height = 956, .pixelRatio = 3, .source = reference,
                                      .cornerRadius = 62};
  const MockupDisplaySpec zoomedSpec{.width = 375, .height = 812, .pixelRatio = 3, .source = reference,
                                     .cornerRadius = 52.67};

  MockupProfile p;
  p.id = "iphone-18-pro-max";
  p.label = "iPhone 18 Pro Max";
  p.platform = MockupPlatform::ios;
  p.kind = MockupDeviceKind::phone;
  p.displays = {{main, mainSpec}};
  p.defaultCondition = base;
  p.coverUntil = 30;
  p.partialFoldAngle = 144;
  p.clamshell = false;
  p.sideButtonLengths = {.lock = 38, .volume = 64};
  p.displayQuarterTurns = 0;
  p.captures = {
      MockupCapture{.id = "iphone-18-pro-max-sim",
                    .condition = base,
                    .source = simulator("measurements/v1/iphone-18-pro-max-sim.json", "2026-11-30"),
                    .window = rect(0, 0, 440, 956),
                    .safeInsets = insets(62, 0, 34, 0),
                    .regions = {region(reserved, rect(0, 0, 440, 54))}},
      MockupCapture{.id = "iphone-18-pro-max-sim-left",
                    .condition = base.copyWith({.rotation = landscapeLeft}),
                    .source = simulator("measurements/v1/iphone-18-pro-max-sim-left.json", "2026-11-30"),
                    .window = rect(0, 0, 956, 440),
                    .safeInsets = insets(0, 62, 20, 62),
                    .regions = {region(reserved, rect(902, 0, 54, 440))}},
      MockupCapture{.id = "iphone-18-pro-max-sim-right",
                    .condition = base.copyWith({.rotation = landscapeRight}),
                    .source = simulator("measurements/v1/iphone-18-pro-max-sim-right.json", "2026-11-30"),
                    .window = rect(0, 0, 956, 440),
                    .safeInsets = insets(0, 62, 20, 62),
                    .regions = {region(reserved, rect(0, 0, 54, 440))}},
      MockupCapture{.id = "iphone-18-pro-max-reference-default-portrait",
                    .condition = MockupCondition{.display = main, .rotation = portrait, .osBuild = "iOS 27.0 (24A434)", .sdk = "SDK 27.1", .displayZoom = "default", .windowMode = "fullscreen"},
                    .source = reference,
                    .window = rect(0, 0, 440, 956),
                    .displaySpec = defaultSpec,
                    .safeInsets = insets(62, 0, 34, 0),
                    .regions = {region(camera, rect(172.67, 14, 94.67, 36.67))}},
      MockupCapture{.id = "iphone-18-pro-max-reference-default-landscapeLeft",
                    .condition = MockupCondition{.display = main, .rotation = landscapeLeft, .osBuild = "iOS 27.0 (24A434)", .sdk = "SDK 27.1", .displayZoom = "default", .windowMode = "fullscreen"},
                    .source = reference,
                    .window = rect(0, 0, 956, 440),
                    .displaySpec = defaultSpec,
                    .safeInsets = insets(0, 62, 20, 62)},
      MockupCapture{.id = "iphone-18-pro-max-reference-default-landscapeRight",
                    .condition = MockupCondition{.display = main, .rotation = landscapeRight, .osBuild = "iOS 27.0 (24A434)", .sdk = "SDK 27.1", .displayZoom = "default", .windowMode = "fullscreen"},
                    .source = reference,
                    .window = rect(0, 0, 956, 440),
                    .displaySpec = defaultSpec,
                    .safeInsets = insets(0, 62, 20, 62)},
      MockupCapture{.id = "iphone-18-pro-max-reference-zoomed-portrait",
                    .condition = MockupCondition{.display = main, .rotation = portrait, .osBuild = "iOS 27.0 (24A434)", .sdk = "SDK 27.1", .displayZoom = "zoomed", .windowMode = "fullscreen"},
                    .source = reference,
                    .window = rect(0, 0, 375, 812),
                    .displaySpec = zoomedSpec,
                    .safeInsets = insets(53, 0, 29, 0),
                    .regions = {region(camera, rect(140.33, 14, 94.67, 36.67))}},
      MockupCapture{.id = "iphone-18-pro-max-reference-zoomed-landscapeLeft",
                    .condition = MockupCondition{.display = main, .rotation = landscapeLeft, .osBuild = "iOS 27.0 (24A434)", .sdk = "SDK 27.1", .displayZoom = "zoomed", .windowMode = "fullscreen"},
                    .source = reference,
                    .window = rect(0, 0, 812, 375),
                    .displaySpec = zoomedSpec,
                    .safeInsets = insets(0, 53, 20, 53)},
      MockupCapture{.id = "iphone-18-pro-max-reference-zoomed-landscapeRight",
                    .condition = MockupCondition{.display = main, .rotation = landscapeRight, .osBuild = "iOS 27.0 (24A434)", .sdk = "SDK 27.1", .displayZoom = "zoomed", .windowMode = "fullscreen"},
                    .source = reference,
                    .window = rect(0, 0, 812, 375),
                    .displaySpec = zoomedSpec,
                    .safeInsets = insets(0, 53, 20, 53)},
  };
  return p;
}

// ---- iphone-duo ------------------------------------------------------------------

MockupProfile iphoneDuo() {
  const MockupDisplaySpec coverSpec{
      .width = 466,
      .height = 678,
      .pixelRatio = 3,
      .source = simulator("measurements/v1/duo-sim-closed.json", "2026-11-30"),
      .cornerRadius = 59,
      .corners = MockupCorners{.bottomLeft = 8, .bottomRight = 59, .topLeft = 8, .topRight = 59},
      .cameraHoles = {rect(399.6666666666667, 29.333333333333332, 37, 37)}};
  const MockupDisplaySpec innerSpec{
      .width = 669,
      .height = 951,
      .pixelRatio = 3,
      .source = referencePage("iphone-duo", "2026-11-30"),
      .cornerRadius = 59};
  const MockupCondition base{.display = cover, .rotation = portrait, .osBuild = "iOS 27.2 (24B91016s)", .sdk = "iOS 27.2", .displayZoom = "default", .windowMode = "fullscreen", .foldAngle = 0};
  // The open device as the public reference measured it.
  const MockupCondition open{.display = inner, .rotation = landscapeLeft, .osBuild = "Not reported",
                             .sdk = "Xcode 27.1", .displayZoom = "default", .windowMode = "fullscreen",
                             .foldAngle = 180};
  const MockupSource reference = innerSpec.source;

  MockupProfile p;
  p.id = "iphone-duo";
  p.label = "iPhone Duo";
  p.platform = MockupPlatform::ios;
  p.kind = MockupDeviceKind::foldable;
  p.displays = {{cover, coverSpec}, {inner, innerSpec}};
  p.defaultCondition = base;
  p.coverUntil = 45;
  p.displayCamera = CoreFoldDisplayCamera{};
  p.partialFoldAngle = 135;
  p.clamshell = false;
  p.sideButtonLengths = {.lock = 62, .volume = 104};
  p.displayQuarterTurns = 1;
  p.captures = {
      MockupCapture{.id = "duo-sim-closed",
                    .condition = base,
                    .source = simulator("measurements/v1/duo-sim-closed.json", "2026-11-30"),
                    .window = rect(0, 0, 466, 678),
                    .safeInsets = insets(0, 84, 34, 0),
                    .regions = {region(camera, rect(399.6666666666667, 29.333333333333332, 37, 37)), region(reserved, rect(382, 0, 84, 174))}},
      MockupCapture{.id = "duo-sim-closed-left",
                    .condition = base.copyWith({.rotation = landscapeLeft}),
                    .source = simulator("measurements/v1/duo-sim-closed-left.json", "2026-11-30"),
                    .window = rect(0, 0, 678, 466),
                    .safeInsets = insets(0, 84, 34, 0),
                    .regions = {region(camera, rect(611.6666666666666, 399.6666666666667, 37, 37)), region(reserved, rect(594, 384, 84, 82))},
                    .corners = MockupCorners{.bottomLeft = 59, .bottomRight = 59, .topLeft = 8, .topRight = 8}},
      MockupCapture{.id = "duo-reference-open",
                    .condition = open,
                    .source = reference,
                    .window = rect(0, 0, 951, 669),
                    .safeInsets = insets(0, 84, 34, 0),
                    .regions = {region(reserved, rect(867, 0, 84, 124))}},
      MockupCapture{.id = "duo-reference-open-toolbar",
                    .condition = open.copyWith({.horizontalToolbar = true, .innerCamera = false}),
                    .source = reference,
                    .window = rect(0, 0, 951, 669),
                    .safeInsets = insets(82, 0, 34, 0),
                    .regions = {region(reserved, rect(807, 0, 144, 82))}},
      MockupCapture{.id = "duo-reference-open-camera",
                    .condition = open.copyWith({.horizontalToolbar = false, .innerCamera = true}),
                    .source = reference,
                    .window = rect(0, 0, 951, 669),
                    .safeInsets = insets(0, 84, 34, 0),
                    .regions = {region(camera, rect(677.3333333333334, 21, 58, 37)), region(reserved, rect(867, 0, 84, 124))}},
      MockupCapture{.id = "duo-reference-open-camera-toolbar",
                    .condition = open.copyWith({.horizontalToolbar = true, .innerCamera = true}),
                    .source = reference,
                    .window = rect(0, 0, 951, 669),
                    .safeInsets = insets(82, 0, 34, 0),
                    .regions = {region(camera, rect(677.3333333333334, 21, 58, 37)), region(reserved, rect(807, 0, 144, 82))}},
      MockupCapture{.id = "duo-reference-open-split-left",
                    .condition = open.copyWith({.splitView = true, .windowMode = "split-left"}),
                    .source = reference,
                    .window = rect(0, 0, 469, 669),
                    .safeInsets = insets(0, 0, 34, 0),
                    .windowCorners = MockupCorners{.bottomLeft = 55, .bottomRight = 30, .topLeft = 55, .topRight = 30}},
      MockupCapture{.id = "duo-reference-open-split-right",
                    .condition = open.copyWith({.splitView = true, .windowMode = "split-right"}),
                    .source = reference,
                    .window = rect(482, 0, 469, 669),
                    .safeInsets = insets(0, 84, 34, 0),
                    .regions = {region(reserved, rect(867, 0, 84, 124))},
                    .windowCorners = MockupCorners{.bottomLeft = 30, .bottomRight = 55, .topLeft = 30, .topRight = 55}},
      MockupCapture{.id = "duo-reference-partial",
                    .condition = open.copyWith({.foldAngle = 135}),
                    .source = reference,
                    .window = rect(0, 0, 951, 669),
                    .safeInsets = insets(0, 84, 34, 0),
                    .regions = {region(reserved, rect(867, 0, 84, 124)), region(foldLine, rect(455.5, 0, 40, 669))}},
  };
  return p;
}

// ---- galaxy-z-fold7 --------------------------------------------------------------

MockupProfile galaxyZFold7() {
  const MockupDisplaySpec coverSpec{
      .width = 411.42857142857144,
      .height = 960,
      .pixelRatio = 2.625,
      .source = dataset("galaxy-fold/galaxy-z-fold7/cover-gesture", "2026-09-22"),
      .cornerRadius = 4.9523809523809526,
      .cameraHoles = {rect(198.71428571428572, 12, 14, 14)}};
  const MockupDisplaySpec innerSpec{
      .width = 749.7142857142857,
      .height = 832,
      .pixelRatio = 2.625,
      .source = dataset("galaxy-fold/galaxy-z-fold7/recapture-2026-09-25/main-gesture", "2026-09-25"),
      .cornerRadius = 4.9523809523809526};
  const MockupCondition base{.display = inner, .rotation = portrait, .osBuild = "Android 16 / One UI 8.5 (BP4A.251205.006.F966USQSBBZG3)", .sdk = "API 36", .displayZoom = "default", .navigation = "gesture", .windowMode = "fullscreen", .foldAngle = 180};

  MockupProfile p;
  p.id = "galaxy-z-fold7";
  p.label = "Galaxy Z Fold7";
  p.platform = MockupPlatform::android;
  p.kind = MockupDeviceKind::foldable;
  p.displays = {{cover, coverSpec}, {inner, innerSpec}};
  p.defaultCondition = base;
  p.coverUntil = 30;
  p.partialFoldAngle = 144;
  p.clamshell = false;
  p.sideButtonLengths = {.lock = 38, .volume = 64};
  p.displayQuarterTurns = 0;
  p.captures = {
      //       condition, display spec, id, source,
      //       gestureBottomPx, cutoutTopPx, navigationBarPx, gestureSidePx, statusBarPx, gestureTopPx[, cutout, cutoutBottomPx]
      android(base.copyWith({.display = cover, .foldAngle = 0, .navigation = "gesture"}), coverSpec, "fold7-cover-gesture", dataset("galaxy-fold/galaxy-z-fold7/cover-gesture", "2026-09-22"), 84, 102, 39, 78, 110, 134, region(cutout, rect(194.28571428571428, 0, 22.857142857142858, 38.857142857142854))),
      android(base.copyWith({.display = inner, .foldAngle = 180, .navigation = "gesture"}), innerSpec, "fold7-inner-gesture", dataset("galaxy-fold/galaxy-z-fold7/recapture-2026-09-25/main-gesture", "2026-09-25"), 84, 0, 39, 78, 89, 89),
      android(base.copyWith({.display = cover, .foldAngle = 0, .navigation = "3-button"}), coverSpec, "fold7-cover-3-button", dataset("galaxy-fold/galaxy-z-fold7/cover-threeButton", "2026-09-22"), 126, 102, 126, 0, 110, 134, region(cutout, rect(194.28571428571428, 0, 22.857142857142858, 38.857142857142854))),
      android(base.copyWith({.display = inner, .foldAngle = 180, .navigation = "3-button"}), innerSpec, "fold7-inner-3-button", dataset("galaxy-fold/galaxy-z-fold7/recapture-2026-09-25/main-threeButton", "2026-09-25"), 126, 0, 126, 0, 89, 89),
  };
  return p;
}

// ---- galaxy-z-flip7 --------------------------------------------------------------

MockupProfile galaxyZFlip7() {
  const MockupDisplaySpec coverSpec{
      .width = 361.14285714285717,
      .height = 399.23809523809524,
      .pixelRatio = 2.625,
      .source = dataset("galaxy-flip/galaxy-z-flip7/cover-gesture", "2026-09-23"),
      .corners = MockupCorners{.bottomLeft = 41.142857142857146, .bottomRight = 41.142857142857146, .topLeft = 6.095238095238095, .topRight = 6.095238095238095},
      .cameraHoles = {rect(201, 328, 50, 50), rect(277, 328, 50, 50)}};
  const MockupDisplaySpec innerSpec{
      .width = 360,
      .height = 840,
      .pixelRatio = 3,
      .source = dataset("galaxy-flip/galaxy-z-flip7/main-gesture", "2026-09-23"),
      .cornerRadius = 22,
      .cameraHoles = {rect(173, 11, 14, 14)}};
  const MockupCondition base{.display = inner, .rotation = portrait, .osBuild = "Android 16 / One UI 8.5 (BP4A.251205.006.F766NKSSCBZH3)", .sdk = "API 36", .displayZoom = "default", .navigation = "gesture", .windowMode = "fullscreen", .foldAngle = 180};

  MockupProfile p;
  p.id = "galaxy-z-flip7";
  p.label = "Galaxy Z Flip7";
  p.platform = MockupPlatform::android;
  p.kind = MockupDeviceKind::foldable;
  p.displays = {{cover, coverSpec}, {inner, innerSpec}};
  p.defaultCondition = base;
  p.coverUntil = 18;
  p.partialFoldAngle = 144;
  p.clamshell = true;
  p.sideButtonLengths = {.lock = 38, .volume = 64};
  p.displayQuarterTurns = 0;
  p.captures = {
      //       condition, display spec, id, source,
      //       gestureBottomPx, cutoutTopPx, navigationBarPx, gestureSidePx, statusBarPx, gestureTopPx[, cutout, cutoutBottomPx]
      android(base.copyWith({.display = cover, .foldAngle = 0, .navigation = "gesture"}), coverSpec, "flip7-cover-gesture", dataset("galaxy-flip/galaxy-z-flip7/cover-gesture", "2026-09-23"), 0, 0, 0, 0, 0, 0, region(cutout, rect(163.04761904761904, 315.42857142857144, 198.0952380952381, 83.80952380952381)), 220),
      android(base.copyWith({.display = inner, .foldAngle = 180, .navigation = "gesture"}), innerSpec, "flip7-inner-gesture", dataset("galaxy-flip/galaxy-z-flip7/main-gesture", "2026-09-23"), 144, 109, 45, 90, 109, 145, region(cutout, rect(168, 0, 24, 36.333333333333336))),
      android(base.copyWith({.display = cover, .foldAngle = 0, .navigation = "3-button"}), coverSpec, "flip7-cover-3-button", dataset("galaxy-flip/galaxy-z-flip7/cover-threeButton-awake", "2026-09-23"), 0, 0, 0, 0, 0, 0, region(cutout, rect(163.04761904761904, 315.42857142857144, 198.0952380952381, 83.80952380952381)), 220),
      android(base.copyWith({.display = inner, .foldAngle = 180, .navigation = "3-button"}), innerSpec, "flip7-inner-3-button", dataset("galaxy-flip/galaxy-z-flip7/main-threeButton", "2026-09-23"), 144, 109, 144, 0, 109, 145, region(cutout, rect(168, 0, 24, 36.333333333333336))),
  };
  return p;
}

// ---- galaxy-z-flip8 --------------------------------------------------------------

MockupProfile galaxyZFlip8() {
  const MockupDisplaySpec coverSpec{
      .width = 399.1578947368421,
      .height = 441.2631578947368,
      .pixelRatio = 2.375,
      .source = dataset("galaxy-flip/galaxy-z-flip8/recapture-2026-09-23/cover-gesture", "2026-09-23"),
      .corners = MockupCorners{.bottomLeft = 40.8421052631579, .bottomRight = 40.8421052631579, .topLeft = 5.052631578947368, .topRight = 5.052631578947368},
      .cameraHoles = {rect(232, 356, 70, 70), rect(311, 356, 70, 70)}};
  const MockupDisplaySpec innerSpec{
      .width = 360,
      .height = 840,
      .pixelRatio = 3,
      .source = dataset("galaxy-flip/galaxy-z-flip8/main-gesture", "2026-09-22"),
      .cornerRadius = 22,
      .cameraHoles = {rect(173, 11, 14, 14)}};
  const MockupCondition base{.display = inner, .rotation = portrait, .osBuild = "Android 17 / One UI 9.0", .sdk = "API 37", .displayZoom = "default", .navigation = "gesture", .windowMode = "fullscreen", .foldAngle = 180};

  MockupProfile p;
  p.id = "galaxy-z-flip8";
  p.label = "Galaxy Z Flip8";
  p.platform = MockupPlatform::android;
  p.kind = MockupDeviceKind::foldable;
  p.displays = {{cover, coverSpec}, {inner, innerSpec}};
  p.defaultCondition = base;
  p.coverUntil = 18;
  p.partialFoldAngle = 144;
  p.clamshell = true;
  p.sideButtonLengths = {.lock = 38, .volume = 64};
  p.displayQuarterTurns = 0;
  p.captures = {
      //       condition, display spec, id, source,
      //       gestureBottomPx, cutoutTopPx, navigationBarPx, gestureSidePx, statusBarPx, gestureTopPx[, cutout, cutoutBottomPx]
      android(base.copyWith({.display = cover, .foldAngle = 0, .navigation = "gesture"}), coverSpec, "flip8-cover-gesture", dataset("galaxy-flip/galaxy-z-flip8/recapture-2026-09-23/cover-gesture", "2026-09-23"), 96, 0, 114, 71, 0, 0, region(cutout, rect(180.21052631578948, 353.2631578947368, 218.94736842105263, 88)), 209),
      android(base.copyWith({.display = inner, .foldAngle = 180, .navigation = "gesture"}), innerSpec, "flip8-inner-gesture", dataset("galaxy-flip/galaxy-z-flip8/main-gesture", "2026-09-22"), 96, 108, 45, 90, 108, 144, region(cutout, rect(169.66666666666666, 0, 20.666666666666668, 36))),
      android(base.copyWith({.display = cover, .foldAngle = 0, .navigation = "3-button"}), coverSpec, "flip8-cover-3-button", dataset("galaxy-flip/galaxy-z-flip8/recapture-2026-09-23/cover-threeButton", "2026-09-23"), 114, 0, 114, 0, 0, 0, region(cutout, rect(180.21052631578948, 353.2631578947368, 218.94736842105263, 88)), 209),
      android(base.copyWith({.display = inner, .foldAngle = 180, .navigation = "3-button"}), innerSpec, "flip8-inner-3-button", dataset("galaxy-flip/galaxy-z-flip8/main-threeButton", "2026-09-22"), 144, 108, 144, 0, 108, 144, region(cutout, rect(169.66666666666666, 0, 20.666666666666668, 36))),
  };
  return p;
}

// ---- pixel-8 ---------------------------------------------------------------------

MockupProfile pixel8() {
  const MockupDisplaySpec mainSpec{
      .width = 411.42857142857144,
      .height = 914.2857142857143,
      .pixelRatio = 2.625,
      .source = emulator("measurements/v1/pixel-8-gesture.json", "2026-11-30"),
      .corners = MockupCorners{.bottomLeft = 38.857142857142854, .bottomRight = 38.857142857142854, .topLeft = 39.61904761904762, .topRight = 39.61904761904762},
      .cameraHoles = {rect(197.71428571428572, 11, 16, 16)}};
  const MockupCondition base{.display = main, .rotation = portrait, .osBuild = "Android 15 (AE3A.240806.043 / 12960925)", .sdk = "API 35", .displayZoom = "default", .navigation = "gesture", .windowMode = "fullscreen"};

  MockupProfile p;
  p.id = "pixel-8";
  p.label = "Pixel 8";
  p.platform = MockupPlatform::android;
  p.kind = MockupDeviceKind::phone;
  p.displays = {{main, mainSpec}};
  p.defaultCondition = base;
  p.coverUntil = 30;
  p.partialFoldAngle = 144;
  p.clamshell = false;
  p.sideButtonLengths = {.lock = 38, .volume = 64};
  p.displayQuarterTurns = 0;
  p.captures = {
      //       condition, display spec, id, source,
      //       gestureBottomPx, cutoutTopPx, navigationBarPx, gestureSidePx, statusBarPx, gestureTopPx[, cutout, cutoutBottomPx]
      android(base, mainSpec, "pixel-8-gesture", emulator("measurements/v1/pixel-8-gesture.json", "2026-11-30"), 84, 132, 63, 78, 132, 164, region(cutout, rect(182.47619047619048, 0, 46.476190476190474, 50.285714285714285))),
      android(base.copyWith({.navigation = "3-button"}), mainSpec, "pixel-8-3-button", emulator("measurements/v1/pixel-8-3-button.json", "2026-11-30"), 126, 132, 126, 0, 132, 164, region(cutout, rect(182.47619047619048, 0, 46.476190476190474, 50.285714285714285))),
  };
  return p;
}

// ---- galaxy-s24 ------------------------------------------------------------------

MockupProfile galaxyS24() {
  const MockupDisplaySpec mainSpec{
      .width = 360,
      .height = 780,
      .pixelRatio = 3,
      .source = dataset("galaxy-s/galaxy-s24/recapture-2026-09-28-rotation/main-gesture", "2026-09-28"),
      .cornerRadius = 36,
      .cameraHoles = {rect(173, 10, 14, 14)}};
  const MockupCondition base{.display = main, .rotation = portrait, .osBuild = "Android 16 / One UI 8.5 (BP4A.251205.006.S921NKSSGDZG1)", .sdk = "API 36", .displayZoom = "default", .navigation = "gesture", .windowMode = "fullscreen"};

  MockupProfile p;
  p.id = "galaxy-s24";
  p.label = "Galaxy S24";
  p.platform = MockupPlatform::android;
  p.kind = MockupDeviceKind::phone;
  p.displays = {{main, mainSpec}};
  p.defaultCondition = base;
  p.coverUntil = 30;
  p.partialFoldAngle = 144;
  p.clamshell = false;
  p.sideButtonLengths = {.lock = 38, .volume = 64};
  p.displayQuarterTurns = 0;
  p.captures = {
      //       condition, display spec, id, source,
      //       gestureBottomPx, cutoutTopPx, navigationBarPx, gestureSidePx, statusBarPx, gestureTopPx[, cutout, cutoutBottomPx]
      android(base, mainSpec, "galaxy-s24-gesture", dataset("galaxy-s/galaxy-s24/recapture-2026-09-28-rotation/main-gesture", "2026-09-28"), 96, 103, 45, 90, 103, 139, region(cutout, rect(170.33333333333334, 0, 19.333333333333332, 34.333333333333336))),
      android(base.copyWith({.navigation = "3-button"}), mainSpec, "galaxy-s24-3-button", dataset("galaxy-s/galaxy-s24/recapture-2026-09-28-rotation/main-threeButton", "2026-09-28"), 144, 103, 144, 0, 103, 139, region(cutout, rect(170.33333333333334, 0, 19.333333333333332, 34.333333333333336))),
  };
  return p;
}

}  // namespace tarvik::mockup_catalogue
