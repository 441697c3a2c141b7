#include "app/design/components/overlay/popover_layout.hpp"

#include "engine/widgets/widgets_binding.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik::kit {

namespace popover_layout_detail {

using engine::kInfinity;

struct Extent {
  double min = 0;
  double max = kInfinity;
};

/// The bounds one rule gives along one axis; `intrinsic` is asked only by the rules that
/// read the content.
template <class Intrinsic>
Extent extentFor(CorePopoverConstraint rule, std::optional<double> anchor, double incomingMax, Intrinsic intrinsic) {
  auto content = [&] {
    const double value = intrinsic();
    return std::isfinite(value) ? value : incomingMax;
  };
  if (!anchor && (rule == CorePopoverConstraint::anchorFixedSize || rule == CorePopoverConstraint::atMostAnchor ||
                  rule == CorePopoverConstraint::atLeastAnchor)) {
    return {0, incomingMax};
  }
  switch (rule) {
    case CorePopoverConstraint::anchorFixedSize: return {*anchor, *anchor};
    case CorePopoverConstraint::atMostAnchor: return {0, *anchor};
    case CorePopoverConstraint::atLeastAnchor: {
      const double value = intrinsic();
      return {*anchor, std::isfinite(value) ? std::max(*anchor, value) : incomingMax};
    }
    case CorePopoverConstraint::flexible: return {0, incomingMax};
    case CorePopoverConstraint::contentWidth: return {0, std::max(0.0, content())};
  }
  return {0, incomingMax};
}

/// Where the panel starts along one axis, and its margin edges.
struct AxisPlacement {
  double start = 0;
  double low = 0;
  double high = 0;
};

struct AxisChoice {
  AxisPlacement placed;
  /// Mirrored to the other side of the anchor (through the anchor's centre).
  AxisPlacement flipped;
  bool overflows = false;
};

/// One axis: the panel's alignment point `align` on the anchor point `at`; the flip uses
/// the mirrored panel alignment and the anchor point mirrored by `anchorExtent`.
AxisChoice placeAlong(double at, double extent, double align, double anchorAlign, double marginLow,
                      double marginHigh, double limit, double anchorExtent) {
  auto place = [&](double start) { return AxisPlacement{start, start - marginLow, start + extent + marginHigh}; };
  AxisChoice choice;
  choice.placed = place(at - extent / 2 - align * extent / 2);
  choice.flipped = place(at - extent / 2 + align * extent / 2 - anchorExtent * anchorAlign);
  choice.overflows = choice.placed.low < 0 || choice.placed.high > limit;
  return choice;
}

}  // namespace popover_layout_detail

RenderPopoverLayout::RenderPopoverLayout(PopoverLayoutConfig config, PostFrame postFrame)
    : config_(std::move(config)), postFrame_(std::move(postFrame)) {}

void RenderPopoverLayout::setConfig(const PopoverLayoutConfig& config) {
  if (config == config_) return;
  config_ = config;
  markNeedsLayout();
}

engine::BoxConstraints RenderPopoverLayout::constraintsForChild(const engine::BoxConstraints& constraints) {
  using namespace popover_layout_detail;
  const std::optional<double> anchorWidth =
      config_.anchorSize ? std::optional<double>(config_.anchorSize->width) : std::nullopt;
  const std::optional<double> anchorHeight =
      config_.anchorSize ? std::optional<double>(config_.anchorSize->height) : std::nullopt;
  const Extent width = extentFor(config_.widthConstraint, anchorWidth, constraints.maxWidth,
                                 [&] { return child_ ? child_->getMaxIntrinsicWidth(kInfinity) : 0.0; });
  Extent height = extentFor(config_.heightConstraint, anchorHeight, constraints.maxHeight,
                            [&] { return child_ ? child_->getMaxIntrinsicHeight(kInfinity) : 0.0; });
  if (config_.fitInsets) {
    const double fit = std::max(0.0, constraints.maxHeight - config_.fitInsets->top - config_.fitInsets->bottom);
    height.max = std::min(height.max, fit);
    height.min = std::min(height.min, height.max);
  }
  return {width.min, width.max, height.min, height.max};
}

