#include "engine/rendering/render_box.hpp"

#include "platform/base/errors.hpp"

#include <algorithm>

namespace tarvik::engine {

bool BoxHitTestResult::addWithPaintOffset(std::optional<Offset> offset, Offset position,
                                          const std::function<bool(BoxHitTestResult&, Offset)>& hitTest) {
  if (!offset || *offset == Offset{}) return hitTest(*this, position);
  pushTranslation(-offset->dx, -offset->dy);
  const bool hit = hitTest(*this, position - *offset);
  popTransform();
  return hit;
}

bool BoxHitTestResult::addWithPaintTransform(std::optional<Matrix4> transform, Offset position,
                                             const std::function<bool(BoxHitTestResult&, Offset)>& hitTest) {
  if (!transform) return hitTest(*this, position);
  auto local = transform->inverseTransformPoint(position);
  if (!local) return false;
  auto inverse = transform->inverted();
  // The 2D projective inverse is what maps points; keep the full inverse for entries.
  pushTransform(inverse.value_or(Matrix4()));
  const bool hit = hitTest(*this, *local);
  popTransform();
  return hit;
}

void RenderBox::setupParentData(RenderObject& child) {
  if (!dynamic_cast<BoxParentData*>(child.parentData())) child.setParentData(std::make_unique<BoxParentData>());
}

void RenderBox::layout(const BoxConstraints& c, bool parentUsesSize) {
  const bool changed = !(c == constraints_) || !hasSize_;
  constraints_ = c;
  layoutInternal(parentUsesSize, c.isTight(), changed);
}

void RenderBox::performResize() { setSize(computeDryLayout(constraints_)); }

void RenderBox::performLayout() {
  if (!sizedByParent()) setSize(computeDryLayout(constraints_));
}

bool RenderBox::clearCachedLayoutData() {
  const bool had = !intrinsicCache_.empty() || !dryCache_.empty() || !baselineCache_.empty();
  intrinsicCache_.clear();
  dryCache_.clear();
  baselineCache_.clear();
  return had;
}

double RenderBox::getMinIntrinsicWidth(double h) {
  auto key = std::make_pair(int(IntrinsicKind::minWidth), h);
  if (auto it = intrinsicCache_.find(key); it != intrinsicCache_.end()) return it->second;
  return intrinsicCache_[key] = computeMinIntrinsicWidth(h);
}
double RenderBox::getMaxIntrinsicWidth(double h) {
  auto key = std::make_pair(int(IntrinsicKind::maxWidth), h);
  if (auto it = intrinsicCache_.find(key); it != intrinsicCache_.end()) return it->second;
  return intrinsicCache_[key] = computeMaxIntrinsicWidth(h);
}
double RenderBox::getMinIntrinsicHeight(double w) {
  auto key = std::make_pair(int(IntrinsicKind::minHeight), w);
  if (auto it = intrinsicCache_.find(key); it != intrinsicCache_.end()) return it->second;
  return intrinsicCache_[key] = computeMinIntrinsicHeight(w);
}
double RenderBox::getMaxIntrinsicHeight(double w) {
  auto key = std::make_pair(int(IntrinsicKind::maxHeight), w);
  if (auto it = intrinsicCache_.find(key); it != intrinsicCache_.end()) return it->second;
  return intrinsicCache_[key] = computeMaxIntrinsicHeight(w);
}

Size RenderBox::getDryLayout(const BoxConstraints& c) {
  for (const auto& [k, v] : dryCache_)
    if (k == c) return v;
  const Size s = computeDryLayout(c);
  if (dryCache_.size() > 8) dryCache_.erase(dryCache_.begin());
  dryCache_.emplace_back(c, s);
  return s;
}

std::optional<double> RenderBox::getDistanceToBaseline(TextBaseline baseline, bool onlyReal) {
  auto r = getDistanceToActualBaseline(baseline);
  if (!r && !onlyReal) return size_.height;
  return r;
}

std::optional<double> RenderBox::getDistanceToActualBaseline(TextBaseline baseline) {
  const int key = int(baseline);
  if (auto it = baselineCache_.find(key); it != baselineCache_.end()) return it->second;
  return baselineCache_[key] = computeDistanceToActualBaseline(baseline);
}

std::optional<double> RenderBox::getDryBaseline(const BoxConstraints& c, TextBaseline baseline) {
  return computeDryBaseline(c, baseline);
}

bool RenderBox::hitTest(BoxHitTestResult& result, Offset position) {
  if (!Size{size_}.contains(position)) return false;
  if (hitTestChildren(result, position) || hitTestSelf(position)) {
    result.add(this);
    return true;
  }
  return false;
}

void RenderBox::applyPaintTransform(const RenderObject& child, Matrix4& transform) const {
  if (auto* pd = dynamic_cast<BoxParentData*>(child.parentData())) {
    transform.translate(pd->offset.dx, pd->offset.dy);
  }
}

Offset RenderBox::globalToLocal(Offset point, const RenderObject* ancestor) const {
  return getTransformTo(ancestor).inverseTransformPoint(point).value_or(Offset{});
}

Offset RenderBox::localToGlobal(Offset point, const RenderObject* ancestor) const {
  return getTransformTo(ancestor).transformPoint(point);
}

// --- one child ---

std::unique_ptr<RenderBox> RenderBoxWithChild::setChild(std::unique_ptr<RenderBox> child) {
  std::unique_ptr<RenderBox> old = std::move(child_);
  if (old) dropChild(*old);
  child_ = std::move(child);
  if (child_) adoptChild(*child_);
  return old;
}

void RenderBoxWithChild::visitChildren(const std::function<void(RenderObject&)>& visitor) const {
  if (child_) visitor(*child_);
}

void RenderBoxWithChild::insertChild(std::unique_ptr<RenderObject> child, RenderObject*) {
  auto* box = dynamic_cast<RenderBox*>(child.get());
  if (!box) throw platform::ArgumentError("child", "must be a RenderBox");
  child.release();
  setChild(std::unique_ptr<RenderBox>(box));
}

std::unique_ptr<RenderObject> RenderBoxWithChild::removeChild(RenderObject& child) {
  if (child_.get() != &child) throw platform::ArgumentError("child", "is not this object's child");
  return setChild(nullptr);
}

void RenderProxyBox::performLayout() {
  if (child_) {
    child_->layout(constraints_, true);
    setSize(child_->size());
  } else {
    setSize(constraints_.smallest());
  }
}

// --- many children ---

void RenderBoxWithChildren::add(std::unique_ptr<RenderBox> child) {
  RenderObject* last = children_.empty() ? nullptr : children_.back().get();
  insertChild(std::move(child), last);
}

void RenderBoxWithChildren::visitChildren(const std::function<void(RenderObject&)>& visitor) const {
  for (const auto& c : children_) visitor(*c);
}

void RenderBoxWithChildren::insertChild(std::unique_ptr<RenderObject> child, RenderObject* after) {
  auto* box = dynamic_cast<RenderBox*>(child.get());
  if (!box) throw platform::ArgumentError("child", "must be a RenderBox");
  child.release();
  std::unique_ptr<RenderBox> owned(box);
  adoptChild(*owned);
  if (!after) {
    children_.insert(children_.begin(), std::move(owned));
  } else if (!children_.empty() && children_.back().get() == after) {
    children_.push_back(std::move(owned));
  } else {
    auto it = std::find_if(children_.begin(), children_.end(), [after](const auto& c) { return c.get() == after; });
    children_.insert(it == children_.end() ? it : it + 1, std::move(owned));
  }
}

std::unique_ptr<RenderObject> RenderBoxWithChildren::removeChild(RenderObject& child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == &child; });
  if (it == children_.end()) throw platform::ArgumentError("child", "is not this object's child");
  std::unique_ptr<RenderObject> out(it->release());
  children_.erase(it);
  dropChild(*out);
  return out;
}

