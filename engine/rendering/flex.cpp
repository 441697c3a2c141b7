#include "engine/rendering/flex.hpp"

#include <cmath>

namespace tarvik::engine {

namespace {
double mainOf(Size s, Axis a) { return a == Axis::horizontal ? s.width : s.height; }
double crossOf(Size s, Axis a) { return a == Axis::horizontal ? s.height : s.width; }
}  // namespace

void RenderFlex::setConfig(const Config& c) {
  if (c == config_) return;
  const bool clipChanged = c.clipBehavior != config_.clipBehavior;
  config_ = c;
  markNeedsLayout();
  if (clipChanged) markNeedsPaint();
}

void RenderFlex::setupParentData(RenderObject& child) {
  if (!dynamic_cast<FlexParentData*>(child.parentData())) child.setParentData(std::make_unique<FlexParentData>());
}

// kind: 0 min, 1 max
double RenderFlex::intrinsicSize(Axis sizingDirection, double extent, int kind) {
  const Axis dir = config_.direction;
  auto childMain = [&](RenderBox& c, double ext) {
    return kind == 0 ? (dir == Axis::horizontal ? c.getMinIntrinsicWidth(ext) : c.getMinIntrinsicHeight(ext))
                     : (dir == Axis::horizontal ? c.getMaxIntrinsicWidth(ext) : c.getMaxIntrinsicHeight(ext));
  };
  auto childCross = [&](RenderBox& c, double ext) {
    return kind == 0 ? (dir == Axis::horizontal ? c.getMinIntrinsicHeight(ext) : c.getMinIntrinsicWidth(ext))
                     : (dir == Axis::horizontal ? c.getMaxIntrinsicHeight(ext) : c.getMaxIntrinsicWidth(ext));
  };
  const double spacing = children_.empty() ? 0 : config_.spacing * double(children_.size() - 1);
  if (sizingDirection == dir) {
    // Main axis: flexible children take their largest size per flex unit.
    double totalFlex = 0, inflexible = 0, maxFlexFraction = 0;
    for (const auto& c : children_) {
      const int flex = c->parentDataAs<FlexParentData>().flex;
      totalFlex += flex;
      const double s = childMain(*c, extent);
      if (flex > 0) {
        maxFlexFraction = std::max(maxFlexFraction, s / flex);
      } else {
        inflexible += s;
      }
    }
    return maxFlexFraction * totalFlex + inflexible + spacing;
  }
  // Cross axis for a main extent: inflexible children at their max main size, flexible
  // ones share what is left.
  const bool bounded = std::isfinite(extent);
  double totalFlex = 0, inflexibleSpace = spacing, maxCross = 0;
  for (const auto& c : children_) {
    const int flex = c->parentDataAs<FlexParentData>().flex;
    totalFlex += flex;
    if (flex == 0) {
      const double main = dir == Axis::horizontal ? c->getMaxIntrinsicWidth(kInfinity) : c->getMaxIntrinsicHeight(kInfinity);
      inflexibleSpace += main;
      maxCross = std::max(maxCross, childCross(*c, main));
    }
  }
  const double spacePerFlex = bounded && totalFlex > 0 ? std::max(0.0, extent - inflexibleSpace) / totalFlex : kInfinity;
  for (const auto& c : children_) {
    const int flex = c->parentDataAs<FlexParentData>().flex;
    if (flex > 0) maxCross = std::max(maxCross, childCross(*c, std::isfinite(spacePerFlex) ? spacePerFlex * flex : kInfinity));
  }
  return maxCross;
}

double RenderFlex::computeMinIntrinsicWidth(double h) { return intrinsicSize(Axis::horizontal, h, 0); }
double RenderFlex::computeMaxIntrinsicWidth(double h) { return intrinsicSize(Axis::horizontal, h, 1); }
double RenderFlex::computeMinIntrinsicHeight(double w) { return intrinsicSize(Axis::vertical, w, 0); }
double RenderFlex::computeMaxIntrinsicHeight(double w) { return intrinsicSize(Axis::vertical, w, 1); }

RenderFlex::Sizes RenderFlex::computeSizes(const BoxConstraints& c, bool dry) {
  const Axis dir = config_.direction;
  const double maxMain = dir == Axis::horizontal ? c.maxWidth : c.maxHeight;
  const double maxCross = dir == Axis::horizontal ? c.maxHeight : c.maxWidth;
  const bool canFlex = std::isfinite(maxMain);
  const bool stretch = config_.crossAxisAlignment == CrossAxisAlignment::stretch;
  auto childConstraints = [&](double minMain, double maxMainExt) {
    const double minCross = stretch ? maxCross : 0;
    return dir == Axis::horizontal ? BoxConstraints{minMain, maxMainExt, minCross, maxCross}
                                   : BoxConstraints{minCross, maxCross, minMain, maxMainExt};
  };
  auto place = [&](RenderBox& child, const BoxConstraints& cc) {
    return dry ? child.getDryLayout(cc) : layoutChild(child, cc);
  };
  Sizes s;
  double totalFlex = 0;
  RenderBox* lastFlex = nullptr;
  double maxAbove = 0, maxBelow = 0;
  const bool baseline = config_.crossAxisAlignment == CrossAxisAlignment::baseline && dir == Axis::horizontal;
  auto noteBaseline = [&](RenderBox& child, Size size, const BoxConstraints& cc) {
    if (!baseline) return;
    std::optional<double> d = dry ? child.getDryBaseline(cc, config_.textBaseline)
                                  : child.getDistanceToBaseline(config_.textBaseline, true);
    if (d) {
      maxAbove = std::max(maxAbove, *d);
      maxBelow = std::max(maxBelow, size.height - *d);
    }
  };
  for (const auto& child : children_) {
    const auto& pd = child->parentDataAs<FlexParentData>();
    if (pd.flex > 0 && canFlex) {
      totalFlex += pd.flex;
      lastFlex = child.get();
      continue;
    }
    const BoxConstraints cc = childConstraints(0, kInfinity);
    const Size size = place(*child, cc);
    s.allocatedSize += mainOf(size, dir);
    s.crossSize = std::max(s.crossSize, crossOf(size, dir));
    noteBaseline(*child, size, cc);
  }
  const double totalSpacing = children_.empty() ? 0 : config_.spacing * double(children_.size() - 1);
  const double freeSpace = std::max(0.0, (canFlex ? maxMain : 0) - s.allocatedSize - totalSpacing);
  if (totalFlex > 0) {
    const double perFlex = freeSpace / totalFlex;
    double allocatedFlex = 0;
    for (const auto& child : children_) {
      const auto& pd = child->parentDataAs<FlexParentData>();
      if (pd.flex <= 0) continue;
      const double maxExtent = child.get() == lastFlex ? freeSpace - allocatedFlex : perFlex * pd.flex;
      const double minExtent = pd.fit == FlexFit::tight ? maxExtent : 0;
      const BoxConstraints cc = childConstraints(minExtent, maxExtent);
      const Size size = place(*child, cc);
      const double used = mainOf(size, dir);
      s.allocatedSize += used;
      allocatedFlex += maxExtent;
      s.crossSize = std::max(s.crossSize, crossOf(size, dir));
      noteBaseline(*child, size, cc);
    }
  }
  if (baseline) s.crossSize = std::max(s.crossSize, maxAbove + maxBelow);
  s.maxBaselineDistance = maxAbove;
  const double ideal = canFlex && config_.mainAxisSize == MainAxisSize::max ? maxMain : s.allocatedSize + totalSpacing;
  if (dir == Axis::horizontal) {
    s.mainSize = c.constrainWidth(ideal);
    s.crossSize = stretch ? c.constrainHeight(kInfinity) : c.constrainHeight(s.crossSize);
    if (!std::isfinite(s.crossSize)) s.crossSize = c.constrainHeight(0);
  } else {
    s.mainSize = c.constrainHeight(ideal);
    s.crossSize = stretch ? c.constrainWidth(kInfinity) : c.constrainWidth(s.crossSize);
    if (!std::isfinite(s.crossSize)) s.crossSize = c.constrainWidth(0);
  }
  return s;
}

Size RenderFlex::computeDryLayout(const BoxConstraints& c) {
  const Sizes s = computeSizes(c, true);
  return config_.direction == Axis::horizontal ? Size{s.mainSize, s.crossSize} : Size{s.crossSize, s.mainSize};
}

std::optional<double> RenderFlex::computeDistanceToActualBaseline(TextBaseline b) {
  if (config_.direction == Axis::horizontal) return defaultComputeDistanceToHighestActualBaseline(b);
  return defaultComputeDistanceToFirstActualBaseline(b);
}

void RenderFlex::performLayout() {
  const Axis dir = config_.direction;
  const Sizes s = computeSizes(constraints_, false);
  setSize(dir == Axis::horizontal ? Size{s.mainSize, s.crossSize} : Size{s.crossSize, s.mainSize});
  const double actualMain = s.mainSize;
  const double crossSize = s.crossSize;
  const std::size_t n = children_.size();
  const double totalSpacing = n == 0 ? 0 : config_.spacing * double(n - 1);
  const double remaining = actualMain - s.allocatedSize - totalSpacing;
  overflow_ = std::max(0.0, -remaining);
  const double free = std::max(0.0, remaining);
  double leading = 0, between = 0;
  switch (config_.mainAxisAlignment) {
    case MainAxisAlignment::start: break;
    case MainAxisAlignment::end: leading = free; break;
    case MainAxisAlignment::center: leading = free / 2; break;
    case MainAxisAlignment::spaceBetween: between = n > 1 ? free / double(n - 1) : 0; break;
    case MainAxisAlignment::spaceAround:
      between = n > 0 ? free / double(n) : 0;
      leading = between / 2;
      break;
    case MainAxisAlignment::spaceEvenly:
      between = n > 0 ? free / double(n + 1) : 0;
      leading = between;
      break;
  }
  between += config_.spacing;
  const bool flipMain = (dir == Axis::horizontal && config_.textDirection == TextDirection::rtl) ||
                        (dir == Axis::vertical && config_.verticalDirection == VerticalDirection::up);
  const bool flipCross = (dir == Axis::vertical && config_.textDirection == TextDirection::rtl) ||
                         (dir == Axis::horizontal && config_.verticalDirection == VerticalDirection::up);
  double pos = flipMain ? actualMain - leading : leading;
  for (const auto& child : children_) {
    const Size cs = child->size();
    double cross = 0;
    switch (config_.crossAxisAlignment) {
      case CrossAxisAlignment::start:
      case CrossAxisAlignment::stretch: cross = flipCross ? crossSize - crossOf(cs, dir) : 0; break;
      case CrossAxisAlignment::end: cross = flipCross ? 0 : crossSize - crossOf(cs, dir); break;
      case CrossAxisAlignment::center: cross = (crossSize - crossOf(cs, dir)) / 2; break;
      case CrossAxisAlignment::baseline:
        if (dir == Axis::horizontal) {
          if (auto d = child->getDistanceToBaseline(config_.textBaseline, true)) cross = s.maxBaselineDistance - *d;
        }
        break;
    }
    const double main = mainOf(cs, dir);
    double childMain = flipMain ? pos - main : pos;
    child->boxParentData().offset = dir == Axis::horizontal ? Offset{childMain, cross} : Offset{cross, childMain};
    pos = flipMain ? pos - main - between : pos + main + between;
  }
}

void RenderFlex::paint(PaintingContext& context, Offset offset) {
  if (overflow_ > 0 && config_.clipBehavior != Clip::none) {
    clipLayer_ = context.pushClipRect(needsCompositing(), offset, Rect::fromLTWH(0, 0, size().width, size().height),
                                      [this](PaintingContext& c, Offset o) { defaultPaint(c, o); }, config_.clipBehavior,
                                      clipLayer_);
    return;
  }
  clipLayer_.reset();
  defaultPaint(context, offset);
}

}  // namespace tarvik::engine
