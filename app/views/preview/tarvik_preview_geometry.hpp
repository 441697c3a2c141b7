#pragma once

#include "app/design/core/component/contracts/mockup/mockup_profile.hpp"

#include <algorithm>
#include <utility>

namespace tarvik::views::preview_detail {

/// Clockwise quarter turns of `rotation`: portrait 0, landscapeLeft 1, upside down 2,
/// landscapeRight 3.
inline int clockwiseTurns(MockupRotation rotation) {
  const auto* it = std::find(kMockupClockwiseRotations.begin(), kMockupClockwiseRotations.end(), rotation);
  return static_cast<int>(it - kMockupClockwiseRotations.begin());
}

/// `r` turned clockwise `turns` quarter turns inside a `width` × `height` box; each turn
/// maps (left, top, right, bottom) to (height − bottom, left, height − top, right) and
/// swaps the box's sides.
inline MockupRect turnClockwise(MockupRect r, double width, double height, int turns) {
  for (int i = 0; i < ((turns % 4) + 4) % 4; ++i) {
    r = MockupRect::ltwh(height - r.bottom(), r.left, r.height, r.width);
    std::swap(width, height);
  }
  return r;
}

}  // namespace tarvik::views::preview_detail
