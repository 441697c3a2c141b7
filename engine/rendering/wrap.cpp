#include "engine/rendering/wrap.hpp"

#include "platform/base/errors.hpp"

#include <cmath>

namespace tarvik::engine {

namespace {
double mainExtent(Size s, Axis a) { return a == Axis::horizontal ? s.width : s.height; }
double crossExtent(Size s, Axis a) { return a == Axis::horizontal ? s.height : s.width; }

void distribute(WrapAlignment a, double free, std::size_t count, double& leading, double& between) {
  leading = 0;
  between = 0;
  switch (a) {
    case WrapAlignment::start: break;
    case WrapAlignment::end: leading = free; break;
    case WrapAlignment::center: leading = free / 2; break;
    case WrapAlignment::spaceBetween: between = count > 1 ? free / double(count - 1) : 0; break;
    case WrapAlignment::spaceAround:
      between = count > 0 ? free / double(count) : 0;
      leading = between / 2;
      break;
    case WrapAlignment::spaceEvenly:
      between = free / double(count + 1);
      leading = between;
      break;
  }
}
}  // namespace

void RenderWrap::setConfig(const Config& c) {
  if (c == config_) return;
  config_ = c;
  markNeedsLayout();
}

double RenderWrap::computeMinIntrinsicWidth(double h) {
  if (config_.direction == Axis::horizontal) {
    double r = 0;
    for (const auto& c : children_) r = std::max(r, c->getMinIntrinsicWidth(kInfinity));
    return r;
  }
  return computeDryLayout(BoxConstraints{0, kInfinity, 0, h}).width;
}
double RenderWrap::computeMaxIntrinsicWidth(double h) {
  if (config_.direction == Axis::horizontal) {
    double r = 0;
    for (const auto& c : children_) r += c->getMaxIntrinsicWidth(kInfinity);
    if (!children_.empty()) r += config_.spacing * double(children_.size() - 1);
    return r;
  }
  return computeDryLayout(BoxConstraints{0, kInfinity, 0, h}).width;
}
double RenderWrap::computeMinIntrinsicHeight(double w) {
  if (config_.direction == Axis::horizontal) return computeDryLayout(BoxConstraints{0, w, 0, kInfinity}).height;
  double r = 0;
  for (const auto& c : children_) r = std::max(r, c->getMinIntrinsicHeight(kInfinity));
  return r;
}
double RenderWrap::computeMaxIntrinsicHeight(double w) {
  if (config_.direction == Axis::horizontal) return computeDryLayout(BoxConstraints{0, w, 0, kInfinity}).height;
  double r = 0;
  for (const auto& c : children_) r += c->getMaxIntrinsicHeight(kInfinity);
  if (!children_.empty()) r += config_.spacing * double(children_.size() - 1);
  return r;
}

std::vector<RenderWrap::Run> RenderWrap::computeRuns(const BoxConstraints& c, bool dry, double& mainSize,
                                                     double& crossSize) {
  const Axis dir = config_.direction;
  const double mainLimit = dir == Axis::horizontal ? c.maxWidth : c.maxHeight;
  const BoxConstraints childConstraints =
      dir == Axis::horizontal ? BoxConstraints{0, c.maxWidth, 0, kInfinity} : BoxConstraints{0, kInfinity, 0, c.maxHeight};
  std::vector<Run> runs;
  Run current;
  for (const auto& child : children_) {
    const Size s = dry ? child->getDryLayout(childConstraints) : layoutChild(*child, childConstraints);
    const double m = mainExtent(s, dir);
    if (!current.children.empty() && current.main + config_.spacing + m > mainLimit + 1e-9) {
      runs.push_back(std::move(current));
      current = Run{};
    }
    if (!current.children.empty()) current.main += config_.spacing;
    current.main += m;
    current.cross = std::max(current.cross, crossExtent(s, dir));
    current.children.push_back(child.get());
    current.sizes.push_back(s);
  }
  if (!current.children.empty()) runs.push_back(std::move(current));
  double main = 0, cross = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    main = std::max(main, runs[i].main);
    cross += runs[i].cross + (i > 0 ? config_.runSpacing : 0);
  }
  if (dir == Axis::horizontal) {
    mainSize = c.constrainWidth(main);
    crossSize = c.constrainHeight(cross);
  } else {
    mainSize = c.constrainHeight(main);
    crossSize = c.constrainWidth(cross);
  }
  return runs;
}

Size RenderWrap::computeDryLayout(const BoxConstraints& c) {
  double main = 0, cross = 0;
  computeRuns(c, true, main, cross);
  return config_.direction == Axis::horizontal ? Size{main, cross} : Size{cross, main};
}

