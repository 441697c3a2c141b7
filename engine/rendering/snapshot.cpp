#include "engine/rendering/snapshot.hpp"

#include <typeinfo>

namespace tarvik::engine {

void SnapshotController::setAllowSnapshotting(bool allow) {
  if (allow == allow_) return;
  allow_ = allow;
  notifyListeners();
}

RenderSnapshot::RenderSnapshot(std::shared_ptr<SnapshotController> controller, std::shared_ptr<SnapshotPainter> painter,
                               SnapshotMode mode, bool autoresize, double devicePixelRatio)
    : controller_(std::move(controller)),
      painter_(std::move(painter)),
      mode_(mode),
      autoresize_(autoresize),
      ratio_(devicePixelRatio) {}

RenderSnapshot::~RenderSnapshot() = default;

void RenderSnapshot::listen() {
  controllerSub_ = {};
  painterSub_ = {};
  if (!attached()) return;
  if (controller_) {
    controllerSub_ = controller_->addListener([this] {
      dropImage();
      markNeedsPaint();
    });
  }
  if (painter_) painterSub_ = painter_->addListener([this] { markNeedsPaint(); });
}

void RenderSnapshot::dropImage() { image_.reset(); }

void RenderSnapshot::setController(std::shared_ptr<SnapshotController> controller) {
  if (controller == controller_) return;
  const bool wasAllowed = controller_ && controller_->allowSnapshotting();
  controller_ = std::move(controller);
  listen();
  dropImage();
  if (wasAllowed != (controller_ && controller_->allowSnapshotting()) || wasAllowed) markNeedsPaint();
}

void RenderSnapshot::setPainter(std::shared_ptr<SnapshotPainter> painter) {
  if (painter == painter_) return;
  const bool repaint = !painter || !painter_ || typeid(*painter) != typeid(*painter_) || painter->shouldRepaint(*painter_);
  painter_ = std::move(painter);
  listen();
  if (repaint) markNeedsPaint();
}

void RenderSnapshot::setAutoresize(bool autoresize) {
  if (autoresize == autoresize_) return;
  autoresize_ = autoresize;
  markNeedsPaint();
}

void RenderSnapshot::setDevicePixelRatio(double ratio) {
  if (ratio == ratio_) return;
  ratio_ = ratio;
  dropImage();
  markNeedsPaint();
}

void RenderSnapshot::attach(PipelineOwner& owner) {
  RenderProxyBox::attach(owner);
  listen();
}

void RenderSnapshot::detach() {
  controllerSub_ = {};
  painterSub_ = {};
  dropImage();
  RenderProxyBox::detach();
}

void RenderSnapshot::dispose() {
  controllerSub_ = {};
  painterSub_ = {};
  dropImage();
  RenderProxyBox::dispose();
}

Image RenderSnapshot::capture() {
  // The child paints into a layer of its own that never joins the scene; repaint
  // boundaries below keep their retained layers and are only borrowed here.
  auto layer = std::make_shared<OffsetLayer>();
  {
    PaintingContext context(*layer, Rect::fromLTWH(0, 0, size().width, size().height));
    context.paintChild(*child_, Offset{});
    context.stopRecordingIfNeeded();
  }
  ++captures_;
  Image image = rasterizeLayer(*layer, size(), ratio_);
  layer->removeAllChildren();
  return image;
}

void RenderSnapshot::paint(PaintingContext& context, Offset offset) {
  const SnapshotPainter::ChildPainter paintChild = [this](PaintingContext& c, Offset o) {
    if (child_) c.paintChild(*child_, o);
  };
  if (!controller_ || !controller_->allowSnapshotting() || !child_ || size().isEmpty()) {
    dropImage();
    if (painter_) {
      painter_->paint(context, offset, size(), paintChild);
    } else {
      paintChild(context, offset);
    }
    return;
  }
  if (image_ && autoresize_ && imageSize_ != size()) dropImage();
  if (!image_) {
    image_ = capture();
    imageSize_ = size();
  }
  if (painter_) {
    painter_->paintSnapshot(context, offset, size(), *image_, imageSize_, ratio_);
  } else {
    context.canvas().drawImageRect(*image_, Rect::fromLTWH(0, 0, image_->width(), image_->height()),
                                   Rect::fromLTWH(offset.dx, offset.dy, imageSize_.width, imageSize_.height),
                                   Paint{.filterQuality = FilterQuality::medium});
  }
}

}  // namespace tarvik::engine
