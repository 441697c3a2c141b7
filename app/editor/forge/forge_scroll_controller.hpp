#pragma once

#include "engine/foundation/change_notifier.hpp"

namespace tarvik {

/// The code control's scroll position. Animated scroll requests jump at once. The
/// extent reaches one viewport minus one line past the content whenever the content is
/// taller than the viewport, so the last line can be scrolled up to the top.
class ForgeScrollController final : public engine::ChangeNotifier {
 public:
  /// Whether a layout has given the position its extents.
  bool hasPosition() const { return hasPosition_; }
  double offset() const { return offset_; }
  double horizontalOffset() const { return horizontalOffset_; }
  double maxExtent() const { return maxExtent_; }
  double maxHorizontalExtent() const { return maxHorizontalExtent_; }
  double viewportHeight() const { return viewportHeight_; }

  /// Jumps to the offset clamped into 0 .. maximum extent; nothing without a position.
  void jumpTo(double offset);
  /// Scrolls at once (no animation) and reports completion by returning.
  void animateTo(double offset) { jumpTo(offset); }
  void jumpHorizontallyTo(double offset);

  /// Set by the layout.
  void applyDimensions(double viewportHeight, double contentHeight, double lineHeight, double maxHorizontal);

 private:
  bool hasPosition_ = false;
  double offset_ = 0;
  double horizontalOffset_ = 0;
  double maxExtent_ = 0;
  double maxHorizontalExtent_ = 0;
  double viewportHeight_ = 0;
};

}  // namespace tarvik
