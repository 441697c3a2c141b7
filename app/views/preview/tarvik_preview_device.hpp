#pragma once

#include "app/design/core/component/contracts/mockup/mockup_viewport.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tarvik::views {

/// The frame drawn around a previewed page; `plain` shows the page frameless over the
/// whole area.
enum class TarvikPreviewFrameKind { phone, tablet, desktop, plain, foldable };

/// The device of a live preview: a plain preset size or a measured profile of the mockup
/// catalogue, possibly turned or folded. A value, passed between the preview views; the
/// current device lives with the preview's owner.
struct TarvikPreviewDevice {
  /// A preset id ("phone", "tablet", "desktop") or a profile id; a preset turned a quarter
  /// turn carries the suffix "-rotated".
  std::string id{};
  std::string label{};
  /// Logical size of the page.
  double width = 0;
  double height = 0;
  TarvikPreviewFrameKind kind = TarvikPreviewFrameKind::phone;
  /// The mockup profile of a measured device; none for the plain presets.
  std::optional<std::string> profileId{};
  /// The condition the user configured; none means the profile's default.
  std::optional<MockupCondition> condition{};
  bool showSafeArea = false;

  /// The three plain presets followed by `catalog()`. Built once.
  static const std::vector<TarvikPreviewDevice>& presets();
  /// One device per catalogue profile, in catalogue order. Built once.
  static const std::vector<TarvikPreviewDevice>& catalog();
  /// The "phone" preset; also the device of views that find no viewport scope above them.
  static const TarvikPreviewDevice& phone();
  /// A device for `profile` in its default condition, sized by its default window.
  static TarvikPreviewDevice fromProfile(const MockupProfileRef& profile);

  /// `id` with one trailing "-rotated" removed: the identity menus compare devices by.
  std::string presetId() const;
  /// A copy with `showSafeArea` set (an equal copy when it already has that value).
  TarvikPreviewDevice withSafeArea(bool on) const;
  /// The profile in `condition` (or its default), with the nearest-capture fallback on;
  /// none for a plain preset.
  std::optional<MockupProfileSelection> profileSelection() const;
  /// The condition's fold angle; 180 without a profile or without a fold angle.
  double foldAngle() const;
  /// The condition shows a foldable's cover display.
  bool isCover() const;
  /// The next step of the fold action: 180 from the cover, 0 when partly folded, the
  /// profile's partly-folded angle when fully open; `foldAngle()` without a profile.
  double nextFoldAngle() const;
  /// Turned a quarter: a profile switches its rotation between portrait and landscapeLeft
  /// (any other rotation goes to portrait), a preset swaps width and height. The id gains
  /// "-rotated" when it had none and loses it when it had it.
  TarvikPreviewDevice rotated() const;
  /// A foldable moved to `nextFoldAngle()`; anything else unchanged.
  TarvikPreviewDevice toggledFold() const;

  bool operator==(const TarvikPreviewDevice&) const = default;
};

/// Resolves `selection` at `foldAngle`. When the display shown at that angle differs from
/// the selection's own display and no capture matches exactly, the capture with the same
/// display and other fields whose fold angle is nearest (a different rotation costs 181°
/// more) supplies the OS build and SDK, so the viewport carries measurements.
MockupViewport resolvePreviewFold(const MockupProfileSelection& selection, double foldAngle);

}  // namespace tarvik::views
