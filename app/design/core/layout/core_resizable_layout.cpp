#include "app/design/core/layout/core_resizable_layout.hpp"

#include "platform/base/errors.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

namespace tarvik {

namespace {

double sum(const std::vector<double>& values) {
  return std::accumulate(values.begin(), values.end(), 0.0);
}

double clampShare(double value) {
  if (std::isnan(value)) return 1.0;
  return std::clamp(value, 0.0, 1.0);
}

}  // namespace

CoreResizableLayout::CoreResizableLayout(std::vector<double> sizes, std::vector<double> floors,
                                         std::vector<double> ceilings)
    : sizes_(std::move(sizes)), floors_(std::move(floors)), ceilings_(std::move(ceilings)) {
  if (sizes_.size() != floors_.size() || sizes_.size() != ceilings_.size()) {
    throw platform::ArgumentError("sizes", "needs one floor and one ceiling per pane");
  }
}

CoreResizableLayout CoreResizableLayout::resolveDeclarations(
    const std::vector<Declaration>& panes) {
  const std::size_t n = panes.size();
  if (n == 0) return {};

  std::vector<double> floors(n);
  std::vector<double> ceilings(n);
  for (std::size_t i = 0; i < n; ++i) {
    floors[i] = std::isfinite(panes[i].minSize) ? std::clamp(panes[i].minSize, 0.0, 1.0) : 0.0;
    ceilings[i] = std::max(floors[i], clampShare(panes[i].maxSize));
  }
  if (const double total = sum(floors); total > 1) {
    for (double& f : floors) f /= total;
  }
  if (const double total = sum(ceilings); total <= 0) {
    std::fill(ceilings.begin(), ceilings.end(), 1.0);
  } else if (total < 1) {
    for (double& c : ceilings) c /= total;
  }

  std::vector<double> seeds(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double initial = panes[i].initialSize;
    seeds[i] = std::isfinite(initial) && initial > 0 ? initial : 0.0;
  }
  if (const double total = sum(seeds); total > 0) {
    for (double& s : seeds) s /= total;
  } else {
    std::fill(seeds.begin(), seeds.end(), 1.0 / static_cast<double>(n));
  }

  // One fitting pass: clamp, then spread the gap over the room each pane has.
  std::vector<double> sizes(n);
  for (std::size_t i = 0; i < n; ++i)
    sizes[i] = std::min(std::max(floors[i], seeds[i]), ceilings[i]);
  const double gap = 1 - sum(sizes);
  if (gap != 0) {
    std::vector<double> room(n);
    for (std::size_t i = 0; i < n; ++i) {
      room[i] = gap > 0 ? ceilings[i] - sizes[i] : sizes[i] - floors[i];
    }
    if (const double totalRoom = sum(room); totalRoom > 0) {
      for (std::size_t i = 0; i < n; ++i) {
        const double fitted = sizes[i] + room[i] * gap / totalRoom;
        sizes[i] = std::min(std::max(floors[i], fitted), ceilings[i]);
      }
    }
  }
  return {std::move(sizes), std::move(floors), std::move(ceilings)};
}

CoreResizableDividerRange CoreResizableLayout::dividerRange(std::size_t i) const {
  if (i + 1 >= sizes_.size()) {
    throw platform::ArgumentError("i", "is not a divider of this layout", std::to_string(i));
  }
  const double a = sizes_[i];
  const double pair = a + sizes_[i + 1];
  const double min = std::max(floors_[i], pair - ceilings_[i + 1]);
  double max = std::min(ceilings_[i], pair - floors_[i + 1]);
  if (max < min) max = min;
  return {.min = min, .max = max, .size = a};
}

std::optional<CoreResizableLayout> CoreResizableLayout::moveDivider(std::size_t i,
                                                                    double delta) const {
  if (!std::isfinite(delta)) return std::nullopt;
  const CoreResizableDividerRange range = dividerRange(i);
  const double target = std::min(std::max(range.size + delta, range.min), range.max);
  if (target == range.size) return std::nullopt;
  std::vector<double> sizes = sizes_;
  const double pair = sizes[i] + sizes[i + 1];
  sizes[i] = target;
  sizes[i + 1] = pair - target;
  return CoreResizableLayout(std::move(sizes), floors_, ceilings_);
}

}  // namespace tarvik
