#include "app/design/core/layout/core_navigation_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik {

namespace {

constexpr double kCompactDistance = 12;

int signOf(double value) { return (value > 0) - (value < 0); }

}  // namespace

bool CoreNavigationScrollCompaction::update(double delta, double maxExtent, double minExtent,
                                            double position) {
  if (position <= minExtent) {
    accumulated_ = 0;
    compact_ = false;
    return false;
  }
  if (position > maxExtent) {
    accumulated_ = 0;
    return compact_;
  }
  const double before = position - delta;
  if (before > maxExtent || before < minExtent) {
    accumulated_ = 0;
    return compact_;
  }
  if (delta == 0) return compact_;
  accumulated_ = signOf(accumulated_) == signOf(delta) ? accumulated_ + delta : delta;
  if (accumulated_ >= kCompactDistance) {
    compact_ = true;
  } else if (accumulated_ <= -kCompactDistance) {
    compact_ = false;
  }
  return compact_;
}

void CoreNavigationScrollCompaction::reset() {
  accumulated_ = 0;
  compact_ = false;
}

bool marksAt(CoreNavigationSelectionMark mark, CoreNavigationLabelPosition position) {
  return mark == CoreNavigationSelectionMark::dot &&
         position != CoreNavigationLabelPosition::start &&
         position != CoreNavigationLabelPosition::end;
}

CoreTooltipPosition tooltipPosition(CoreNavigationBarMode mode) {
  return mode == CoreNavigationBarMode::bar ? CoreTooltipPosition::top : CoreTooltipPosition::right;
}

double CoreScrollbarThumbGeometry::activeThickness() const {
  return std::clamp(hoverThickness, 0.0, std::max(thickness + 2 * inset, 0.0));
}

double CoreScrollbarThumbGeometry::activeInset() const {
  return (thickness + 2 * inset - activeThickness()) / 2;
}

int scrollbarPercentOfAxis(double offset, double extent) {
  if (!std::isfinite(extent) || extent <= 0 || !std::isfinite(offset)) return 0;
  return static_cast<int>(std::round(std::clamp(offset / extent, 0.0, 1.0) * 100));
}

}  // namespace tarvik
