#include "engine/scrolling/render_viewport.hpp"

#include "platform/base/errors.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik::engine {

RenderViewportBase::~RenderViewportBase() = default;

void RenderViewportBase::setPosition(ScrollPosition* position) {
  if (position == position_) return;
  position_ = position;
  listening_ = position_ ? position_->addListener([this] { markNeedsLayout(); }) : Subscription();
  markNeedsLayout();
}

void RenderViewportBase::setAxis(Axis axis) {
  if (axis == axis_) return;
  axis_ = axis;
  markNeedsLayout();
}

void RenderViewportBase::setClip(Clip clip) {
  if (clip == clip_) return;
  clip_ = clip;
  markNeedsPaint();
}

void RenderViewportBase::paintClipped(PaintingContext& context, Offset offset,
                                      const std::function<void(PaintingContext&, Offset)>& painter) {
  if (clip_ == Clip::none) {
    painter(context, offset);
    return;
  }
  clipLayer_ = context.pushClipRect(needsCompositing(), offset, Rect::fromLTWH(0, 0, size().width, size().height),
                                    painter, clip_, clipLayer_);
}

double RenderViewportBase::offsetToReveal(const RenderObject& target, const Rect& rect, double alignment) const {
  const Matrix4 toViewport = target.getTransformTo(this);
  const Rect inViewport = toViewport.transformRect(rect);
  const double pixels = position_ ? position_->pixels() : 0;
  const double leading = axis_ == Axis::vertical ? inViewport.top : inViewport.left;
  const double extent = axis_ == Axis::vertical ? inViewport.height() : inViewport.width();
  // Leading edge in content coordinates, then placed at `alignment` of the free space.
  const double contentLeading = leading + pixels;
  return contentLeading - (mainExtent() - extent) * alignment;
}

// --- single child ---

void RenderSingleChildViewport::visitChildren(const std::function<void(RenderObject&)>& visitor) const {
  if (child_) visitor(*child_);
}

void RenderSingleChildViewport::insertChild(std::unique_ptr<RenderObject> child, RenderObject*) {
  if (child_) dropChild(*child_);
  child_.reset(static_cast<RenderBox*>(child.release()));
  setupParentData(*child_);
  adoptChild(*child_);
  markNeedsLayout();
}

std::unique_ptr<RenderObject> RenderSingleChildViewport::removeChild(RenderObject& child) {
  if (child_.get() != &child) return nullptr;
  dropChild(*child_);
  markNeedsLayout();
  return std::move(child_);
}

BoxConstraints RenderSingleChildViewport::childConstraints(const BoxConstraints& c, Size own) const {
  const bool loose = crossUnbounded(c);
  if (axis_ == Axis::vertical) {
    return loose ? BoxConstraints{.minWidth = c.minWidth} : BoxConstraints{.minWidth = own.width, .maxWidth = own.width};
  }
  return loose ? BoxConstraints{.minHeight = c.minHeight}
               : BoxConstraints{.minHeight = own.height, .maxHeight = own.height};
}

Size RenderSingleChildViewport::fitCross(const BoxConstraints& c, Size own, Size child) const {
  if (!crossUnbounded(c)) return own;
  if (axis_ == Axis::vertical) return {c.constrainWidth(child.width), own.height};
  return {own.width, c.constrainHeight(child.height)};
}

Size RenderSingleChildViewport::computeDryLayout(const BoxConstraints& c) {
  const Size own = c.biggest();
  if (!crossUnbounded(c)) return own;
  const Size child = child_ ? dryLayoutChild(*child_, childConstraints(c, own)) : Size{};
  return fitCross(c, own, child);
}