void RenderWrap::performLayout() {
  const Axis dir = config_.direction;
  double mainSize = 0, crossSize = 0;
  auto runs = computeRuns(constraints_, false, mainSize, crossSize);
  setSize(dir == Axis::horizontal ? Size{mainSize, crossSize} : Size{crossSize, mainSize});
  runLengths_.clear();
  double contentCross = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) contentCross += runs[i].cross + (i > 0 ? config_.runSpacing : 0);
  overflow_ = contentCross > crossSize;
  double runLeading, runBetween;
  distribute(config_.runAlignment, std::max(0.0, crossSize - contentCross), runs.size(), runLeading, runBetween);
  runBetween += config_.runSpacing;
  const bool flipMain = (dir == Axis::horizontal && config_.textDirection == TextDirection::rtl) ||
                        (dir == Axis::vertical && config_.verticalDirection == VerticalDirection::up);
  const bool flipCross = (dir == Axis::horizontal && config_.verticalDirection == VerticalDirection::up) ||
                         (dir == Axis::vertical && config_.textDirection == TextDirection::rtl);
  double crossPos = flipCross ? crossSize - runLeading : runLeading;
  for (auto& run : runs) {
    runLengths_.push_back(int(run.children.size()));
    if (flipCross) crossPos -= run.cross;
    double leading, between;
    distribute(config_.alignment, std::max(0.0, mainSize - run.main), run.children.size(), leading, between);
    between += config_.spacing;
    double mainPos = flipMain ? mainSize - leading : leading;
    for (std::size_t k = 0; k < run.children.size(); ++k) {
      const Size s = run.sizes[k];
      const double m = mainExtent(s, dir);
      double crossOffset = 0;
      switch (config_.crossAxisAlignment) {
        case WrapCrossAlignment::start: crossOffset = flipCross ? run.cross - crossExtent(s, dir) : 0; break;
        case WrapCrossAlignment::end: crossOffset = flipCross ? 0 : run.cross - crossExtent(s, dir); break;
        case WrapCrossAlignment::center: crossOffset = (run.cross - crossExtent(s, dir)) / 2; break;
      }
      if (flipMain) mainPos -= m;
      const double x = mainPos, y = crossPos + crossOffset;
      run.children[k]->boxParentData().offset = dir == Axis::horizontal ? Offset{x, y} : Offset{y, x};
      mainPos = flipMain ? mainPos - between : mainPos + m + between;
    }
    crossPos = flipCross ? crossPos - runBetween : crossPos + run.cross + runBetween;
  }
}

void RenderWrap::paint(PaintingContext& context, Offset offset) {
  if (overflow_ && config_.clipBehavior != Clip::none) {
    context.pushClipRect(needsCompositing(), offset, Rect::fromLTWH(0, 0, size().width, size().height),
                         [this](PaintingContext& c, Offset o) { defaultPaint(c, o); }, config_.clipBehavior);
    return;
  }
  defaultPaint(context, offset);
}

// --- custom multi-child layout ---

bool MultiChildLayoutDelegate::hasChild(const std::string& id) const { return children_ && children_->count(id); }

Size MultiChildLayoutDelegate::layoutChild(const std::string& id, const BoxConstraints& c) {
  if (!children_ || !children_->count(id)) throw platform::ArgumentError("id", "no child with this id", id);
  RenderBox* child = children_->at(id);
  child->layout(c, true);
  return child->size();
}

void MultiChildLayoutDelegate::positionChild(const std::string& id, Offset offset) {
  if (!children_ || !children_->count(id)) throw platform::ArgumentError("id", "no child with this id", id);
  children_->at(id)->boxParentData().offset = offset;
}

void RenderCustomMultiChildLayoutBox::setDelegate(std::shared_ptr<MultiChildLayoutDelegate> d) {
  if (d == delegate_) return;
  const bool relayout = !delegate_ || typeid(*d) != typeid(*delegate_) || d->shouldRelayout(*delegate_);
  delegate_ = std::move(d);
  if (relayout) markNeedsLayout();
}

void RenderCustomMultiChildLayoutBox::setupParentData(RenderObject& child) {
  if (!dynamic_cast<MultiChildLayoutParentData*>(child.parentData()))
    child.setParentData(std::make_unique<MultiChildLayoutParentData>());
}

double RenderCustomMultiChildLayoutBox::computeMinIntrinsicWidth(double h) {
  const double w = delegate_->getSize(BoxConstraints::tightFor(std::nullopt, h)).width;
  return std::isfinite(w) ? w : 0;
}
double RenderCustomMultiChildLayoutBox::computeMaxIntrinsicWidth(double h) { return computeMinIntrinsicWidth(h); }
double RenderCustomMultiChildLayoutBox::computeMinIntrinsicHeight(double w) {
  const double h = delegate_->getSize(BoxConstraints::tightFor(w)).height;
  return std::isfinite(h) ? h : 0;
}
double RenderCustomMultiChildLayoutBox::computeMaxIntrinsicHeight(double w) { return computeMinIntrinsicHeight(w); }

void RenderCustomMultiChildLayoutBox::performLayout() {
  setSize(constraints_.constrain(delegate_->getSize(constraints_)));
  std::map<std::string, RenderBox*> byId;
  for (const auto& c : children_) {
    const auto& id = c->parentDataAs<MultiChildLayoutParentData>().id;
    if (byId.count(id)) throw platform::StateError("DUPLICATE_LAYOUT_ID", "two children with the id \"" + id + "\"");
    byId[id] = c.get();
  }
  delegate_->children_ = &byId;
  try {
    delegate_->performLayout(size());
  } catch (...) {
    delegate_->children_ = nullptr;
    throw;
  }
  delegate_->children_ = nullptr;
}

}  // namespace tarvik::engine
