#pragma once

#include "engine/foundation/change_notifier.hpp"
#include "engine/scrolling/scroll_position.hpp"

namespace tarvik {

/// The code control's scroll position. Animated scroll requests jump at once. The
/// extent reaches one viewport minus one line past the content whenever the content is
/// taller than the viewport, so the last line can be scrolled up to the top.
///
/// Each offset lives in an engine scroll position, reachable through
/// `verticalController()` and `horizontalController()`, so that scroll bars can show and
/// drag them; every change of either offset notifies this controller's listeners.
class ForgeScrollController final : public engine::ChangeNotifier {
 public:
  ForgeScrollController();
  ~ForgeScrollController() override;

  /// Whether a layout has given the position its extents.
  bool hasPosition() const { return hasPosition_; }
  double offset() const { return vertical_.pixels(); }
  double horizontalOffset() const { return horizontal_.pixels(); }
  double maxExtent() const { return vertical_.maxScrollExtent(); }
  double maxHorizontalExtent() const { return horizontal_.maxScrollExtent(); }
  double viewportHeight() const { return vertical_.viewportDimension(); }

  /// Jumps to the offset clamped into 0 .. maximum extent; nothing without a position.
  void jumpTo(double offset);
  /// Scrolls at once (no animation) and reports completion by returning.
  void animateTo(double offset) { jumpTo(offset); }
  void jumpHorizontallyTo(double offset);

  /// Set by the layout: the viewport's height and the text area's width, the content's
  /// height and the line height, and how far the longest line reaches past the width.
  void applyDimensions(double viewportHeight, double contentHeight, double lineHeight, double maxHorizontal,
                       double viewportWidth = 0);

  /// The vertical position, for scroll bars and scroll notifications. Moves made through
  /// it (a dragged thumb) are moves of this controller.
  engine::ScrollPosition& verticalPosition() { return vertical_; }
  engine::ScrollController& verticalController() { return verticalController_; }
  engine::ScrollPosition& horizontalPosition() { return horizontal_; }
  engine::ScrollController& horizontalController() { return horizontalController_; }

 private:
  bool hasPosition_ = false;
  engine::ScrollPosition vertical_;
  engine::ScrollController verticalController_;
  engine::Subscription verticalListening_;
  engine::ScrollPosition horizontal_;
  engine::ScrollController horizontalController_;
  engine::Subscription horizontalListening_;
};

}  // namespace tarvik