void RenderSingleChildViewport::performLayout() {
  const BoxConstraints& k = constraints();
  Size own = k.biggest();
  double content = 0;
  if (child_) {
    child_->layout(childConstraints(k, own), true);
    own = fitCross(k, own, child_->size());
    content = axis_ == Axis::vertical ? child_->size().height : child_->size().width;
  } else {
    own = fitCross(k, own, Size{});
  }
  setSize(own);
  if (position_) {
    position_->applyViewportDimension(mainExtent());
    position_->applyContentDimensions(0, std::max(0.0, content - mainExtent()));
  }
  if (child_) child_->boxParentData().offset = mainOffset(-(position_ ? position_->pixels() : 0));
}

void RenderSingleChildViewport::paint(PaintingContext& context, Offset offset) {
  if (!child_) return;
  paintClipped(context, offset, [this](PaintingContext& c, Offset o) { c.paintChild(*child_, o + child_->boxParentData().offset); });
}

void RenderSingleChildViewport::applyPaintTransform(const RenderObject& child, Matrix4& transform) const {
  RenderBox::applyPaintTransform(child, transform);
}

bool RenderSingleChildViewport::hitTestChildren(BoxHitTestResult& result, Offset position) {
  if (!child_) return false;
  return result.addWithPaintOffset(child_->boxParentData().offset, position,
                                   [this](BoxHitTestResult& r, Offset p) { return child_->hitTest(r, p); });
}

// --- lazy list ---

bool RenderLazyList::setItemsVersion(std::optional<std::uint64_t> version) {
  const bool same = version && version == itemsVersion_;
  itemsVersion_ = version;
  return same;
}

void RenderLazyList::setItemCount(int count, bool rowsKept) {
  count = std::max(0, count);
  if (count == itemCount_) return;
  if (rowsKept && prefixValid_ && !itemExtent_) {
    // Rows were added or taken at the end only: the starts of the others stay.
    const std::size_t kept = std::size_t(std::min(count, itemCount_)) + 1;
    prefix_.resize(kept);
    const double average = averageMeasured();
    for (int i = itemCount_; i < count; ++i) prefix_.push_back(prefix_.back() + estimatedExtent(i, average));
  } else {
    prefixValid_ = false;
  }
  itemCount_ = count;
  markNeedsLayout();
}

void RenderLazyList::setItemExtent(std::optional<double> extent) {
  if (extent == itemExtent_) return;
  itemExtent_ = extent;
  prefixValid_ = false;
  markNeedsLayout();
}

void RenderLazyList::setItemExtentBuilder(std::function<double(int)> builder, bool rowsKept) {
  // Measured rows stay measured: nothing to lay out again for them.
  if (!builder && !extentBuilder_) return;
  const bool same = rowsKept && builder && extentBuilder_;
  extentBuilder_ = std::move(builder);
  if (same) return;
  prefixValid_ = false;
  markNeedsLayout();
}

void RenderLazyList::setCacheExtent(double extent) {
  if (extent == cacheExtent_) return;
  cacheExtent_ = extent;
  markNeedsLayout();
}

void RenderLazyList::invalidateExtents() {
  measured_.clear();
  prefixValid_ = false;
  markNeedsLayout();
}

void RenderLazyList::insertIndexed(int index, std::unique_ptr<RenderBox> child) {
  if (auto it = children_.find(index); it != children_.end()) {
    indexOf_.erase(it->second.get());
    dropChild(*it->second);
  }
  setupParentData(*child);
  adoptChild(*child);
  indexOf_[child.get()] = index;
  children_[index] = std::move(child);
  markNeedsLayout();
}

std::unique_ptr<RenderBox> RenderLazyList::removeIndexed(int index) {
  auto it = children_.find(index);
  if (it == children_.end()) return nullptr;
  std::unique_ptr<RenderBox> out = std::move(it->second);
  children_.erase(it);
  indexOf_.erase(out.get());
  dropChild(*out);
  markNeedsLayout();
  return out;
}

