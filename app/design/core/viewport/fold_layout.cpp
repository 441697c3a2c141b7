#include "app/design/core/viewport/fold_layout.hpp"

#include "app/design/core/geometry/geometry_text.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik {

namespace {

bool crossesWindow(const CoreViewportRect& f, const CoreViewportRect& window) {
  const bool vertical = f.top <= window.top && f.bottom() >= window.bottom() &&
                        f.left >= window.left && f.right() <= window.right();
  const bool horizontal = f.left <= window.left && f.right() >= window.right() &&
                          f.top >= window.top && f.bottom() <= window.bottom();
  return vertical || horizontal;
}

bool cuts(const CoreFold& fold) {
  return std::min(fold.bounds.width, fold.bounds.height) > 0 || fold.state == CoreFoldState::halfOpened;
}

void cutSegment(const CoreViewportRect& s, const CoreViewportRect& f, std::vector<CoreViewportRect>& out) {
  if (s.top >= f.top && s.bottom() <= f.bottom() && f.left < s.right() && s.left < f.right()) {
    if (s.left < f.left) out.push_back({s.left, s.top, f.left - s.left, s.height});
    if (s.right() > f.right()) out.push_back({f.right(), s.top, s.right() - f.right(), s.height});
    return;
  }
  if (s.left >= f.left && s.right() <= f.right() && f.top < s.bottom() && s.top < f.bottom()) {
    if (s.top < f.top) out.push_back({s.left, s.top, s.width, f.top - s.top});
    if (s.bottom() > f.bottom()) out.push_back({s.left, f.bottom(), s.width, s.bottom() - f.bottom()});
    return;
  }
  out.push_back(s);
}

template <class T>
std::string listText(const std::vector<T>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i].toString();
  }
  return out + "]";
}

}  // namespace

double CoreViewportRect::distanceTo(double x, double y) const {
  const double dx = std::max({left - x, 0.0, x - right()});
  const double dy = std::max({top - y, 0.0, y - bottom()});
  return std::sqrt(dx * dx + dy * dy);
}

std::string CoreViewportRect::toString() const {
  return "CoreViewportRect(" + geometryNumberText(left) + ", " + geometryNumberText(top) + ", " +
         geometryNumberText(width) + " \u00d7 " + geometryNumberText(height) + ")";
}

std::string CoreFold::toString() const {
  return "CoreFold(" + bounds.toString() + ", " + platform::enumToString(state) + ")";
}

CoreFoldLayout::CoreFoldLayout(std::vector<CoreFold> folds, double height, double width)
    : width_(width), height_(height) {
  const CoreViewportRect window{0, 0, width, height};
  for (auto& fold : folds) {
    if (crossesWindow(fold.bounds, window)) folds_.push_back(std::move(fold));
  }
  segments_ = {window};
  for (const auto& fold : folds_) {
    if (!cuts(fold)) continue;
    std::vector<CoreViewportRect> next;
    for (const auto& segment : segments_) cutSegment(segment, fold.bounds, next);
    segments_ = std::move(next);
  }
}

std::optional<std::size_t> CoreFoldLayout::segmentIndexAt(double x, double y) const {
  std::optional<std::size_t> best;
  double bestDistance = 0;
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const double d = segments_[i].distanceTo(x, y);
    if (!best || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

std::optional<std::size_t> CoreFoldLayout::segmentIndexAligned(CoreTextDirection direction,
                                                               const CoreViewportRect& rect,
                                                               double alignX, double alignY) const {
  if (segments_.empty()) return std::nullopt;
  const double x = rect.left + (alignX + 1) / 2 * rect.width;
  const double y = rect.top + (alignY + 1) / 2 * rect.height;
  constexpr double kTie = 0.000001;
  std::size_t best = 0;
  double bestDistance = segments_[0].distanceTo(x, y);
  for (std::size_t i = 1; i < segments_.size(); ++i) {
    const double e = segments_[i].distanceTo(x, y);
    bool take = false;
    if (e < bestDistance - kTie) {
      take = true;
    } else if (std::fabs(e - bestDistance) <= kTie) {
      const auto& candidate = segments_[i];
      const auto& current = segments_[best];
      if (candidate.top < current.top) {
        take = true;
      } else if (candidate.top == current.top) {
        take = direction == CoreTextDirection::ltr ? candidate.left < current.left
                                                   : candidate.left > current.left;
      }
    }
    if (take) {
      best = i;
      bestDistance = e;
    }
  }
  return best;
}

std::string CoreFoldLayout::toString() const {
  return "CoreFoldLayout(" + geometryNumberText(width_) + " \u00d7 " + geometryNumberText(height_) +
         ", folds: " + listText(folds_) + ", segments: " + listText(segments_) + ")";
}

std::ostream& operator<<(std::ostream& out, const CoreViewportRect& rect) { return out << rect.toString(); }
std::ostream& operator<<(std::ostream& out, const CoreFold& fold) { return out << fold.toString(); }
std::ostream& operator<<(std::ostream& out, const CoreFoldLayout& layout) {
  return out << layout.toString();
}

}  // namespace tarvik
