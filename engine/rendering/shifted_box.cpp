#include "engine/rendering/shifted_box.hpp"

#include <cmath>

namespace tarvik::engine {

// --- padding ---

void RenderPadding::setPadding(const EdgeInsets& p) {
  if (p == padding_) return;
  padding_ = p;
  markNeedsLayout();
}
void RenderPadding::setTextDirection(TextDirection d) {
  if (d == direction_) return;
  direction_ = d;
  markNeedsLayout();
}
double RenderPadding::computeMinIntrinsicWidth(double h) {
  const EdgeInsets p = resolved();
  return (child_ ? child_->getMinIntrinsicWidth(std::max(0.0, h - p.vertical())) : 0) + p.horizontal();
}
double RenderPadding::computeMaxIntrinsicWidth(double h) {
  const EdgeInsets p = resolved();
  return (child_ ? child_->getMaxIntrinsicWidth(std::max(0.0, h - p.vertical())) : 0) + p.horizontal();
}
double RenderPadding::computeMinIntrinsicHeight(double w) {
  const EdgeInsets p = resolved();
  return (child_ ? child_->getMinIntrinsicHeight(std::max(0.0, w - p.horizontal())) : 0) + p.vertical();
}
double RenderPadding::computeMaxIntrinsicHeight(double w) {
  const EdgeInsets p = resolved();
  return (child_ ? child_->getMaxIntrinsicHeight(std::max(0.0, w - p.horizontal())) : 0) + p.vertical();
}
Size RenderPadding::computeDryLayout(const BoxConstraints& c) {
  const EdgeInsets p = resolved();
  if (!child_) return c.constrain({p.horizontal(), p.vertical()});
  const Size s = child_->getDryLayout(c.deflate(p));
  return c.constrain({s.width + p.horizontal(), s.height + p.vertical()});
}
std::optional<double> RenderPadding::computeDryBaseline(const BoxConstraints& c, TextBaseline b) {
  if (!child_) return std::nullopt;
  const EdgeInsets p = resolved();
  auto d = child_->getDryBaseline(c.deflate(p), b);
  return d ? std::optional<double>(*d + p.top) : std::nullopt;
}
void RenderPadding::performLayout() {
  const EdgeInsets p = resolved();
  if (!child_) {
    setSize(constraints_.constrain({p.horizontal(), p.vertical()}));
    return;
  }
  child_->layout(constraints_.deflate(p), true);
  child_->boxParentData().offset = {p.left, p.top};
  setSize(constraints_.constrain({child_->size().width + p.horizontal(), child_->size().height + p.vertical()}));
}

// --- positioned (align) ---

void RenderPositionedBox::setAlignment(Alignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  markNeedsLayout();
}
void RenderPositionedBox::setWidthFactor(std::optional<double> f) {
  if (f == widthFactor_) return;
  widthFactor_ = f;
  markNeedsLayout();
}
void RenderPositionedBox::setHeightFactor(std::optional<double> f) {
  if (f == heightFactor_) return;
  heightFactor_ = f;
  markNeedsLayout();
}
void RenderPositionedBox::setTextDirection(TextDirection d) {
  if (d == direction_) return;
  direction_ = d;
  markNeedsLayout();
}
double RenderPositionedBox::computeMinIntrinsicWidth(double h) {
  return (child_ ? child_->getMinIntrinsicWidth(h) : 0) * widthFactor_.value_or(1);
}
double RenderPositionedBox::computeMaxIntrinsicWidth(double h) {
  return (child_ ? child_->getMaxIntrinsicWidth(h) : 0) * widthFactor_.value_or(1);
}
double RenderPositionedBox::computeMinIntrinsicHeight(double w) {
  return (child_ ? child_->getMinIntrinsicHeight(w) : 0) * heightFactor_.value_or(1);
}
double RenderPositionedBox::computeMaxIntrinsicHeight(double w) {
  return (child_ ? child_->getMaxIntrinsicHeight(w) : 0) * heightFactor_.value_or(1);
}
Size RenderPositionedBox::sizeFor(const BoxConstraints& c, Size childSize, bool hasChild) const {
  const bool shrinkW = widthFactor_ || !c.hasBoundedWidth();
  const bool shrinkH = heightFactor_ || !c.hasBoundedHeight();
  if (!hasChild) return c.constrain({shrinkW ? 0 : kInfinity, shrinkH ? 0 : kInfinity});
  return c.constrain({shrinkW ? childSize.width * widthFactor_.value_or(1) : kInfinity,
                      shrinkH ? childSize.height * heightFactor_.value_or(1) : kInfinity});
}
Size RenderPositionedBox::computeDryLayout(const BoxConstraints& c) {
  if (!child_) return sizeFor(c, {}, false);
  return sizeFor(c, child_->getDryLayout(c.loosen()), true);
}
void RenderPositionedBox::performLayout() {
  if (!child_) {
    setSize(sizeFor(constraints_, {}, false));
    return;
  }
  child_->layout(constraints_.loosen(), true);
  setSize(sizeFor(constraints_, child_->size(), true));
  child_->boxParentData().offset = alignment_.resolve(direction_).inscribe(child_->size(), size());
}

// --- fractionally sized ---

void RenderFractionallySizedOverflowBox::setWidthFactor(std::optional<double> f) {
  if (f == widthFactor_) return;
  widthFactor_ = f;
  markNeedsLayout();
}
void RenderFractionallySizedOverflowBox::setHeightFactor(std::optional<double> f) {
  if (f == heightFactor_) return;
  heightFactor_ = f;
  markNeedsLayout();
}
void RenderFractionallySizedOverflowBox::setAlignment(Alignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  markNeedsLayout();
}
void RenderFractionallySizedOverflowBox::setTextDirection(TextDirection d) {
  if (d == direction_) return;
  direction_ = d;
  markNeedsLayout();
}
BoxConstraints RenderFractionallySizedOverflowBox::childConstraints(const BoxConstraints& c) const {
  double minW = c.minWidth, maxW = c.maxWidth, minH = c.minHeight, maxH = c.maxHeight;
  if (widthFactor_) minW = maxW = c.maxWidth * *widthFactor_;
  if (heightFactor_) minH = maxH = c.maxHeight * *heightFactor_;
  return {minW, maxW, minH, maxH};
}
double RenderFractionallySizedOverflowBox::computeMinIntrinsicWidth(double h) {
  const double w = child_ ? child_->getMinIntrinsicWidth(h * heightFactor_.value_or(1)) : 0;
  return w / widthFactor_.value_or(1);
}
double RenderFractionallySizedOverflowBox::computeMaxIntrinsicWidth(double h) {
  const double w = child_ ? child_->getMaxIntrinsicWidth(h * heightFactor_.value_or(1)) : 0;
  return w / widthFactor_.value_or(1);
}
double RenderFractionallySizedOverflowBox::computeMinIntrinsicHeight(double w) {
  const double h = child_ ? child_->getMinIntrinsicHeight(w * widthFactor_.value_or(1)) : 0;
  return h / heightFactor_.value_or(1);
}
double RenderFractionallySizedOverflowBox::computeMaxIntrinsicHeight(double w) {
  const double h = child_ ? child_->getMaxIntrinsicHeight(w * widthFactor_.value_or(1)) : 0;
  return h / heightFactor_.value_or(1);
}
Size RenderFractionallySizedOverflowBox::computeDryLayout(const BoxConstraints& c) {
  if (child_) return c.constrain(child_->getDryLayout(childConstraints(c)));
  return c.constrain(childConstraints(c).constrain(Size{}));
}
void RenderFractionallySizedOverflowBox::performLayout() {
  if (child_) {
    child_->layout(childConstraints(constraints_), true);
    setSize(constraints_.constrain(child_->size()));
    child_->boxParentData().offset = alignment_.resolve(direction_).inscribe(child_->size(), size());
  } else {
    setSize(constraints_.constrain(childConstraints(constraints_).constrain(Size{})));
  }
}

// --- overflow box ---

void RenderConstrainedOverflowBox::setLimits(const Limits& l) {
  if (l == limits_) return;
  limits_ = l;
  markNeedsLayout();
}
void RenderConstrainedOverflowBox::setAlignment(Alignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  markNeedsLayout();
}
void RenderConstrainedOverflowBox::performLayout() {
  if (!child_) return;
  const BoxConstraints c{limits_.minWidth.value_or(constraints_.minWidth), limits_.maxWidth.value_or(constraints_.maxWidth),
                         limits_.minHeight.value_or(constraints_.minHeight),
                         limits_.maxHeight.value_or(constraints_.maxHeight)};
  child_->layout(c, true);
  child_->boxParentData().offset = alignment_.inscribe(child_->size(), size());
}

// --- layout builder ---

void RenderLayoutBuilderBox::performLayout() {
  if (callback_ && (needsBuild_ || !lastConstraints_ || !(*lastConstraints_ == constraints_))) {
    needsBuild_ = false;
    lastConstraints_ = constraints_;
    const BoxConstraints c = constraints_;
    invokeLayoutCallback([&] { callback_(c); });
  }
  if (child_) {
    child_->layout(constraints_, true);
    setSize(constraints_.constrain(child_->size()));
  } else {
    setSize(constraints_.biggest().isFinite() ? constraints_.biggest() : constraints_.smallest());
  }
}

// --- baseline ---

void RenderBaseline::setBaseline(double b) {
  if (b == baseline_) return;
  baseline_ = b;
  markNeedsLayout();
}
void RenderBaseline::performLayout() {
  if (!child_) {
    setSize(constraints_.smallest());
    return;
  }
  child_->layout(constraints_.loosen(), true);
  const double childBaseline = child_->getDistanceToBaseline(type_).value_or(child_->size().height);
  const double top = baseline_ - childBaseline;
  child_->boxParentData().offset = {0, top};
  setSize(constraints_.constrain({child_->size().width, top + child_->size().height}));
}

}  // namespace tarvik::engine
