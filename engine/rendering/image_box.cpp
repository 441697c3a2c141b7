#include "engine/rendering/image_box.hpp"

namespace tarvik::engine {

void RenderImage::setConfig(const Config& c) {
  if (c == config_) return;
  const bool relayout = !(c.image == config_.image && c.svg == config_.svg && c.width == config_.width &&
                          c.height == config_.height && c.scale == config_.scale);
  config_ = c;
  if (relayout) {
    markNeedsLayout();
  } else {
    markNeedsPaint();
  }
}

Size RenderImage::intrinsic() const {
  if (config_.image) return config_.image.size() / std::max(1e-6, config_.scale);
  if (config_.svg) return config_.svg.intrinsicSize();
  return {};
}

Size RenderImage::sizeFor(const BoxConstraints& input) const {
  const BoxConstraints c = BoxConstraints::tightFor(config_.width, config_.height).enforce(input);
  const Size natural = intrinsic();
  if (natural.isEmpty()) return c.smallest();
  return c.constrainSizeAndAttemptToPreserveAspectRatio(natural);
}

void RenderImage::paint(PaintingContext& context, Offset offset) {
  const Size natural = intrinsic();
  if (natural.isEmpty() || size().isEmpty()) return;
  const Rect box = Rect::fromOffsetSize(offset, size());
  const FittedSizes fitted = applyBoxFit(config_.fit, natural, size());
  const Offset destTopLeft = config_.alignment.inscribe(fitted.destination, size()) + offset;
  const Rect dst = Rect::fromOffsetSize(destTopLeft, fitted.destination);
  Canvas& canvas = context.canvas();
  const bool clip = !box.containsRect(dst);
  if (clip) {
    canvas.save();
    canvas.clipRect(box);
  }
  if (config_.opacity < 1) canvas.saveLayerAlpha(box, config_.opacity);
  if (config_.svg) {
    // Fitting for SVGs scales the whole document; the source rectangle is the document.
    const Rect whole = Rect::fromOffsetSize(
        destTopLeft - Offset{(natural.width - fitted.source.width) / 2 * fitted.destination.width / fitted.source.width,
                             (natural.height - fitted.source.height) / 2 * fitted.destination.height / fitted.source.height},
        {natural.width * fitted.destination.width / fitted.source.width,
         natural.height * fitted.destination.height / fitted.source.height});
    canvas.drawSvg(config_.svg, whole, config_.color);
  } else {
    const Rect srcLogical = Rect::fromOffsetSize(config_.alignment.inscribe(fitted.source, natural), fitted.source);
    const Rect src = srcLogical.scale(config_.scale);
    Paint p;
    p.filterQuality = config_.filterQuality;
    if (config_.color) p.colorFilter = ColorFilter::mode(*config_.color, config_.colorBlendMode);
    canvas.drawImageRect(config_.image, src, dst, p);
  }
  if (config_.opacity < 1) canvas.restore();
  if (clip) canvas.restore();
}

}  // namespace tarvik::engine
