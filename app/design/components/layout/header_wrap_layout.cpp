#include "app/design/components/layout/header_wrap_layout.hpp"

#include "engine/widgets/basic.hpp"
#include "platform/base/errors.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik::kit {

using engine::BoxConstraints;
using engine::kInfinity;
using engine::RenderBox;

void RenderHeaderWrapLayout::setConfig(const Config& config) {
  if (config == config_) return;
  config_ = config;
  markNeedsLayout();
}

void RenderHeaderWrapLayout::setupParentData(engine::RenderObject& child) {
  if (!dynamic_cast<HeaderWrapParentData*>(child.parentData())) {
    child.setParentData(std::make_unique<HeaderWrapParentData>());
  }
}

RenderBox& RenderHeaderWrapLayout::leading() const {
  if (children_.size() != 2) throw platform::StateError("HEADER_WRAP_CHILDREN", "a header wrap layout needs two children");
  return *children_[0];
}

RenderBox& RenderHeaderWrapLayout::trailing() const {
  if (children_.size() != 2) throw platform::StateError("HEADER_WRAP_CHILDREN", "a header wrap layout needs two children");
  return *children_[1];
}

double RenderHeaderWrapLayout::trailingWidth() {
  return trailing().getDryLayout(BoxConstraints{0, kInfinity, 0, kInfinity}).width;
}

double RenderHeaderWrapLayout::rowWidth(const BoxConstraints& constraints) {
  return constraints.hasBoundedWidth() ? constraints.maxWidth : getMaxIntrinsicWidth(kInfinity);
}

bool RenderHeaderWrapLayout::wraps(double width) {
  const double left = width - trailingWidth() - config_.gap;
  if (std::isnan(left)) return false;
  return left < config_.minLeadingWidth;
}

double RenderHeaderWrapLayout::heightAt(const Measure& measure, double width) {
  if (wraps(width)) return measure(leading(), width) + config_.gap + measure(trailing(), width);
  const double tw = trailingWidth();
  return std::max(measure(leading(), std::max(0.0, width - tw - config_.gap)), measure(trailing(), tw));
}

double RenderHeaderWrapLayout::computeMinIntrinsicWidth(double) {
  return std::max(leading().getMinIntrinsicWidth(kInfinity), trailing().getMinIntrinsicWidth(kInfinity));
}

double RenderHeaderWrapLayout::computeMaxIntrinsicWidth(double) {
  return leading().getMaxIntrinsicWidth(kInfinity) + config_.gap + trailingWidth();
}

double RenderHeaderWrapLayout::computeMinIntrinsicHeight(double width) {
  return heightAt([](RenderBox& child, double w) { return child.getMinIntrinsicHeight(w); }, width);
}

double RenderHeaderWrapLayout::computeMaxIntrinsicHeight(double width) {
  return heightAt([](RenderBox& child, double w) { return child.getMaxIntrinsicHeight(w); }, width);
}

engine::Size RenderHeaderWrapLayout::computeDryLayout(const BoxConstraints& constraints) {
  const double width = rowWidth(constraints);
  const double height = heightAt(
      [](RenderBox& child, double w) { return child.getDryLayout(BoxConstraints{w, w, 0, kInfinity}).height; }, width);
  return constraints.constrain({width, height});
}

void RenderHeaderWrapLayout::performLayout() {
  const BoxConstraints& c = constraints();
  const double width = rowWidth(c);
  const bool rtl = config_.textDirection == engine::TextDirection::rtl;
  RenderBox& lead = leading();
  RenderBox& trail = trailing();
  auto& leadAt = lead.parentDataAs<HeaderWrapParentData>().offset;
  auto& trailAt = trail.parentDataAs<HeaderWrapParentData>().offset;
  double height = 0;
  if (wraps(width)) {
    const engine::Size l = layoutChild(lead, BoxConstraints{width, width, 0, kInfinity});
    const engine::Size t = layoutChild(trail, BoxConstraints{0, width, 0, kInfinity});
    leadAt = {0, 0};
    trailAt = {rtl ? width - t.width : 0, l.height + config_.gap};
    height = l.height + config_.gap + t.height;
  } else {
    const engine::Size t = layoutChild(trail, BoxConstraints{0, trailingWidth(), 0, kInfinity});
    const double leadWidth = std::max(0.0, width - t.width - config_.gap);
    const engine::Size l = layoutChild(lead, BoxConstraints{leadWidth, leadWidth, 0, kInfinity});
    height = std::max(l.height, t.height);
    leadAt = {rtl ? width - l.width : 0, (height - l.height) / 2};
    trailAt = {rtl ? 0 : width - t.width, (height - t.height) / 2};
  }
  setSize(c.constrain({width, height}));
}

HeaderWrapLayout::HeaderWrapLayout(Props p) : MultiChildRenderObjectWidget(p.key), props(std::move(p)) {
  const auto orEmpty = [](const engine::WidgetRef& child) {
    return child ? child : engine::WidgetRef(engine::SizedBox::shrink());
  };
  children_ = {orEmpty(props.leading), orEmpty(props.trailing)};
}

RenderHeaderWrapLayout::Config HeaderWrapLayout::config(engine::BuildContext& context) const {
  return {.minLeadingWidth = props.minLeadingWidth,
          .gap = props.gap,
          .crossAxisAlignment = engine::CrossAxisAlignment::center,
          .textDirection = props.textDirection.value_or(engine::Directionality::of(context))};
}

std::unique_ptr<engine::RenderObject> HeaderWrapLayout::createRenderObject(engine::BuildContext& context) const {
  return std::make_unique<RenderHeaderWrapLayout>(config(context));
}

void HeaderWrapLayout::updateRenderObject(engine::BuildContext& context, engine::RenderObject& renderObject) const {
  static_cast<RenderHeaderWrapLayout&>(renderObject).setConfig(config(context));
}

}  // namespace tarvik::kit
