#pragma once

#include "app/design/core/component/contracts/mockup/mockup_profiles.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace tarvik {

/// A device body fitted into an available box: the body rect, its scale and the screen
/// rect, which lies exactly inside the body.
struct MockupFrameFit {
  MockupRect body{};
  double scale = 0;
  MockupRect screen{};
  bool operator==(const MockupFrameFit&) const = default;
};

/// A profile resolved for one condition: the display spec to draw, the capture measured
/// under exactly that condition (if any) and, for a folding foldable, the nearest capture
/// measured at another fold angle. Getters never invent measurements: what no capture
/// measured stays absent, and the window falls back to the whole rotated display.
struct MockupViewport {
  MockupProfileRef profile{};
  MockupCondition condition{};  ///< after any fold angle was applied
  MockupDisplaySpec displaySpec{};
  std::optional<MockupCapture> capture{};
  /// Built from the nearest capture at another fold angle; never has one itself.
  std::shared_ptr<const MockupViewport> measuredFold{};

  /// The display's size for the condition's rotation.
  double width() const;
  double height() const;
  /// The capture's window, else the whole rotated display.
  MockupRect window() const;
  MockupRect contentRect() const { return window(); }
  MockupDisplay display() const { return condition.display; }
  MockupUnit unit() const;
  /// Measured safe insets; on Android the union of the cutout and system-bar insets when
  /// both were measured. Gesture regions never count.
  std::optional<MockupInsets> safeInsets() const;
  std::optional<MockupRect> safeRect() const;
  /// The capture's measured corners as they are, else the display spec's turned for the rotation.
  MockupCorners corners() const;

  /// The bezel around the display: 4 on a phone, 8 on a clamshell, 12 on a book foldable.
  double bezel() const;
  double bodyWidth() const { return width() + 2 * bezel(); }
  double bodyHeight() const { return height() + 2 * bezel(); }
  /// Half the bezel on a foldable, 0 on a phone.
  double glassSeal() const;
  double scaleForWidth(double width) const { return width / bodyWidth(); }
  /// The body centred and scaled to fit `availableWidth` × `availableHeight`.
  MockupFrameFit fitFrame(double availableWidth, double availableHeight) const;
  /// Quarter turns that bring the device into its fold pose (0..3).
  int foldPoseQuarterTurns() const;
  bool hasHorizontalHinge() const { return foldPoseQuarterTurns() % 2 == 1; }
  /// `rect` inside a box of `boxWidth` × `boxHeight` turned counter-clockwise into the
  /// fold pose, one quarter turn at a time.
  MockupRect rectInFoldPose(MockupRect rect, double boxWidth, double boxHeight) const;
  MockupCorners cornersInFoldPose() const;
  /// The capture's camera regions when it measured any, else the display spec's camera holes
  /// turned into the rotated display.
  std::vector<MockupRect> cameraBounds() const;

  bool operator==(const MockupViewport& other) const;
};

/// A catalogue profile and the condition a caller wants to show it in.
struct MockupProfileSelection {
  MockupProfileRef profile{};
  MockupCondition condition{};
  /// Look for the nearest capture at another fold angle when none matches exactly.
  bool matchNearestFold = false;

  /// Resolves the selection. For a foldable, `foldAngle` (clamped to 0..180) picks the
  /// display and its rotation; a slab phone ignores it. Throws `ArgumentError` ("display")
  /// when the condition names a display the profile lacks.
  MockupViewport resolve(std::optional<double> foldAngle = std::nullopt) const;

  bool operator==(const MockupProfileSelection& other) const;
};

}  // namespace tarvik
