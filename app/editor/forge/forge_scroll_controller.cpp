#include "app/editor/forge/forge_scroll_controller.hpp"

#include <algorithm>

namespace tarvik {

void ForgeScrollController::jumpTo(double offset) {
  if (!hasPosition_) return;
  offset = std::clamp(offset, 0.0, maxExtent_);
  if (offset == offset_) return;
  offset_ = offset;
  notifyListeners();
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
  viewportHeight_ = viewportHeight;
  maxExtent_ = extent;
  maxHorizontalExtent_ = std::max(0.0, maxHorizontal);
  const double o = std::clamp(offset_, 0.0, maxExtent_);
  const double h = std::clamp(horizontalOffset_, 0.0, maxHorizontalExtent_);
  if (o == offset_ && h == horizontalOffset_) return;
  offset_ = o;
  horizontalOffset_ = h;
  notifyListeners();
}

}  // namespace tarvik