void RenderBoxWithChildren::moveChild(RenderObject& child, RenderObject* after) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == &child; });
  if (it == children_.end()) return;
  std::unique_ptr<RenderBox> owned = std::move(*it);
  children_.erase(it);
  if (!after) {
    children_.insert(children_.begin(), std::move(owned));
  } else {
    auto pos = std::find_if(children_.begin(), children_.end(), [after](const auto& c) { return c.get() == after; });
    children_.insert(pos == children_.end() ? pos : pos + 1, std::move(owned));
  }
  markNeedsLayout();
}

void RenderBoxWithChildren::defaultPaint(PaintingContext& context, Offset offset) {
  for (const auto& c : children_) context.paintChild(*c, offset + c->boxParentData().offset);
}

bool RenderBoxWithChildren::defaultHitTestChildren(BoxHitTestResult& result, Offset position) {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    RenderBox& child = **it;
    const Offset o = child.boxParentData().offset;
    if (result.addWithPaintOffset(o, position, [&](BoxHitTestResult& r, Offset p) { return child.hitTest(r, p); }))
      return true;
  }
  return false;
}

std::optional<double> RenderBoxWithChildren::defaultComputeDistanceToFirstActualBaseline(TextBaseline b) {
  for (const auto& c : children_) {
    if (auto d = c->getDistanceToActualBaseline(b)) return *d + c->boxParentData().offset.dy;
  }
  return std::nullopt;
}

std::optional<double> RenderBoxWithChildren::defaultComputeDistanceToHighestActualBaseline(TextBaseline b) {
  std::optional<double> best;
  for (const auto& c : children_) {
    if (auto d = c->getDistanceToActualBaseline(b)) {
      const double v = *d + c->boxParentData().offset.dy;
      best = best ? std::min(*best, v) : v;
    }
  }
  return best;
}

}  // namespace tarvik::engine
