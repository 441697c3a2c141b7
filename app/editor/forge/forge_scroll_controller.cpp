#include "app/editor/forge/forge_scroll_controller.hpp"

#include <algorithm>

namespace tarvik {

ForgeScrollController::ForgeScrollController()
    : vertical_(nullptr, engine::Axis::vertical), horizontal_(nullptr, engine::Axis::horizontal) {
  verticalController_.attach(vertical_);
  horizontalController_.attach(horizontal_);
  verticalListening_ = vertical_.addListener([this] { notifyListeners(); });
  horizontalListening_ = horizontal_.addListener([this] { notifyListeners(); });
}

ForgeScrollController::~ForgeScrollController() {
  verticalListening_ = {};
  horizontalListening_ = {};
  verticalController_.detach(vertical_);
  horizontalController_.detach(horizontal_);
}

void ForgeScrollController::jumpTo(double offset) {
  if (!hasPosition_) return;
  vertical_.jumpTo(std::clamp(offset, 0.0, vertical_.maxScrollExtent()));
}

void ForgeScrollController::jumpHorizontallyTo(double offset) {
  if (!hasPosition_) return;
  horizontal_.jumpTo(std::clamp(offset, 0.0, horizontal_.maxScrollExtent()));
}

void ForgeScrollController::applyDimensions(double viewportHeight, double contentHeight, double lineHeight,
                                            double maxHorizontal, double viewportWidth) {
  double extent = std::max(0.0, contentHeight - viewportHeight);
  if (contentHeight > viewportHeight && viewportHeight - lineHeight > 0) extent += viewportHeight - lineHeight;
  hasPosition_ = true;
  const double top = vertical_.pixels();
  const double left = horizontal_.pixels();
  vertical_.applyViewportDimension(viewportHeight);
  horizontal_.applyViewportDimension(std::max(0.0, viewportWidth));
  // These pull the offsets back into the new extents without notifying; done below.
  vertical_.applyContentDimensions(0, extent);
  horizontal_.applyContentDimensions(0, std::max(0.0, maxHorizontal));
  if (vertical_.pixels() == top && horizontal_.pixels() == left) return;
  notifyListeners();
}

}  // namespace tarvik