void RenderPopoverLayout::performLayout() {
  using namespace popover_layout_detail;
  setSize(constraints_.biggest());
  if (!child_) return;
  const engine::Size panel = layoutChild(*child_, constraintsForChild(constraints_));
  const double w = panel.width, h = panel.height;
  const double layoutWidth = size_.width, layoutHeight = size_.height;
  const engine::Offset anchor = config_.position;
  const engine::Alignment a = config_.alignment;
  const engine::Alignment b = config_.anchorAlignment;
  const engine::EdgeInsets& m = config_.margin;
  engine::Offset extra = config_.offset.value_or(engine::Offset{});
  const engine::Size anchorSize = config_.anchorSize.value_or(engine::Size{});

  const auto horizontal = placeAlong(anchor.dx, w, a.x, b.x, m.left, m.right, layoutWidth, anchorSize.width);
  const auto vertical = placeAlong(anchor.dy, h, a.y, b.y, m.top, m.bottom, layoutHeight, anchorSize.height);
  invertedHorizontally_ = config_.allowInvertHorizontal && horizontal.overflows;
  invertedVertically_ = config_.allowInvertVertical && vertical.overflows;
  const AxisPlacement& px = invertedHorizontally_ ? horizontal.flipped : horizontal.placed;
  const AxisPlacement& py = invertedVertically_ ? vertical.flipped : vertical.placed;
  if (invertedHorizontally_) extra.dx = -extra.dx;
  if (invertedVertically_) extra.dy = -extra.dy;
  const double x = px.start, left = px.low, right = px.high;
  const double y = py.start, top = py.low, bottom = py.high;
  reportFlip();

  const double sx = left < 0 ? -left : (right > layoutWidth ? layoutWidth - right : 0);
  const double sy = top < 0 ? -top : (bottom > layoutHeight ? layoutHeight - bottom : 0);
  engine::Offset offset{x + sx + extra.dx, y + sy + extra.dy};
  if (config_.fitInsets) {
    const double fit = std::max(0.0, layoutHeight - config_.fitInsets->top - config_.fitInsets->bottom);
    if (h >= fit) offset.dy = config_.fitInsets->top;
  }
  child_->boxParentData().offset = offset;
  reportGeometry(offset, panel);
}

engine::Offset RenderPopoverLayout::panelOffset() const {
  return child_ ? child_->boxParentData().offset : engine::Offset{};
}

void RenderPopoverLayout::reportFlip() {
  if (!onFlipResolved_) return;
  const std::pair<bool, bool> flip{invertedHorizontally_, invertedVertically_};
  if (reportedFlip_ == flip) return;
  reportedFlip_ = flip;
  if (!postFrame_) return;
  postFrame_([weak = weak_.weak(), flip] {
    if (!weak || !weak->attached() || !weak->onFlipResolved_) return;
    weak->onFlipResolved_(flip.first, flip.second);
  });
}

void RenderPopoverLayout::reportGeometry(engine::Offset offset, engine::Size size) {
  if (!onGeometry_) return;
  const PanelGeometry geometry{offset, size};
  if (reportedGeometry_ == geometry) return;
  reportedGeometry_ = geometry;
  if (!postFrame_) return;
  postFrame_([weak = weak_.weak(), geometry] {
    if (!weak || !weak->attached() || !weak->onGeometry_) return;
    weak->onGeometry_(geometry);
  });
}

engine::Matrix4 RenderPopoverLayout::effectiveTransform() const {
  if (!child_ || config_.scale == 1) return engine::Matrix4::identity();
  engine::Alignment origin = config_.transformAlignment;
  if (invertedHorizontally_) origin.x = -origin.x;
  if (invertedVertically_) origin.y = -origin.y;
  const engine::Size panel = child_->size();
  const engine::Offset at = panelOffset() + engine::Offset{(origin.x + 1) / 2 * panel.width, (origin.y + 1) / 2 * panel.height};
  engine::Matrix4 m = engine::Matrix4::translationValues(at.dx, at.dy);
  m.scale(config_.scale, config_.scale, 1);
  m.translate(-at.dx, -at.dy);
  return m;
}

