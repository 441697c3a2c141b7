#include "engine/rendering/render_object.hpp"

#include "platform/base/errors.hpp"

#include <algorithm>

namespace tarvik::engine {

RenderObject::RenderObject() : parentData_(std::make_unique<ParentData>()) {}

RenderObject::~RenderObject() {
  if (owner_) owner_->forget(this);
}

void RenderObject::attach(PipelineOwner& owner) {
  owner_ = &owner;
  // Dirty flags set while detached are queued now.
  if (needsLayout_ && relayoutBoundary_) {
    needsLayout_ = false;
    markNeedsLayout();
  }
  if (needsCompositingBitsUpdate_) {
    needsCompositingBitsUpdate_ = false;
    markNeedsCompositingBitsUpdate();
  }
  if (needsPaint_ && layer_) {
    needsPaint_ = false;
    markNeedsPaint();
  }
  visitChildren([&](RenderObject& c) { c.attach(owner); });
}

void RenderObject::detach() {
  if (owner_) owner_->forget(this);
  owner_ = nullptr;
  visitChildren([](RenderObject& c) { c.detach(); });
}

void RenderObject::insertChild(std::unique_ptr<RenderObject>, RenderObject*) {
  throw platform::StateError("NO_CHILDREN", "this render object takes no children");
}
std::unique_ptr<RenderObject> RenderObject::removeChild(RenderObject&) {
  throw platform::StateError("NO_CHILDREN", "this render object takes no children");
}
void RenderObject::moveChild(RenderObject&, RenderObject*) {}

void RenderObject::markNeedsSemanticsUpdate() {
  for (RenderObject* o = this; o && !o->needsSemanticsUpdate_; o = o->parent_) o->needsSemanticsUpdate_ = true;
}

void RenderObject::setupParentData(RenderObject& child) {
  if (!child.parentData_) child.parentData_ = std::make_unique<ParentData>();
}

void RenderObject::adoptChild(RenderObject& child) {
  setupParentData(child);
  markNeedsSemanticsUpdate();
  markNeedsLayout();
  markNeedsCompositingBitsUpdate();
  child.parent_ = this;
  child.depth_ = depth_ + 1;
  child.visitChildren([](RenderObject& c) {
    std::function<void(RenderObject&)> redepth = [&](RenderObject& o) {
      o.depth_ = o.parent_->depth_ + 1;
      o.visitChildren(redepth);
    };
    redepth(c);
  });
  if (owner_) child.attach(*owner_);
}

void RenderObject::dropChild(RenderObject& child) {
  child.cleanRelayoutBoundary();
  child.parent_ = nullptr;
  if (owner_) child.detach();
  markNeedsSemanticsUpdate();
  markNeedsLayout();
  markNeedsCompositingBitsUpdate();
}

void RenderObject::cleanRelayoutBoundary() {
  if (relayoutBoundary_ != this) {
    relayoutBoundary_ = nullptr;
    visitChildren([](RenderObject& c) { c.cleanRelayoutBoundary(); });
  }
}

void RenderObject::markNeedsLayout() {
  markNeedsSemanticsUpdate();
  if (needsLayout_) return;
  const bool cleared = clearCachedLayoutData();
  if (!relayoutBoundary_) {
    needsLayout_ = true;
    if (parent_) markParentNeedsLayout();
    return;
  }
  if (relayoutBoundary_ != this || (cleared && parent_)) {
    markParentNeedsLayout();
    return;
  }
  needsLayout_ = true;
  if (owner_) {
    owner_->addLayout(this);
    owner_->requestVisualUpdate();
  }
}

void RenderObject::markParentNeedsLayout() {
  needsLayout_ = true;
  if (parent_ && !parent_->doingThisLayoutWithCallback_) parent_->markNeedsLayout();
}

void RenderObject::layoutInternal(bool parentUsesSize, bool tight, bool constraintsChanged) {
  const bool boundary = !parentUsesSize || sizedByParent() || tight || !parent_;
  RenderObject* newBoundary = boundary ? this : parent_->relayoutBoundary_;
  if (!needsLayout_ && !constraintsChanged && hasLaidOut_) {
    if (newBoundary != relayoutBoundary_) {
      relayoutBoundary_ = newBoundary;
      visitChildren([](RenderObject& c) {
        std::function<void(RenderObject&)> fix = [&](RenderObject& o) {
          if (o.relayoutBoundary_ != &o) {
            o.relayoutBoundary_ = o.parent_->relayoutBoundary_;
            o.visitChildren(fix);
          }
        };
        fix(c);
      });
    }
    return;
  }
  relayoutBoundary_ = newBoundary;
  if (sizedByParent()) performResize();
  if (owner_) ++owner_->layoutCounter();
  performLayout();
  needsLayout_ = false;
  hasLaidOut_ = true;
  markNeedsPaint();
}

void RenderObject::layoutWithoutResize() {
  if (owner_) ++owner_->layoutCounter();
  performLayout();
  needsLayout_ = false;
  hasLaidOut_ = true;
  markNeedsPaint();
}

void RenderObject::invokeLayoutCallback(const std::function<void()>& callback) {
  doingThisLayoutWithCallback_ = true;
  try {
    callback();
  } catch (...) {
    doingThisLayoutWithCallback_ = false;
    throw;
  }
  doingThisLayoutWithCallback_ = false;
}

void RenderObject::markNeedsCompositingBitsUpdate() {
  if (needsCompositingBitsUpdate_) return;
  needsCompositingBitsUpdate_ = true;
  if (parent_) {
    if (parent_->needsCompositingBitsUpdate_) return;
    if (!isRepaintBoundary() && !parent_->isRepaintBoundary()) {
      parent_->markNeedsCompositingBitsUpdate();
      return;
    }
  }
  if (owner_) owner_->addCompositingBits(this);
}

void RenderObject::updateCompositingBits() {
  if (!needsCompositingBitsUpdate_) return;
  const bool old = needsCompositing_;
  needsCompositing_ = false;
  visitChildren([&](RenderObject& c) {
    c.updateCompositingBits();
    if (c.needsCompositing_) needsCompositing_ = true;
  });
  if (isRepaintBoundary() || alwaysNeedsCompositing()) needsCompositing_ = true;
  if (!isRepaintBoundary() && layer_ && !alwaysNeedsCompositing() && old && !needsCompositing_) {
    // Layers pushed while compositing are rebuilt on the canvas path from now on.
  }
  needsCompositingBitsUpdate_ = false;
  if (old != needsCompositing_) {
    needsPaint_ = false;
    markNeedsPaint();
  }
}

void RenderObject::markNeedsPaint() {
  markNeedsSemanticsUpdate();
  if (needsPaint_) return;
  needsPaint_ = true;
  if (isRepaintBoundary() && layer_) {
    if (owner_) {
      owner_->addPaint(this);
      owner_->requestVisualUpdate();
    }
  } else if (parent_) {
    parent_->markNeedsPaint();
  } else if (owner_) {
    owner_->addPaint(this);
    owner_->requestVisualUpdate();
  }
}

void RenderObject::applyPaintTransform(const RenderObject&, Matrix4&) const {}

Matrix4 RenderObject::getTransformTo(const RenderObject* ancestor) const {
  std::vector<const RenderObject*> chain;
  for (const RenderObject* o = this; o && o != ancestor; o = o->parent_) chain.push_back(o);
  if (ancestor) chain.push_back(ancestor);
  // From the outermost down: each parent appends the transform to its child.
  Matrix4 m;
  for (std::size_t i = chain.size(); i-- > 1;) chain[i]->applyPaintTransform(*chain[i - 1], m);
  return m;
}

Image RenderObject::toImage(double pixelRatio) const {
  if (!layer_) throw platform::StateError("NOT_PAINTED", "toImage() before the boundary was painted");
  const Rect b = paintBounds();
  return rasterizeLayer(*layer_, b.size(), pixelRatio);
}

// --- PipelineOwner ---

void PipelineOwner::forget(RenderObject* o) {
  std::erase(needsLayout_, o);
  std::erase(needsPaint_, o);
  std::erase(needsCompositingBits_, o);
}

void PipelineOwner::flushLayout() {
  layoutCounter_ = 0;
  while (!needsLayout_.empty()) {
    auto dirty = std::move(needsLayout_);
    needsLayout_.clear();
    std::sort(dirty.begin(), dirty.end(), [](auto* a, auto* b) { return a->depth() < b->depth(); });
    for (auto* node : dirty) {
      if (node->needsLayout() && node->owner() == this) node->layoutWithoutResize();
    }
  }
  lastLayoutCount_ = layoutCounter_;
}

void PipelineOwner::flushCompositingBits() {
  auto dirty = std::move(needsCompositingBits_);
  needsCompositingBits_.clear();
  std::sort(dirty.begin(), dirty.end(), [](auto* a, auto* b) { return a->depth() < b->depth(); });
  for (auto* node : dirty) {
    if (node->needsCompositingBitsUpdate_ && node->owner() == this) node->updateCompositingBits();
  }
}

void PipelineOwner::flushPaint() {
  paintCounter_ = 0;
  auto dirty = std::move(needsPaint_);
  needsPaint_.clear();
  // Deepest first, so a parent repainting later re-adds an already fresh child layer.
  std::sort(dirty.begin(), dirty.end(), [](auto* a, auto* b) { return a->depth() > b->depth(); });
  for (auto* node : dirty) {
    if (node->needsPaint() && node->owner() == this && node->layer()) PaintingContext::repaintCompositedChild(*node);
  }
  lastPaintCount_ = paintCounter_;
}

// --- PaintingContext ---

PaintingContext::PaintingContext(ContainerLayer& container, Rect estimatedBounds)
    : container_(container), estimatedBounds_(estimatedBounds) {}

PaintingContext::~PaintingContext() { stopRecordingIfNeeded(); }

void PaintingContext::startRecording() { canvas_ = std::make_unique<Canvas>(); }

Canvas& PaintingContext::canvas() {
  if (!canvas_) startRecording();
  return *canvas_;
}

void PaintingContext::stopRecordingIfNeeded() {
  if (!canvas_) return;
  Picture picture = canvas_->endRecording();
  canvas_.reset();
  if (picture.opCount() > 0) container_.append(std::make_shared<PictureLayer>(std::move(picture)));
}

void PaintingContext::appendLayer(std::shared_ptr<Layer> layer) {
  stopRecordingIfNeeded();
  container_.append(std::move(layer));
}

void PaintingContext::repaintCompositedChild(RenderObject& child) {
  auto layer = std::dynamic_pointer_cast<OffsetLayer>(child.layer_);
  if (!layer) {
    layer = std::make_shared<OffsetLayer>();
    child.layer_ = layer;
  } else {
    layer->removeAllChildren();
  }
  PaintingContext context(*layer, child.paintBounds());
  if (child.owner_) ++child.owner_->paintCounter();
  child.needsPaint_ = false;
  child.paint(context, Offset{});
  context.stopRecordingIfNeeded();
}

void PaintingContext::paintChild(RenderObject& child, Offset offset) {
  if (child.isRepaintBoundary()) {
    stopRecordingIfNeeded();
    if (child.needsPaint_ || !child.layer_) repaintCompositedChild(child);
    auto layer = std::static_pointer_cast<OffsetLayer>(child.layer_);
    layer->setOffset(offset);
    appendLayer(layer);
  } else {
    if (child.owner_) ++child.owner_->paintCounter();
    child.needsPaint_ = false;
    child.paint(*this, offset);
  }
}

void PaintingContext::pushLayer(const std::shared_ptr<ContainerLayer>& layer,
                                const std::function<void(PaintingContext&, Offset)>& painter, Offset offset,
                                std::optional<Rect> childBounds) {
  if (layer->hasChildren()) layer->removeAllChildren();
  stopRecordingIfNeeded();
  appendLayer(layer);
  PaintingContext child(*layer, childBounds.value_or(estimatedBounds_));
  painter(child, offset);
  child.stopRecordingIfNeeded();
}

std::shared_ptr<ClipRectLayer> PaintingContext::pushClipRect(bool needsCompositing, Offset offset, const Rect& clip,
                                                             const std::function<void(PaintingContext&, Offset)>& painter,
                                                             Clip behavior, std::shared_ptr<ClipRectLayer> oldLayer) {
  if (behavior == Clip::none) {
    painter(*this, offset);
    return nullptr;
  }
  const Rect r = clip.shift(offset);
  if (needsCompositing) {
    auto layer = oldLayer ? oldLayer : std::make_shared<ClipRectLayer>();
    layer->setClipRect(r);
    layer->setClipBehavior(behavior);
    pushLayer(layer, painter, offset, r);
    return layer;
  }
  Canvas& c = canvas();
  c.save();
  c.clipRect(r, ClipOp::intersect, behavior != Clip::hardEdge);
  if (behavior == Clip::antiAliasWithSaveLayer) c.saveLayer(r, Paint{});
  painter(*this, offset);
  Canvas& after = canvas();
  if (behavior == Clip::antiAliasWithSaveLayer) after.restore();
  after.restore();
  return nullptr;
}

std::shared_ptr<ClipRRectLayer> PaintingContext::pushClipRRect(bool needsCompositing, Offset offset, const RRect& clip,
                                                               const std::function<void(PaintingContext&, Offset)>& painter,
                                                               Clip behavior, std::shared_ptr<ClipRRectLayer> oldLayer) {
  if (behavior == Clip::none) {
    painter(*this, offset);
    return nullptr;
  }
  const RRect r = clip.shift(offset);
  if (needsCompositing) {
    auto layer = oldLayer ? oldLayer : std::make_shared<ClipRRectLayer>();
    layer->setClipRRect(r);
    layer->setClipBehavior(behavior);
    pushLayer(layer, painter, offset, r.rect);
    return layer;
  }
  Canvas& c = canvas();
  c.save();
  c.clipRRect(r, behavior != Clip::hardEdge);
  if (behavior == Clip::antiAliasWithSaveLayer) c.saveLayer(r.rect, Paint{});
  painter(*this, offset);
  Canvas& after = canvas();
  if (behavior == Clip::antiAliasWithSaveLayer) after.restore();
  after.restore();
  return nullptr;
}

std::shared_ptr<ClipPathLayer> PaintingContext::pushClipPath(bool needsCompositing, Offset offset, const Path& clip,
                                                             const std::function<void(PaintingContext&, Offset)>& painter,
                                                             Clip behavior, std::shared_ptr<ClipPathLayer> oldLayer) {
  if (behavior == Clip::none) {
    painter(*this, offset);
    return nullptr;
  }
  const Path p = clip.shift(offset);
  if (needsCompositing) {
    auto layer = oldLayer ? oldLayer : std::make_shared<ClipPathLayer>();
    layer->setClipPath(p);
    layer->setClipBehavior(behavior);
    pushLayer(layer, painter, offset, p.getBounds());
    return layer;
  }
  Canvas& c = canvas();
  c.save();
  c.clipPath(p, behavior != Clip::hardEdge);
  if (behavior == Clip::antiAliasWithSaveLayer) c.saveLayer(p.getBounds(), Paint{});
  painter(*this, offset);
  Canvas& after = canvas();
  if (behavior == Clip::antiAliasWithSaveLayer) after.restore();
  after.restore();
  return nullptr;
}

std::shared_ptr<TransformLayer> PaintingContext::pushTransform(bool needsCompositing, Offset offset,
                                                               const Matrix4& transform,
                                                               const std::function<void(PaintingContext&, Offset)>& painter,
                                                               std::shared_ptr<TransformLayer> oldLayer) {
  Matrix4 effective = Matrix4::translationValues(offset.dx, offset.dy) * transform;
  effective.translate(-offset.dx, -offset.dy);
  if (needsCompositing) {
    auto layer = oldLayer ? oldLayer : std::make_shared<TransformLayer>();
    layer->setTransform(effective);
    pushLayer(layer, painter, offset);
    return layer;
  }
  Canvas& c = canvas();
  c.save();
  c.transform(effective);
  painter(*this, offset);
  canvas().restore();
  return nullptr;
}

std::shared_ptr<OpacityLayer> PaintingContext::pushOpacity(Offset offset, int alpha,
                                                           const std::function<void(PaintingContext&, Offset)>& painter,
                                                           std::shared_ptr<OpacityLayer> oldLayer) {
  auto layer = oldLayer ? oldLayer : std::make_shared<OpacityLayer>();
  layer->setAlpha(alpha);
  layer->setOffset(offset);
  pushLayer(layer, painter, Offset{});
  return layer;
}

}  // namespace tarvik::engine
