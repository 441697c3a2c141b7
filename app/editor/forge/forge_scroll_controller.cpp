#include "app/editor/forge/forge_scroll_controller.hpp"

#include <algorithm>

namespace tarvik {

ForgeScrollController::ForgeScrollController() : vertical_(nullptr, engine::Axis::vertical) {
  verticalController_.attach(vertical_);
  verticalListening_ = vertical_.addListener([this] { notifyListeners(); });
}

ForgeScrollController::~ForgeScrollController() {
  verticalListening_ = {};
  verticalController_.detach(vertical_);
}

void ForgeScrollController::jumpTo(double offset) {
  if (!hasPosition_) return;
  vertical_.jumpTo(std::clamp(offset, 0.0, vertical_.maxScrollExtent()));
}

void ForgeScrollController::jumpHorizontallyTo(double offset) {
  if (!hasPosition_) return;
  offset = std::clamp(offset, 0.0, maxHorizontalExtent_);
  if (offset == horizontalOffset_) return;
  horizontalOffset_ = offset;
  notifyListeners();
}

void ForgeScrollController::applyDimensions(double viewportHeight, double contentHeight, double lineHeight,
                                            double maxHorizontal) {
  double extent = std::max(0.0, contentHeight - viewportHeight);
  if (contentHeight > viewportHeight && viewportHeight - lineHeight > 0) extent += viewportHeight - lineHeight;
  hasPosition_ = true;
  const double before = vertical_.pixels();
  vertical_.applyViewportDimension(viewportHeight);
  // Pulls the offset back into the new extent without notifying; done below.
  vertical_.applyContentDimensions(0, extent);
  maxHorizontalExtent_ = std::max(0.0, maxHorizontal);
  const double h = std::clamp(horizontalOffset_, 0.0, maxHorizontalExtent_);
  if (vertical_.pixels() == before && h == horizontalOffset_) return;
  horizontalOffset_ = h;
  notifyListeners();
}

}  // namespace tarvik
