#include "engine/rendering/stack.hpp"

#include <cmath>

namespace tarvik::engine {

void RenderStack::setConfig(const Config& c) {
  if (c == config_) return;
  config_ = c;
  markNeedsLayout();
}

void RenderStack::setupParentData(RenderObject& child) {
  if (!dynamic_cast<StackParentData*>(child.parentData())) child.setParentData(std::make_unique<StackParentData>());
}

double RenderStack::computeMinIntrinsicWidth(double h) {
  double r = 0;
  for (const auto& c : children_)
    if (!c->parentDataAs<StackParentData>().isPositioned()) r = std::max(r, c->getMinIntrinsicWidth(h));
  return r;
}
double RenderStack::computeMaxIntrinsicWidth(double h) {
  double r = 0;
  for (const auto& c : children_)
    if (!c->parentDataAs<StackParentData>().isPositioned()) r = std::max(r, c->getMaxIntrinsicWidth(h));
  return r;
}
double RenderStack::computeMinIntrinsicHeight(double w) {
  double r = 0;
  for (const auto& c : children_)
    if (!c->parentDataAs<StackParentData>().isPositioned()) r = std::max(r, c->getMinIntrinsicHeight(w));
  return r;
}
double RenderStack::computeMaxIntrinsicHeight(double w) {
  double r = 0;
  for (const auto& c : children_)
    if (!c->parentDataAs<StackParentData>().isPositioned()) r = std::max(r, c->getMaxIntrinsicHeight(w));
  return r;
}

Size RenderStack::computeSize(const BoxConstraints& c, bool dry) {
  bool hasNonPositioned = false;
  double width = c.minWidth, height = c.minHeight;
  BoxConstraints nonPositioned;
  switch (config_.fit) {
    case StackFit::loose: nonPositioned = c.loosen(); break;
    case StackFit::expand: nonPositioned = BoxConstraints::tight(c.biggest()); break;
    case StackFit::passthrough: nonPositioned = c; break;
  }
  for (const auto& child : children_) {
    if (child->parentDataAs<StackParentData>().isPositioned()) continue;
    hasNonPositioned = true;
    const Size s = dry ? child->getDryLayout(nonPositioned) : layoutChild(*child, nonPositioned);
    width = std::max(width, s.width);
    height = std::max(height, s.height);
  }
  if (!hasNonPositioned) {
    const Size b = c.biggest();
    return std::isfinite(b.width) && std::isfinite(b.height) ? b : c.smallest();
  }
  return c.constrain({width, height});
}

Size RenderStack::computeDryLayout(const BoxConstraints& c) { return computeSize(c, true); }

void RenderStack::performLayout() {
  hasVisualOverflow_ = false;
  setSize(computeSize(constraints_, false));
  const Alignment align = config_.alignment.resolve(config_.textDirection);
  const Size s = size();
  for (const auto& child : children_) {
    auto& pd = child->parentDataAs<StackParentData>();
    if (!pd.isPositioned()) {
      pd.offset = align.inscribe(child->size(), s);
      continue;
    }
    BoxConstraints cc;
    if (pd.left && pd.right) {
      cc = cc.tighten(std::max(0.0, s.width - *pd.right - *pd.left));
    } else if (pd.width) {
      cc = cc.tighten(*pd.width);
    }
    if (pd.top && pd.bottom) {
      cc = cc.tighten(std::nullopt, std::max(0.0, s.height - *pd.bottom - *pd.top));
    } else if (pd.height) {
      cc = cc.tighten(std::nullopt, *pd.height);
    }
    child->layout(cc, true);
    const Size cs = child->size();
    double x, y;
    if (pd.left) {
      x = *pd.left;
    } else if (pd.right) {
      x = s.width - *pd.right - cs.width;
    } else {
      x = align.inscribe(cs, s).dx;
    }
    if (pd.top) {
      y = *pd.top;
    } else if (pd.bottom) {
      y = s.height - *pd.bottom - cs.height;
    } else {
      y = align.inscribe(cs, s).dy;
    }
    if (x < 0 || x + cs.width > s.width || y < 0 || y + cs.height > s.height) hasVisualOverflow_ = true;
    pd.offset = {x, y};
  }
}

void RenderStack::paint(PaintingContext& context, Offset offset) {
  if (config_.clipBehavior != Clip::none && hasVisualOverflow_) {
    clipLayer_ = context.pushClipRect(needsCompositing(), offset, Rect::fromLTWH(0, 0, size().width, size().height),
                                      [this](PaintingContext& c, Offset o) { paintStack(c, o); }, config_.clipBehavior,
                                      clipLayer_);
    return;
  }
  clipLayer_.reset();
  paintStack(context, offset);
}

void RenderIndexedStack::setIndex(std::optional<int> index) {
  if (index == index_) return;
  index_ = index;
  markNeedsPaint();
  markNeedsSemanticsUpdate();
}

void RenderIndexedStack::visitChildrenForSemantics(const std::function<void(RenderObject&)>& visitor) const {
  if (RenderBox* child = shown()) visitor(*child);
}

RenderBox* RenderIndexedStack::shown() const {
  if (!index_ || *index_ < 0 || std::size_t(*index_) >= children_.size()) return nullptr;
  return children_[std::size_t(*index_)].get();
}

bool RenderIndexedStack::hitTestChildren(BoxHitTestResult& result, Offset position) {
  RenderBox* child = shown();
  if (!child) return false;
  return result.addWithPaintOffset(child->boxParentData().offset, position,
                                   [child](BoxHitTestResult& r, Offset p) { return child->hitTest(r, p); });
}

void RenderIndexedStack::paintStack(PaintingContext& context, Offset offset) {
  if (RenderBox* child = shown()) context.paintChild(*child, offset + child->boxParentData().offset);
}

}  // namespace tarvik::engine
