#pragma once

#include "platform/base/enum_names.hpp"

#include <array>
#include <chrono>
#include <string_view>

namespace tarvik {

/// How bent a fold is. The fold model yields only `flat` and `halfOpened`; `unknown`
/// comes from the platform's display features.
enum class CoreFoldState { flat, halfOpened, unknown };

/// Which screen of a book-style foldable is active.
enum class CoreMockupFoldScreen { inner, cover };

/// Marks a device whose mock-up is staged with the display camera: the stage turns
/// towards the viewer while the device opens, glass darkens when seen edge-on and fold
/// animations take longer for longer travels. All instances are equal.
struct CoreFoldDisplayCamera {
  /// Smooth step from `coverUntil` − 37 to `coverUntil` + 21 at the unclamped angle: how far
  /// the inner screen has come into view.
  double innerViewWeight(double angle, double coverUntil) const;
  /// Turn of the stage in radians: 0.6 of the angle while the cover is in front, blending
  /// to −bend / 2 as the inner screen comes into view.
  double yaw(double angle, double bend, double coverUntil) const;
  /// (1 − |cos theta|)^5: 0 for a panel seen face-on, 1 seen edge-on.
  double glassShade(double theta) const;
  /// The fold animation's duration for a signed travel in degrees: 260 ms for none,
  /// 980 ms for a full 180° travel or more.
  std::chrono::milliseconds durationFor(double travel) const;

  bool operator==(const CoreFoldDisplayCamera&) const = default;
};

/// Static rules of a foldable mock-up. Angles are degrees, 0 closed and 180 open and flat;
/// every rule clamps its angle to 0..180 unless it says otherwise.
struct CoreMockupFold {
  /// `coverUntil` for a foldable frame without a measured profile.
  static constexpr double kDefaultCoverUntil = 30;

  /// The angle limited to 0..180; NaN stays NaN.
  static double clampAngle(double angle);
  static bool innerIsFlat(double angle);
  /// `flat` from 150 degrees, `halfOpened` below (and for NaN).
  static CoreFoldState foldState(double angle);
  /// `inner` above `coverUntil` (or when either is NaN), `cover` at or below it.
  static CoreMockupFoldScreen activeScreen(double angle, double coverUntil);
  /// 0 while the inner screen is dark, rising to 1 between `coverUntil` and 30 degrees later.
  static double innerScreenLight(double angle, double coverUntil);
  /// 1 below a third of `coverUntil`, fading to 0 at `coverUntil`.
  static double coverScreenLight(double angle, double coverUntil);
  /// Blur sigma of the folding motion: 1.5 at 0 and 180, 7.0 at 90.
  static double motionBlurSigma(double angle);
  static double smoothStep(double edge0, double edge1, double x);
};

}  // namespace tarvik

namespace tarvik::platform {
template <>
struct EnumNames<CoreFoldState> {
  static constexpr std::string_view type = "CoreFoldState";
  static constexpr std::array<std::string_view, 3> values{"flat", "halfOpened", "unknown"};
};
template <>
struct EnumNames<CoreMockupFoldScreen> {
  static constexpr std::string_view type = "CoreMockupFoldScreen";
  static constexpr std::array<std::string_view, 2> values{"inner", "cover"};
};
}  // namespace tarvik::platform

template <>
struct std::hash<tarvik::CoreFoldDisplayCamera> {
  std::size_t operator()(const tarvik::CoreFoldDisplayCamera&) const { return 0x5eed; }
};