void RenderPopoverLayout::paint(engine::PaintingContext& context, engine::Offset offset) {
  if (!child_) return;
  const engine::Matrix4 m = effectiveTransform();
  const engine::Offset childOffset = panelOffset();
  if (auto t = m.asTranslation()) {
    transformLayer_.reset();
    context.paintChild(*child_, offset + childOffset + *t);
    return;
  }
  const double det = m.determinant();
  if (det == 0 || !std::isfinite(det)) {
    transformLayer_.reset();
    return;
  }
  transformLayer_ = context.pushTransform(
      needsCompositing(), offset, m,
      [this, childOffset](engine::PaintingContext& c, engine::Offset o) { c.paintChild(*child_, o + childOffset); },
      transformLayer_);
}

void RenderPopoverLayout::applyPaintTransform(const engine::RenderObject& child, engine::Matrix4& transform) const {
  (void)child;
  transform.multiply(effectiveTransform());
  const engine::Offset o = panelOffset();
  transform.translate(o.dx, o.dy);
}

bool RenderPopoverLayout::hitTest(engine::BoxHitTestResult& result, engine::Offset position) {
  // Never hit itself: pointers beside the panel reach what lies below in the overlay.
  return hitTestChildren(result, position);
}

bool RenderPopoverLayout::hitTestChildren(engine::BoxHitTestResult& result, engine::Offset position) {
  if (!child_) return false;
  const engine::Matrix4 m = effectiveTransform();
  const double det = m.determinant();
  if (det == 0 || !std::isfinite(det)) return false;
  return result.addWithPaintTransform(m, position, [this](engine::BoxHitTestResult& r, engine::Offset p) {
    return r.addWithPaintOffset(panelOffset(), p,
                                [this](engine::BoxHitTestResult& rr, engine::Offset pp) { return child_->hitTest(rr, pp); });
  });
}

std::unique_ptr<engine::RenderObject> PopoverLayout::createRenderObject(engine::BuildContext& context) const {
  engine::Scheduler* scheduler = &context.binding().scheduler();
  auto render = std::make_unique<RenderPopoverLayout>(
      props.config, [scheduler](std::function<void()> callback) { scheduler->addPostFrameCallback(std::move(callback)); });
  render->setOnFlipResolved(props.onFlipResolved);
  render->setOnGeometry(props.onGeometry);
  return render;
}

void PopoverLayout::updateRenderObject(engine::BuildContext&, engine::RenderObject& renderObject) const {
  auto& render = static_cast<RenderPopoverLayout&>(renderObject);
  render.setConfig(props.config);
  render.setOnFlipResolved(props.onFlipResolved);
  render.setOnGeometry(props.onGeometry);
}

engine::BoxConstraints RenderHugWhenUnbounded::childConstraints(const engine::BoxConstraints& constraints) {
  if (std::isfinite(constraints.maxWidth) || !child_) return constraints;
  const double width = child_->getMaxIntrinsicWidth(constraints.maxHeight);
  return constraints.tighten(width);
}

engine::Size RenderHugWhenUnbounded::computeDryLayout(const engine::BoxConstraints& constraints) {
  if (!child_) return constraints.smallest();
  return child_->getDryLayout(childConstraints(constraints));
}

std::optional<double> RenderHugWhenUnbounded::computeDryBaseline(const engine::BoxConstraints& constraints,
                                                                 engine::TextBaseline baseline) {
  if (!child_) return std::nullopt;
  return child_->getDryBaseline(childConstraints(constraints), baseline);
}

void RenderHugWhenUnbounded::performLayout() {
  if (!child_) {
    setSize(constraints_.smallest());
    return;
  }
  setSize(layoutChild(*child_, childConstraints(constraints_)));
}

}  // namespace tarvik::kit
