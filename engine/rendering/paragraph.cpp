#include "engine/rendering/paragraph.hpp"

#include <cmath>
#include <tuple>

namespace tarvik::engine {

void RenderParagraph::setConfig(const Config& c) {
  if (c == config_) return;
  // A theme animation changes only colours, every frame: keep the shaped lines and paint
  // them in the new colours.
  const auto layoutSettings = [](const Config& x) {
    return std::tie(x.textAlign, x.textDirection, x.softWrap, x.overflow, x.textScaleFactor, x.maxLines);
  };
  const bool onlyColours =
      layout_ && layoutSettings(c) == layoutSettings(config_) && differOnlyInColours(c.text, config_.text);
  config_ = c;
  measured_.reset();
  if (onlyColours) {
    layout_ = layout_->withColours(config_.text);
    markNeedsPaint();
    return;
  }
  layout_.reset();
  markNeedsLayout();
}

ParagraphStyle RenderParagraph::paragraphStyle() const {
  ParagraphStyle ps;
  ps.textAlign = config_.textAlign;
  ps.textDirection = config_.textDirection;
  ps.maxLines = config_.maxLines;
  ps.softWrap = config_.softWrap;
  ps.textScaleFactor = config_.textScaleFactor;
  if (config_.overflow == TextOverflow::ellipsis) {
    ps.ellipsis = "\u2026";
    // An ellipsis without a line limit cuts at one line, as a single-line label expects.
    if (ps.maxLines == 0 && !config_.softWrap) ps.maxLines = 1;
    if (ps.maxLines == 0) ps.ellipsis.clear();
  }
  return ps;
}

std::shared_ptr<const TextLayout> RenderParagraph::layoutFor(double minWidth, double maxWidth) const {
  const ParagraphStyle ps = paragraphStyle();
  const bool wrap = config_.softWrap || config_.overflow == TextOverflow::ellipsis;
  return TextLayout::layout(config_.text, ps, minWidth, wrap ? maxWidth : kInfinity);
}

double RenderParagraph::computeMinIntrinsicWidth(double) {
  return measureIntrinsicWidths(config_.text, paragraphStyle()).first;
}
double RenderParagraph::computeMaxIntrinsicWidth(double) {
  return measureMaxIntrinsicWidth(config_.text, paragraphStyle());
}
std::shared_ptr<const TextLayout> RenderParagraph::measure(double minWidth, double maxWidth) {
  if (measured_ && measured_->minWidth == minWidth && measured_->maxWidth == maxWidth) return measured_->layout;
  measured_ = Measured{minWidth, maxWidth, layoutFor(minWidth, maxWidth)};
  return measured_->layout;
}

bool RenderParagraph::clearCachedLayoutData() {
  measured_.reset();
  return RenderBox::clearCachedLayoutData();
}

double RenderParagraph::computeMinIntrinsicHeight(double w) { return measure(0, w)->height(); }
double RenderParagraph::computeMaxIntrinsicHeight(double w) { return measure(0, w)->height(); }

Size RenderParagraph::computeDryLayout(const BoxConstraints& c) {
  auto l = measure(c.minWidth, c.maxWidth);
  return c.constrain({l->width(), l->height()});
}

std::optional<double> RenderParagraph::computeDistanceToActualBaseline(TextBaseline b) {
  if (!layout_) return std::nullopt;
  return b == TextBaseline::alphabetic ? layout_->alphabeticBaseline() : layout_->ideographicBaseline();
}

std::optional<double> RenderParagraph::computeDryBaseline(const BoxConstraints& c, TextBaseline b) {
  auto l = measure(c.minWidth, c.maxWidth);
  return b == TextBaseline::alphabetic ? l->alphabeticBaseline() : l->ideographicBaseline();
}

void RenderParagraph::performLayout() {
  // A parent that measured the text first (a table sizing its rows by their highest cell)
  // usually lays it out at the widths it measured. The text cache may have dropped that
  // layout meanwhile when the parent measured many texts, so it is kept here.
  layout_ = measure(constraints_.minWidth, constraints_.maxWidth);
  measured_.reset();
  const Size textSize{layout_->width(), layout_->height()};
  setSize(constraints_.constrain(textSize));
  const bool overflowsWidth = size().width < textSize.width - 0.5;
  const bool overflowsHeight = size().height < textSize.height - 0.5 || layout_->didExceedMaxLines();
  needsClip_ = (overflowsWidth || overflowsHeight) && config_.overflow != TextOverflow::visible;
}

void RenderParagraph::paint(PaintingContext& context, Offset offset) {
  if (!layout_) return;
  Canvas& canvas = context.canvas();
  if (needsClip_) {
    canvas.save();
    canvas.clipRect(Rect::fromOffsetSize(offset, size()));
  }
  canvas.drawTextLayout(layout_, offset);
  if (needsClip_) canvas.restore();
}

TextPosition RenderParagraph::getPositionForOffset(Offset local) const {
  return layout_ ? layout_->getPositionForOffset(local) : TextPosition{};
}

Rect RenderParagraph::getCaretRect(TextPosition position) const {
  return layout_ ? layout_->getCaretRect(position) : Rect{};
}

}  // namespace tarvik::engine