void RenderLazyList::reindex(const std::vector<std::pair<RenderBox*, int>>& moves) {
  if (moves.empty()) return;
  std::vector<std::pair<std::unique_ptr<RenderBox>, int>> taken;
  taken.reserve(moves.size());
  for (const auto& [box, index] : moves) {
    if (auto p = parked_.find(box); p != parked_.end()) {
      taken.emplace_back(std::move(p->second), index);
      parked_.erase(p);
      continue;
    }
    auto at = indexOf_.find(box);
    if (at == indexOf_.end()) continue;
    auto it = children_.find(at->second);
    taken.emplace_back(std::move(it->second), index);
    children_.erase(it);
  }
  for (auto& [box, index] : taken) {
    if (children_.contains(index)) throw platform::StateError("INDEX_TAKEN", "reindex() onto a row that stays");
    indexOf_[box.get()] = index;
    children_[index] = std::move(box);
  }
  markNeedsLayout();
}

void RenderLazyList::park(RenderBox& child) {
  auto at = indexOf_.find(&child);
  if (at == indexOf_.end()) return;
  auto it = children_.find(at->second);
  parked_.emplace(&child, std::move(it->second));
  children_.erase(it);
  indexOf_.erase(at);
  markNeedsLayout();
}

void RenderLazyList::insertParked(std::unique_ptr<RenderBox> child) {
  setupParentData(*child);
  adoptChild(*child);
  const RenderBox* at = child.get();
  parked_.emplace(at, std::move(child));
}

std::unique_ptr<RenderObject> RenderLazyList::removeChild(RenderObject& child) {
  if (auto p = parked_.find(static_cast<const RenderBox*>(&child)); p != parked_.end()) {
    std::unique_ptr<RenderBox> out = std::move(p->second);
    parked_.erase(p);
    dropChild(*out);
    return out;
  }
  auto it = indexOf_.find(static_cast<const RenderBox*>(&child));
  if (it == indexOf_.end()) return nullptr;
  return removeIndexed(it->second);
}

void RenderLazyList::visitChildren(const std::function<void(RenderObject&)>& visitor) const {
  for (auto& [i, c] : children_) visitor(*c);
  for (auto& [box, c] : parked_) visitor(*c);
}

void RenderLazyList::visitChildrenForSemantics(const std::function<void(RenderObject&)>& visitor) const {
  for (auto& [i, c] : children_) visitor(*c);
}

double RenderLazyList::averageMeasured() const {
  if (extentBuilder_ || measured_.empty()) return 48;
  double known = 0;
  for (auto& [i, e] : measured_) known += e;
  return known / double(measured_.size());
}

double RenderLazyList::estimatedExtent(int index, double average) const {
  if (extentBuilder_) return std::max(0.0, extentBuilder_(index));
  auto m = measured_.find(index);
  return std::max(0.0, m != measured_.end() ? m->second : average);
}

void RenderLazyList::buildPrefix() {
  if (prefixValid_) return;
  prefix_.assign(std::size_t(itemCount_) + 1, 0);
  if (itemExtent_) {
    prefixValid_ = true;
    return;
  }
  if (extentBuilder_) {
    for (int i = 0; i < itemCount_; ++i) prefix_[std::size_t(i) + 1] = prefix_[std::size_t(i)] + estimatedExtent(i, 0);
  } else {
    // The measured rows are met in order: one walk of them, not a look-up per row.
    const double average = std::max(0.0, averageMeasured());
    auto m = measured_.begin();
    for (int i = 0; i < itemCount_; ++i) {
      while (m != measured_.end() && m->first < i) ++m;
      const double extent = m != measured_.end() && m->first == i ? std::max(0.0, m->second) : average;
      prefix_[std::size_t(i) + 1] = prefix_[std::size_t(i)] + extent;
    }
  }
  prefixValid_ = true;
}

double RenderLazyList::offsetOf(int index) {
  if (itemExtent_) return *itemExtent_ * index;
  buildPrefix();
  return prefix_[std::size_t(std::clamp(index, 0, itemCount_))];
}

double RenderLazyList::extentOf(int index) { return offsetOf(index + 1) - offsetOf(index); }

double RenderLazyList::totalExtent() { return offsetOf(itemCount_); }

