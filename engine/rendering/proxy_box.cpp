#include "engine/rendering/proxy_box.hpp"

#include <cmath>

namespace tarvik::engine {

// --- constrained ---

void RenderConstrainedBox::setAdditionalConstraints(const BoxConstraints& c) {
  if (c == additional_) return;
  additional_ = c;
  markNeedsLayout();
}

double RenderConstrainedBox::computeMinIntrinsicWidth(double h) {
  if (additional_.hasBoundedWidth() && additional_.hasTightWidth()) return additional_.minWidth;
  const double w = RenderProxyBox::computeMinIntrinsicWidth(h);
  return additional_.hasInfiniteWidth() ? w : additional_.constrainWidth(w);
}
double RenderConstrainedBox::computeMaxIntrinsicWidth(double h) {
  if (additional_.hasBoundedWidth() && additional_.hasTightWidth()) return additional_.minWidth;
  const double w = RenderProxyBox::computeMaxIntrinsicWidth(h);
  return additional_.hasInfiniteWidth() ? w : additional_.constrainWidth(w);
}
double RenderConstrainedBox::computeMinIntrinsicHeight(double width) {
  if (additional_.hasBoundedHeight() && additional_.hasTightHeight()) return additional_.minHeight;
  const double h = RenderProxyBox::computeMinIntrinsicHeight(width);
  return additional_.hasInfiniteHeight() ? h : additional_.constrainHeight(h);
}
double RenderConstrainedBox::computeMaxIntrinsicHeight(double width) {
  if (additional_.hasBoundedHeight() && additional_.hasTightHeight()) return additional_.minHeight;
  const double h = RenderProxyBox::computeMaxIntrinsicHeight(width);
  return additional_.hasInfiniteHeight() ? h : additional_.constrainHeight(h);
}
Size RenderConstrainedBox::computeDryLayout(const BoxConstraints& c) {
  const BoxConstraints e = additional_.enforce(c);
  return child_ ? child_->getDryLayout(e) : e.constrain(Size{});
}
std::optional<double> RenderConstrainedBox::computeDryBaseline(const BoxConstraints& c, TextBaseline b) {
  return child_ ? child_->getDryBaseline(additional_.enforce(c), b) : std::nullopt;
}
void RenderConstrainedBox::performLayout() {
  const BoxConstraints e = additional_.enforce(constraints_);
  if (child_) {
    child_->layout(e, true);
    setSize(child_->size());
  } else {
    setSize(e.constrain(Size{}));
  }
}

// --- limited ---

void RenderLimitedBox::setMaxWidth(double v) {
  if (v == maxWidth_) return;
  maxWidth_ = v;
  markNeedsLayout();
}
void RenderLimitedBox::setMaxHeight(double v) {
  if (v == maxHeight_) return;
  maxHeight_ = v;
  markNeedsLayout();
}
BoxConstraints RenderLimitedBox::limit(const BoxConstraints& c) const {
  return {c.minWidth, c.hasBoundedWidth() ? c.maxWidth : c.constrainWidth(maxWidth_), c.minHeight,
          c.hasBoundedHeight() ? c.maxHeight : c.constrainHeight(maxHeight_)};
}
Size RenderLimitedBox::computeDryLayout(const BoxConstraints& c) {
  if (child_) return c.constrain(child_->getDryLayout(limit(c)));
  return limit(c).constrain(Size{});
}
void RenderLimitedBox::performLayout() {
  if (child_) {
    child_->layout(limit(constraints_), true);
    setSize(constraints_.constrain(child_->size()));
  } else {
    setSize(limit(constraints_).constrain(Size{}));
  }
}

// --- aspect ratio ---

void RenderAspectRatio::setAspectRatio(double v) {
  if (v == aspectRatio_) return;
  aspectRatio_ = v;
  markNeedsLayout();
}
double RenderAspectRatio::computeMinIntrinsicWidth(double h) {
  if (std::isfinite(h)) return h * aspectRatio_;
  return child_ ? child_->getMinIntrinsicWidth(h) : 0;
}
double RenderAspectRatio::computeMaxIntrinsicWidth(double h) {
  if (std::isfinite(h)) return h * aspectRatio_;
  return child_ ? child_->getMaxIntrinsicWidth(h) : 0;
}
double RenderAspectRatio::computeMinIntrinsicHeight(double w) {
  if (std::isfinite(w)) return w / aspectRatio_;
  return child_ ? child_->getMinIntrinsicHeight(w) : 0;
}
double RenderAspectRatio::computeMaxIntrinsicHeight(double w) {
  if (std::isfinite(w)) return w / aspectRatio_;
  return child_ ? child_->getMaxIntrinsicHeight(w) : 0;
}
Size RenderAspectRatio::applyAspectRatio(const BoxConstraints& c) const {
  if (c.isTight()) return c.smallest();
  double width = c.maxWidth, height;
  if (std::isfinite(width)) {
    height = width / aspectRatio_;
  } else {
    height = c.maxHeight;
    width = height * aspectRatio_;
  }
  if (width > c.maxWidth) { width = c.maxWidth; height = width / aspectRatio_; }
  if (height > c.maxHeight) { height = c.maxHeight; width = height * aspectRatio_; }
  if (width < c.minWidth) { width = c.minWidth; height = width / aspectRatio_; }
  if (height < c.minHeight) { height = c.minHeight; width = height * aspectRatio_; }
  return c.constrain({width, height});
}
Size RenderAspectRatio::computeDryLayout(const BoxConstraints& c) { return applyAspectRatio(c); }
void RenderAspectRatio::performLayout() {
  setSize(applyAspectRatio(constraints_));
  if (child_) child_->layout(BoxConstraints::tight(size()));
}

// --- intrinsic width / height ---

BoxConstraints RenderIntrinsicWidth::childConstraints(const BoxConstraints& c) {
  if (!child_) return c;
  BoxConstraints r = c;
  if (!c.hasTightWidth()) {
    const double w = child_->getMaxIntrinsicWidth(c.maxHeight);
    r = r.tighten(w);
  }
  return r;
}
Size RenderIntrinsicWidth::computeDryLayout(const BoxConstraints& c) {
  return child_ ? child_->getDryLayout(childConstraints(c)) : c.smallest();
}
void RenderIntrinsicWidth::performLayout() {
  if (child_) {
    child_->layout(childConstraints(constraints_), true);
    setSize(child_->size());
  } else {
    setSize(constraints_.smallest());
  }
}

BoxConstraints RenderIntrinsicHeight::childConstraints(const BoxConstraints& c) {
  if (!child_) return c;
  BoxConstraints r = c;
  if (!c.hasTightHeight()) {
    const double h = child_->getMaxIntrinsicHeight(c.maxWidth);
    r = r.tighten(std::nullopt, h);
  }
  return r;
}
Size RenderIntrinsicHeight::computeDryLayout(const BoxConstraints& c) {
  return child_ ? child_->getDryLayout(childConstraints(c)) : c.smallest();
}
void RenderIntrinsicHeight::performLayout() {
  if (child_) {
    child_->layout(childConstraints(constraints_), true);
    setSize(child_->size());
  } else {
    setSize(constraints_.smallest());
  }
}

// --- opacity ---

void RenderOpacity::setOpacity(double v) {
  v = std::clamp(v, 0.0, 1.0);
  if (v == opacity_) return;
  const bool oldComposite = alwaysNeedsCompositing();
  opacity_ = v;
  alpha_ = int(std::lround(v * 255));
  if (oldComposite != alwaysNeedsCompositing()) markNeedsCompositingBitsUpdate();
  markNeedsPaint();
}

void RenderOpacity::paint(PaintingContext& context, Offset offset) {
  if (!child_ || alpha_ == 0) {
    opacityLayer_.reset();
    return;
  }
  if (alpha_ == 255) {
    opacityLayer_.reset();
    context.paintChild(*child_, offset);
    return;
  }
  opacityLayer_ = context.pushOpacity(offset, alpha_, [this](PaintingContext& c, Offset o) {
    c.paintChild(*child_, o);
  }, opacityLayer_);
}

// --- decorated ---

void RenderDecoratedBox::setDecoration(const BoxDecoration& d) {
  if (d == decoration_) return;
  decoration_ = d;
  markNeedsPaint();
}
void RenderDecoratedBox::setPosition(DecorationPosition p) {
  if (p == position_) return;
  position_ = p;
  markNeedsPaint();
}
void RenderDecoratedBox::setTextDirection(TextDirection d) {
  if (d == direction_) return;
  direction_ = d;
  markNeedsPaint();
}
void RenderDecoratedBox::paint(PaintingContext& context, Offset offset) {
  const Rect r = Rect::fromOffsetSize(offset, size());
  if (position_ == DecorationPosition::background) paintDecoration(context.canvas(), r, decoration_, direction_);
  if (child_) context.paintChild(*child_, offset);
  if (position_ == DecorationPosition::foreground) paintDecoration(context.canvas(), r, decoration_, direction_);
}

// --- custom paint ---

void RenderCustomPaint::setPainter(std::shared_ptr<const CustomPainter> p) {
  if (p == painter_) return;
  const bool repaint = !p || !painter_ || typeid(*p) != typeid(*painter_) || p->shouldRepaint(*painter_);
  painter_ = std::move(p);
  if (repaint) markNeedsPaint();
}
void RenderCustomPaint::setForegroundPainter(std::shared_ptr<const CustomPainter> p) {
  if (p == foreground_) return;
  const bool repaint = !p || !foreground_ || typeid(*p) != typeid(*foreground_) || p->shouldRepaint(*foreground_);
  foreground_ = std::move(p);
  if (repaint) markNeedsPaint();
}
void RenderCustomPaint::setPreferredSize(Size s) {
  if (s == preferredSize_) return;
  preferredSize_ = s;
  markNeedsLayout();
}
Size RenderCustomPaint::computeDryLayout(const BoxConstraints& c) {
  return child_ ? child_->getDryLayout(c) : c.constrain(preferredSize_);
}
void RenderCustomPaint::performLayout() {
  if (child_) {
    child_->layout(constraints_, true);
    setSize(child_->size());
  } else {
    setSize(constraints_.constrain(preferredSize_));
  }
}
void RenderCustomPaint::paint(PaintingContext& context, Offset offset) {
  auto run = [&](const CustomPainter& p) {
    Canvas& c = context.canvas();
    c.save();
    if (offset != Offset{}) c.translate(offset.dx, offset.dy);
    p.paint(c, size());
    context.canvas().restore();
  };
  if (painter_) run(*painter_);
  if (child_) context.paintChild(*child_, offset);
  if (foreground_) run(*foreground_);
}
bool RenderCustomPaint::hitTestChildren(BoxHitTestResult& result, Offset position) {
  if (foreground_) {
    if (auto h = foreground_->hitTest(position); h && *h) return true;
  }
  return RenderProxyBox::hitTestChildren(result, position);
}
bool RenderCustomPaint::hitTestSelf(Offset position) {
  if (!painter_) return false;
  return painter_->hitTest(position).value_or(true);
}

// --- clips ---

void RenderClip::setClipBehavior(Clip c) {
  if (c == behavior_) return;
  behavior_ = c;
  markNeedsPaint();
}
void RenderClip::setBorderRadius(const BorderRadius& r) {
  if (r == radius_) return;
  radius_ = r;
  markNeedsPaint();
}
void RenderClip::setRectClipper(std::shared_ptr<const CustomClipper<Rect>> c) {
  const bool reclip = !c || !rectClipper_ || typeid(*c) != typeid(*rectClipper_) || c->shouldReclip(*rectClipper_);
  rectClipper_ = std::move(c);
  if (reclip) markNeedsPaint();
}
void RenderClip::setRRectClipper(std::shared_ptr<const CustomClipper<RRect>> c) {
  const bool reclip = !c || !rrectClipper_ || typeid(*c) != typeid(*rrectClipper_) || c->shouldReclip(*rrectClipper_);
  rrectClipper_ = std::move(c);
  if (reclip) markNeedsPaint();
}
void RenderClip::setPathClipper(std::shared_ptr<const CustomClipper<Path>> c) {
  const bool reclip = !c || !pathClipper_ || typeid(*c) != typeid(*pathClipper_) || c->shouldReclip(*pathClipper_);
  pathClipper_ = std::move(c);
  if (reclip) markNeedsPaint();
}
void RenderClip::performLayout() {
  const Size old = hasSize() ? size() : Size{-1, -1};
  RenderProxyBox::performLayout();
  if (!(old == size())) markNeedsPaint();
}
Rect RenderClip::clipRect() const {
  return rectClipper_ ? rectClipper_->getClip(size()) : Rect::fromLTWH(0, 0, size().width, size().height);
}
RRect RenderClip::clipRRect() const {
  if (rrectClipper_) return rrectClipper_->getClip(size());
  return radius_.toRRect(Rect::fromLTWH(0, 0, size().width, size().height));
}
Path RenderClip::clipPath() const {
  if (pathClipper_) return pathClipper_->getClip(size());
  Path p;
  p.addOval(Rect::fromLTWH(0, 0, size().width, size().height));
  return p;
}
bool RenderClip::hitTest(BoxHitTestResult& result, Offset position) {
  if (behavior_ != Clip::none) {
    switch (shape_) {
      case ClipShape::rect:
        if (!clipRect().contains(position)) return false;
        break;
      case ClipShape::rrect:
        if (!clipRRect().contains(position)) return false;
        break;
      case ClipShape::oval:
      case ClipShape::path:
        if (!clipPath().contains(position)) return false;
        break;
    }
  }
  return RenderProxyBox::hitTest(result, position);
}
void RenderClip::paint(PaintingContext& context, Offset offset) {
  if (!child_) return;
  auto painter = [this](PaintingContext& c, Offset o) { c.paintChild(*child_, o); };
  if (behavior_ == Clip::none) {
    clipLayer_.reset();
    painter(context, offset);
    return;
  }
  switch (shape_) {
    case ClipShape::rect:
      clipLayer_ = context.pushClipRect(needsCompositing(), offset, clipRect(), painter, behavior_,
                                        std::dynamic_pointer_cast<ClipRectLayer>(clipLayer_));
      break;
    case ClipShape::rrect:
      clipLayer_ = context.pushClipRRect(needsCompositing(), offset, clipRRect(), painter, behavior_,
                                         std::dynamic_pointer_cast<ClipRRectLayer>(clipLayer_));
      break;
    case ClipShape::oval:
    case ClipShape::path:
      clipLayer_ = context.pushClipPath(needsCompositing(), offset, clipPath(), painter, behavior_,
                                        std::dynamic_pointer_cast<ClipPathLayer>(clipLayer_));
      break;
  }
}

// --- transform ---

void RenderTransform::setTransform(const Matrix4& t) {
  if (t == transform_) return;
  transform_ = t;
  markNeedsPaint();
}
void RenderTransform::setOrigin(std::optional<Offset> o) {
  if (o == origin_) return;
  origin_ = o;
  markNeedsPaint();
}
void RenderTransform::setAlignment(std::optional<Alignment> a) {
  if (a == alignment_) return;
  alignment_ = a;
  markNeedsPaint();
}
void RenderTransform::setTextDirection(TextDirection d) {
  if (d == direction_) return;
  direction_ = d;
  markNeedsPaint();
}
Matrix4 RenderTransform::effectiveTransform() const {
  if (!origin_ && !alignment_) return transform_;
  Offset shift;
  if (origin_) shift = *origin_;
  if (alignment_) shift += alignment_->resolve(direction_).alongOffset({size().width, size().height});
  Matrix4 m = Matrix4::translationValues(shift.dx, shift.dy);
  m.multiply(transform_);
  m.translate(-shift.dx, -shift.dy);
  return m;
}
void RenderTransform::applyPaintTransform(const RenderObject& child, Matrix4& transform) const {
  transform.multiply(effectiveTransform());
  (void)child;
}
bool RenderTransform::hitTest(BoxHitTestResult& result, Offset position) {
  // The child may be painted outside this box; test it regardless of the box's size.
  return hitTestChildren(result, position);
}
bool RenderTransform::hitTestChildren(BoxHitTestResult& result, Offset position) {
  if (!child_) return false;
  std::optional<Matrix4> m;
  if (transformHitTests_) m = effectiveTransform();
  return result.addWithPaintTransform(m, position, [this](BoxHitTestResult& r, Offset p) {
    return child_->hitTest(r, p);
  });
}
void RenderTransform::paint(PaintingContext& context, Offset offset) {
  if (!child_) return;
  const Matrix4 m = effectiveTransform();
  if (auto t = m.asTranslation()) {
    transformLayer_.reset();
    context.paintChild(*child_, offset + *t);
    return;
  }
  if (m.determinant() == 0) {
    transformLayer_.reset();
    return;
  }
  transformLayer_ = context.pushTransform(needsCompositing(), offset, m, [this](PaintingContext& c, Offset o) {
    c.paintChild(*child_, o);
  }, transformLayer_);
}

// --- fitted box ---

FittedSizes applyBoxFit(BoxFit fit, Size input, Size output) {
  if (input.height <= 0 || input.width <= 0 || output.height <= 0 || output.width <= 0) return {{}, {}};
  Size src, dst;
  switch (fit) {
    case BoxFit::fill: src = input; dst = output; break;
    case BoxFit::contain:
      src = input;
      dst = output.width / output.height > input.width / input.height
                ? Size{input.width * output.height / input.height, output.height}
                : Size{output.width, input.height * output.width / input.width};
      break;
    case BoxFit::cover:
      if (output.width / output.height > input.width / input.height) {
        src = {input.width, input.width * output.height / output.width};
      } else {
        src = {input.height * output.width / output.height, input.height};
      }
      dst = output;
      break;
    case BoxFit::fitWidth:
      src = {input.width, input.width * output.height / output.width};
      dst = {output.width, src.height * output.width / src.width};
      if (src.height > input.height) { src = input; dst = {output.width, input.height * output.width / input.width}; }
      break;
    case BoxFit::fitHeight:
      src = {input.height * output.width / output.height, input.height};
      dst = {src.width * output.height / src.height, output.height};
      if (src.width > input.width) { src = input; dst = {input.width * output.height / input.height, output.height}; }
      break;
    case BoxFit::none:
      src = {std::min(input.width, output.width), std::min(input.height, output.height)};
      dst = src;
      break;
    case BoxFit::scaleDown:
      src = input;
      dst = input;
      {
        const double s = std::min(output.width / input.width, output.height / input.height);
        if (s < 1) dst = input * s;
      }
      break;
  }
  return {src, dst};
}

void RenderFittedBox::setFit(BoxFit f) {
  if (f == fit_) return;
  fit_ = f;
  markNeedsLayout();
}
void RenderFittedBox::setAlignment(Alignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  markNeedsPaint();
}
void RenderFittedBox::setClipBehavior(Clip c) {
  if (c == clip_) return;
  clip_ = c;
  markNeedsPaint();
}
Size RenderFittedBox::computeDryLayout(const BoxConstraints& c) {
  if (!child_) return c.smallest();
  const Size childSize = child_->getDryLayout(BoxConstraints{});
  if (fit_ == BoxFit::scaleDown) {
    const Size unconstrained = c.loosen().constrainSizeAndAttemptToPreserveAspectRatio(childSize);
    return c.constrain(unconstrained);
  }
  return c.constrainSizeAndAttemptToPreserveAspectRatio(childSize);
}
void RenderFittedBox::performLayout() {
  if (!child_) {
    setSize(constraints_.smallest());
    return;
  }
  child_->layout(BoxConstraints{}, true);
  if (fit_ == BoxFit::scaleDown) {
    setSize(constraints_.constrain(constraints_.loosen().constrainSizeAndAttemptToPreserveAspectRatio(child_->size())));
  } else {
    setSize(constraints_.constrainSizeAndAttemptToPreserveAspectRatio(child_->size()));
  }
}
Matrix4 RenderFittedBox::fitTransform() const {
  if (!child_) return {};
  const Size childSize = child_->size();
  const FittedSizes sizes = applyBoxFit(fit_, childSize, size());
  if (sizes.source.isEmpty()) return Matrix4::diagonal3Values(0, 0);
  const double sx = sizes.destination.width / sizes.source.width;
  const double sy = sizes.destination.height / sizes.source.height;
  const Rect source = Rect::fromOffsetSize(alignment_.inscribe(sizes.source, childSize), sizes.source);
  const Rect dest = Rect::fromOffsetSize(alignment_.inscribe(sizes.destination, size()), sizes.destination);
  Matrix4 m = Matrix4::translationValues(dest.left, dest.top);
  m.scale(sx, sy);
  m.translate(-source.left, -source.top);
  return m;
}
void RenderFittedBox::applyPaintTransform(const RenderObject&, Matrix4& transform) const {
  transform.multiply(fitTransform());
}
bool RenderFittedBox::hitTestChildren(BoxHitTestResult& result, Offset position) {
  if (!child_ || size().isEmpty()) return false;
  return result.addWithPaintTransform(fitTransform(), position, [this](BoxHitTestResult& r, Offset p) {
    return child_->hitTest(r, p);
  });
}
void RenderFittedBox::paint(PaintingContext& context, Offset offset) {
  if (!child_ || size().isEmpty() || child_->size().isEmpty()) return;
  const Matrix4 m = fitTransform();
  auto paintIt = [&](PaintingContext& c, Offset o) {
    transformLayer_ = c.pushTransform(needsCompositing(), o, m, [this](PaintingContext& cc, Offset oo) {
      cc.paintChild(*child_, oo);
    }, transformLayer_);
  };
  if (clip_ != Clip::none) {
    context.pushClipRect(needsCompositing(), offset, Rect::fromLTWH(0, 0, size().width, size().height), paintIt, clip_);
  } else {
    paintIt(context, offset);
  }
}

// --- offstage ---

void RenderOffstage::setOffstage(bool v) {
  if (v == offstage_) return;
  offstage_ = v;
  markNeedsLayout();
}
Size RenderOffstage::computeDryLayout(const BoxConstraints& c) {
  return offstage_ ? c.smallest() : RenderProxyBox::computeDryLayout(c);
}
std::optional<double> RenderOffstage::computeDistanceToActualBaseline(TextBaseline b) {
  return offstage_ ? std::nullopt : RenderProxyBox::computeDistanceToActualBaseline(b);
}
void RenderOffstage::performLayout() {
  if (offstage_) {
    setSize(constraints_.smallest());
    if (child_) child_->layout(constraints_);
  } else {
    RenderProxyBox::performLayout();
  }
}
void RenderOffstage::paint(PaintingContext& context, Offset offset) {
  if (offstage_) return;
  RenderProxyBox::paint(context, offset);
}

// --- filters ---

void RenderBackdropFilter::setFilter(const ImageFilter& f) {
  if (f == filter_) return;
  filter_ = f;
  markNeedsPaint();
}
void RenderBackdropFilter::setBlendMode(BlendMode b) {
  if (b == blend_) return;
  blend_ = b;
  markNeedsPaint();
}
void RenderBackdropFilter::setEnabled(bool e) {
  if (e == enabled_) return;
  enabled_ = e;
  markNeedsCompositingBitsUpdate();
  markNeedsPaint();
}
void RenderBackdropFilter::paint(PaintingContext& context, Offset offset) {
  if (!child_) return;
  if (!enabled_) {
    filterLayer_.reset();
    context.paintChild(*child_, offset);
    return;
  }
  if (!filterLayer_) filterLayer_ = std::make_shared<BackdropFilterLayer>();
  filterLayer_->setFilter(filter_);
  filterLayer_->setBlendMode(blend_);
  context.pushLayer(filterLayer_, [this](PaintingContext& c, Offset o) { c.paintChild(*child_, o); }, offset);
}

void RenderImageFiltered::setFilter(const ImageFilter& f) {
  if (f == filter_) return;
  filter_ = f;
  markNeedsPaint();
}
void RenderImageFiltered::setEnabled(bool e) {
  if (e == enabled_) return;
  enabled_ = e;
  markNeedsCompositingBitsUpdate();
  markNeedsPaint();
}
void RenderImageFiltered::paint(PaintingContext& context, Offset offset) {
  if (!child_) return;
  if (!enabled_) {
    filterLayer_.reset();
    context.paintChild(*child_, offset);
    return;
  }
  if (!filterLayer_) filterLayer_ = std::make_shared<ImageFilterLayer>();
  filterLayer_->setImageFilter(filter_);
  filterLayer_->setOffset(offset);
  context.pushLayer(filterLayer_, [this](PaintingContext& c, Offset o) { c.paintChild(*child_, o); }, Offset{});
}

void RenderColorFiltered::setFilter(const ColorFilter& f) {
  if (f == filter_) return;
  filter_ = f;
  markNeedsPaint();
}
void RenderColorFiltered::paint(PaintingContext& context, Offset offset) {
  if (!child_) return;
  if (!filterLayer_) filterLayer_ = std::make_shared<ColorFilterLayer>();
  filterLayer_->setColorFilter(filter_);
  context.pushLayer(filterLayer_, [this](PaintingContext& c, Offset o) { c.paintChild(*child_, o); }, offset);
}

}  // namespace tarvik::engine
