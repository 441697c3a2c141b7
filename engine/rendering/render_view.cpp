#include "engine/rendering/render_view.hpp"

#include "engine/painting/rasterizer.hpp"

namespace tarvik::engine {

RenderView::RenderView(Configuration configuration)
    : configuration_(configuration), compositor_(std::make_unique<Compositor>()) {}

void RenderView::setConfiguration(const Configuration& c) {
  if (c == configuration_) return;
  configuration_ = c;
  if (auto t = std::dynamic_pointer_cast<TransformLayer>(layer_)) {
    t->setTransform(Matrix4::diagonal3Values(c.devicePixelRatio, c.devicePixelRatio));
  }
  markNeedsLayout();
}

void RenderView::prepareInitialFrame(PipelineOwner& owner) {
  auto root = std::make_shared<TransformLayer>(
      Matrix4::diagonal3Values(configuration_.devicePixelRatio, configuration_.devicePixelRatio));
  layer_ = root;
  attach(owner);
  relayoutBoundary_ = this;
  needsLayout_ = true;
  owner.addLayout(this);
  needsPaint_ = true;
  owner.addPaint(this);
  owner.requestVisualUpdate();
}

void RenderView::performLayout() {
  setSize(configuration_.size);
  constraints_ = BoxConstraints::tight(configuration_.size);
  if (child_) child_->layout(BoxConstraints::tight(configuration_.size));
}

void RenderView::paint(PaintingContext& context, Offset offset) {
  if (child_) context.paintChild(*child_, offset);
}

HitTestResult RenderView::hitTestAt(Offset position) {
  BoxHitTestResult result;
  if (child_) child_->hitTest(result, position);
  result.add(this);
  return result;
}

Rect RenderView::compositeFrame(RasterSurface& surface, Color background, bool fullRedraw) {
  const Size s{double(surface.width()), double(surface.height())};
  const bool resized = !(s == lastSurfaceSize_);
  lastSurfaceSize_ = s;
  return compositor_->composite(*layer_, surface, background, fullRedraw || resized);
}

}  // namespace tarvik::engine
