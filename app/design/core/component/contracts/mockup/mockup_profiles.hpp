#pragma once

#include "app/design/core/component/contracts/mockup/mockup_profile.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

using MockupProfileRef = std::shared_ptr<const MockupProfile>;

/// The catalogue of measured devices. Each profile is built on first use and shared by
/// every caller afterwards; nothing in it ever changes.
struct MockupProfiles {
  /// Base of the public dataset of Android window-inset measurements at its pinned
  /// revision (ends in its "measurements" folder). The references are never fetched.
  static constexpr std::string_view kMeasurementDatasetBaseUrl =
      "https://window-insets.example/dataset/r1/measurements";
  /// Base of the public safe-area reference pages of iPhone models.
  static constexpr std::string_view kSafeAreaReferenceBaseUrl = "https://safe-areas.example/devices";

  static const MockupProfileRef& iphone15Pro();
  static const MockupProfileRef& iphone18ProMax();
  static const MockupProfileRef& iphoneDuo();
  static const MockupProfileRef& galaxyZFold7();
  static const MockupProfileRef& galaxyZFlip7();
  static const MockupProfileRef& galaxyZFlip8();
  static const MockupProfileRef& pixel8();
  static const MockupProfileRef& galaxyS24();

  /// The eight profiles in catalogue order.
  static const std::vector<MockupProfileRef>& models();
  /// The profile with exactly this id; an unknown id throws `StateError("No element")`.
  static const MockupProfileRef& byId(std::string_view id);

  /// A portrait Android capture from raw pixel measurements, each divided by the display spec's
  /// pixel ratio: the window is the whole display, the system-bar and cutout insets come
  /// from the bar and cutout heights, and the regions are the cutout (when given) and the
  /// gesture bands (top, bottom, then both sides) that are taller or wider than zero.
  static MockupCapture androidPortrait(MockupCondition condition, const MockupDisplaySpec& spec,
                                       std::string id, MockupSource source,
                                       double gestureBottomPx, double cutoutTopPx,
                                       double navigationBarPx, double gestureSidePx,
                                       double statusBarPx, double gestureTopPx,
                                       std::optional<MockupRegion> cutout = std::nullopt,
                                       double cutoutBottomPx = 0);
};

}  // namespace tarvik
