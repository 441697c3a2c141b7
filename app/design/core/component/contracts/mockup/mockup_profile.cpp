#include "app/design/core/component/contracts/mockup/mockup_profile.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik {

namespace {

double maxKeepingNaN(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::nan("");
  return std::max(a, b);
}

}  // namespace

MockupInsets MockupInsets::unionWith(const MockupInsets& other) const {
  return {maxKeepingNaN(top, other.top), maxKeepingNaN(right, other.right),
          maxKeepingNaN(bottom, other.bottom), maxKeepingNaN(left, other.left)};
}

MockupCondition MockupCondition::copyWith(const MockupConditionChanges& changes) const {
  MockupCondition out = *this;
  if (changes.display) out.display = *changes.display;
  if (changes.foldAngle) out.foldAngle = changes.foldAngle;
  if (changes.horizontalToolbar) out.horizontalToolbar = *changes.horizontalToolbar;
  if (changes.innerCamera) out.innerCamera = *changes.innerCamera;
  if (changes.navigation) out.navigation = changes.navigation;
  if (changes.osBuild) out.osBuild = *changes.osBuild;
  if (changes.rotation) out.rotation = *changes.rotation;
  if (changes.sdk) out.sdk = *changes.sdk;
  if (changes.splitView) out.splitView = *changes.splitView;
  if (changes.windowMode) out.windowMode = *changes.windowMode;
  return out;
}

MockupRotation MockupProfile::rotationFor(const MockupCondition& condition,
                                          MockupDisplay display) const {
  if (display == condition.display || displayQuarterTurns == 0) return condition.rotation;
  const auto& cycle = kMockupClockwiseRotations;
  const int position =
      static_cast<int>(std::find(cycle.begin(), cycle.end(), condition.rotation) - cycle.begin());
  const int step = display == MockupDisplay::inner ? displayQuarterTurns : -displayQuarterTurns;
  const int index = ((position + step) % 4 + 4) % 4;
  return cycle[static_cast<std::size_t>(index)];
}

}  // namespace tarvik