int RenderLazyList::indexAt(double offset) {
  if (itemCount_ == 0) return 0;
  if (itemExtent_) {
    if (*itemExtent_ <= 0) return 0;
    return std::clamp(int(std::floor(offset / *itemExtent_)), 0, itemCount_ - 1);
  }
  buildPrefix();
  auto it = std::upper_bound(prefix_.begin(), prefix_.end(), offset);
  return std::clamp(int(it - prefix_.begin()) - 1, 0, itemCount_ - 1);
}

void RenderLazyList::performLayout() {
  const double viewport = mainExtent();
  if (position_) position_->applyViewportDimension(viewport);
  auto applyExtents = [&] {
    if (position_) position_->applyContentDimensions(0, std::max(0.0, totalExtent() - viewport));
  };
  // Rows are chosen with the extents known so far; the position learns the extents (and
  // is kept in range) once the rows built now are measured.
  const double pixels =
      std::clamp(position_ ? position_->pixels() : 0.0, 0.0, std::max(0.0, totalExtent() - viewport) + viewport);
  int first = 0, last = -1;
  if (itemCount_ > 0) {
    const double start = std::max(0.0, pixels - cacheExtent_);
    first = indexAt(start);
    // Rows of no extent right at the start are in range too: an empty row measured at the
    // top would otherwise never be built again, whatever it holds later.
    while (first > 0 && offsetOf(first - 1) >= start) --first;
    last = indexAt(pixels + viewport + cacheExtent_);
    if (offsetOf(last) >= pixels + viewport + cacheExtent_ && last > first) --last;
  }
  if (manager_) invokeLayoutCallback([&] { manager_->ensureChildren(first, last); });
  const BoxConstraints fixedCross = axis_ == Axis::vertical
                                        ? BoxConstraints{.minWidth = crossExtent(), .maxWidth = crossExtent()}
                                        : BoxConstraints{.minHeight = crossExtent(), .maxHeight = crossExtent()};
  bool remeasured = false;
  for (auto& [i, child] : children_) {
    BoxConstraints c = fixedCross;
    const bool measuredRow = !itemExtent_ && !extentBuilder_;
    if (!measuredRow) {
      const double e = extentOf(i);
      if (axis_ == Axis::vertical)
        c.minHeight = c.maxHeight = e;
      else
        c.minWidth = c.maxWidth = e;
    }
    child->layout(c, measuredRow);
    if (measuredRow) {
      const double e = axis_ == Axis::vertical ? child->size().height : child->size().width;
      auto m = measured_.find(i);
      if (m == measured_.end() || m->second != e) {
        measured_[i] = e;
        remeasured = true;
      }
    }
  }
  if (remeasured) prefixValid_ = false;
  applyExtents();
  const double now = position_ ? position_->pixels() : 0;
  for (auto& [i, child] : children_) child->boxParentData().offset = mainOffset(offsetOf(i) - now);
}

void RenderLazyList::paint(PaintingContext& context, Offset offset) {
  paintClipped(context, offset, [this](PaintingContext& c, Offset o) {
    const Rect visible = Rect::fromLTWH(0, 0, size().width, size().height);
    for (auto& [i, child] : children_) {
      const Offset at = child->boxParentData().offset;
      if (!Rect::fromOffsetSize(at, child->size()).overlaps(visible)) continue;
      c.paintChild(*child, o + at);
    }
  });
}

void RenderLazyList::applyPaintTransform(const RenderObject& child, Matrix4& transform) const {
  RenderBox::applyPaintTransform(child, transform);
}

bool RenderLazyList::hitTestChildren(BoxHitTestResult& result, Offset position) {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    RenderBox& child = *it->second;
    if (result.addWithPaintOffset(child.boxParentData().offset, position,
                                  [&child](BoxHitTestResult& r, Offset p) { return child.hitTest(r, p); }))
      return true;
  }
  return false;
}

}  // namespace tarvik::engine
