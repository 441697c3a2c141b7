#include "engine/editing/render_editable.hpp"

#include "engine/painting/paint.hpp"
#include "engine/painting/picture.hpp"
#include "engine/rendering/layer.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik::engine {

void RenderEditable::setConfig(Config c) {
  if (c == config_) return;
  const bool textChanged = c.text != config_.text || !(c.composing == config_.composing);
  const bool styleChanged = !(c.style == config_.style) || c.textAlign != config_.textAlign ||
                            c.textDirection != config_.textDirection || c.textScaleFactor != config_.textScaleFactor;
  const bool shapeChanged = c.maxLines != config_.maxLines || c.minLines != config_.minLines ||
                            c.cursorWidth != config_.cursorWidth || c.placeholder != config_.placeholder ||
                            !(c.placeholderStyle == config_.placeholderStyle);
  const bool selectionChanged = !(c.selection == config_.selection);
  config_ = std::move(c);
  if (styleChanged || shapeChanged) {
    lines_.clear();
    emptyLine_.reset();
    placeholderLayout_.reset();
  }
  if (textChanged || styleChanged || shapeChanged) linesDirty_ = true;
  if (!styleChanged && !shapeChanged && (textChanged || (selectionChanged && revealCaret_)) && relayoutInPlace()) {
    markNeedsPaint();
  } else if (textChanged || styleChanged || shapeChanged || (selectionChanged && revealCaret_)) {
    markNeedsLayout();
  } else {
    markNeedsPaint();
  }
}

bool RenderEditable::relayoutInPlace() {
  // Typing rarely changes the field's size. When it does not, the new lines are laid out
  // here and only the field repaints: its ancestors (a decorated, blurred surface around
  // it, the page) neither lay out nor paint again. Whoever read our intrinsic sizes gets
  // a full layout instead.
  if (!hasSize() || needsLayout() || !std::isfinite(constraints().maxWidth) || clearCachedLayoutData()) return false;
  if (linesDirty_) updateLines();
  if (contentSize(constraints().maxWidth) != size()) return false;
  preparePlaceholder();
  applyReveal();
  return true;
}

ParagraphStyle RenderEditable::paragraphStyle() const {
  ParagraphStyle ps;
  ps.textAlign = config_.textAlign;
  ps.textDirection = config_.textDirection;
  ps.textScaleFactor = config_.textScaleFactor;
  ps.softWrap = isMultiline();
  return ps;
}

std::shared_ptr<const TextLayout> RenderEditable::layoutLine(const std::string& text, TextRange composing) const {
  TextSpan span{.style = config_.style};
  if (composing.isValid() && !composing.isCollapsed()) {
    TextStyle underline{.decoration = TextDecoration::underline()};
    span.children = {TextSpan{.text = text.substr(0, std::size_t(composing.start))},
                     TextSpan{.text = text.substr(std::size_t(composing.start), std::size_t(composing.end - composing.start)),
                              .style = underline},
                     TextSpan{.text = text.substr(std::size_t(composing.end))}};
  } else {
    span.text = text;
  }
  return TextLayout::layout(span, paragraphStyle(), minLineWidth_, wrapWidth_);
}

void RenderEditable::updateLines() {
  // Split the text into hard lines with their composing part.
  std::vector<Line> next;
  const std::string& t = config_.text;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = t.find('\n', start);
    const std::size_t end = nl == std::string::npos ? t.size() : nl;
    Line line;
    line.text = t.substr(start, end - start);
    line.start = int(start);
    const TextRange& c = config_.composing;
    if (c.isValid() && !c.isCollapsed()) {
      const int s = std::max(c.start, int(start)), e = std::min(c.end, int(end));
      if (s < e) line.composing = {s - int(start), e - int(start)};
    }
    next.push_back(std::move(line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  // Reuse the layouts of lines that did not change (same text and composing part),
  // matched from the start and from the end.
  auto same = [](const Line& a, const Line& b) { return a.layout && a.text == b.text && a.composing == b.composing; };
  std::size_t prefix = 0;
  while (prefix < next.size() && prefix < lines_.size() && same(lines_[prefix], next[prefix])) {
    next[prefix].layout = lines_[prefix].layout;
    ++prefix;
  }
  std::size_t suffix = 0;
  while (suffix < next.size() - prefix && suffix < lines_.size() - prefix &&
         same(lines_[lines_.size() - 1 - suffix], next[next.size() - 1 - suffix])) {
    next[next.size() - 1 - suffix].layout = lines_[lines_.size() - 1 - suffix].layout;
    ++suffix;
  }
  lastRelayoutLines_ = 0;
  double top = 0;
  for (Line& line : next) {
    if (!line.layout) {
      line.layout = layoutLine(line.text, line.composing);
      ++lastRelayoutLines_;
    }
    line.top = top;
    top += line.layout->height();
  }
  lines_ = std::move(next);
  linesDirty_ = false;
}

double RenderEditable::lineHeight() {
  // The height of a line of plain text in the style (an empty layout may measure a
  // different font).
  if (!emptyLine_) emptyLine_ = TextLayout::layout(TextSpan{.text = "M", .style = config_.style}, paragraphStyle(), 0, kInfinity);
  return emptyLine_->height();
}

double RenderEditable::contentHeight() const {
  if (lines_.empty()) return 0;
  return lines_.back().top + lines_.back().layout->height();
}

double RenderEditable::contentWidth() const {
  double w = 0;
  for (const Line& l : lines_) w = std::max(w, l.layout->longestLine());
  return w;
}

void RenderEditable::performLayout() {
  const BoxConstraints& c = constraints();
  const double cursor = config_.cursorWidth;
  double width;
  if (std::isfinite(c.maxWidth)) {
    width = c.maxWidth;
  } else {
    // Unbounded: as wide as the longest line.
    width = std::max(c.minWidth, computeMaxIntrinsicWidth(kInfinity));
  }
  if (width != layoutWidth_) {
    layoutWidth_ = width;
    lines_.clear();
    linesDirty_ = true;
  }
  if (isMultiline()) {
    wrapWidth_ = std::max(0.0, width - cursor);
    minLineWidth_ = wrapWidth_;
  } else {
    wrapWidth_ = kInfinity;
    minLineWidth_ = std::max(0.0, width - cursor);
  }
  if (linesDirty_) updateLines();
  preparePlaceholder();
  setSize(contentSize(width));
  applyReveal();
}

void RenderEditable::preparePlaceholder() {
  if (config_.text.empty() && !config_.placeholder.empty() && !placeholderLayout_) {
    placeholderLayout_ = TextLayout::layout(TextSpan{.text = config_.placeholder, .style = config_.style.merge(config_.placeholderStyle)},
                                            paragraphStyle(), minLineWidth_, isMultiline() ? wrapWidth_ : kInfinity);
  }
}

Size RenderEditable::contentSize(double width) {
  const double lh = lineHeight();
  double height;
  if (!isMultiline()) {
    height = std::max(lh, lines_.empty() ? lh : lines_.front().layout->height());
  } else {
    const double content = contentHeight();
    height = std::max(content, std::max(1, config_.minLines) * lh);
    if (config_.maxLines > 0) height = std::min(height, std::max(config_.maxLines, config_.minLines) * lh);
  }
  return constraints().constrain({width, height});
}

void RenderEditable::applyReveal() {
  const double maxY = std::max(0.0, contentHeight() - size().height);
  const double maxX = isMultiline() ? 0 : std::max(0.0, contentWidth() + config_.cursorWidth - size().width);
  scroll_ = {std::clamp(scroll_.dx, 0.0, maxX), std::clamp(scroll_.dy, 0.0, maxY)};
  if (!revealCaret_ || !config_.selection.isValid()) return;
  revealCaret_ = false;
  const Rect caret = caretRect(config_.selection.extentOffset).shift(scroll_);  // content coordinates
  Offset s = scroll_;
  if (isMultiline()) {
    if (caret.top < s.dy) s.dy = caret.top;
    if (caret.bottom > s.dy + size().height) s.dy = caret.bottom - size().height;
  } else {
    if (caret.left < s.dx) s.dx = caret.left;
    if (caret.right + config_.cursorWidth > s.dx + size().width) s.dx = caret.right + config_.cursorWidth - size().width;
  }
  scroll_ = {std::clamp(s.dx, 0.0, maxX), std::clamp(s.dy, 0.0, maxY)};
}

bool RenderEditable::scrollBy(double delta) {
  const Offset before = scroll_;
  if (isMultiline()) {
    scroll_.dy = std::clamp(scroll_.dy + delta, 0.0, std::max(0.0, contentHeight() - size().height));
  } else {
    scroll_.dx = std::clamp(scroll_.dx + delta, 0.0, std::max(0.0, contentWidth() + config_.cursorWidth - size().width));
  }
  if (scroll_ == before) return false;
  markNeedsPaint();
  return true;
}

std::size_t RenderEditable::lineIndexOf(int offset) const {
  if (lines_.empty()) return 0;
  // The last line that starts at or before the offset.
  auto it = std::upper_bound(lines_.begin(), lines_.end(), offset, [](int o, const Line& l) { return o < l.start; });
  return it == lines_.begin() ? 0 : std::size_t(std::prev(it) - lines_.begin());
}

int RenderEditable::positionForPoint(Offset local) {
  if (lines_.empty()) return 0;
  const Offset p = local + scroll_;
  std::size_t i = 0;
  while (i + 1 < lines_.size() && p.dy >= lines_[i + 1].top) ++i;
  const Line& line = lines_[i];
  const TextPosition pos = line.layout->getPositionForOffset({p.dx, p.dy - line.top});
  return line.start + pos.offset;
}

Rect RenderEditable::caretRect(int offset) {
  if (lines_.empty()) return Rect::fromLTWH(0, 0, 0, lineHeight()).shift(-scroll_);
  const Line& line = lines_[lineIndexOf(offset)];
  const int within = std::clamp(offset - line.start, 0, int(line.text.size()));
  return line.layout->getCaretRect({within}).shift({-scroll_.dx, line.top - scroll_.dy});
}

double RenderEditable::caretX(int offset) { return caretRect(offset).left + scroll_.dx; }

std::vector<Rect> RenderEditable::boxesForRange(int start, int end) {
  std::vector<Rect> out;
  for (const Line& line : lines_) {
    const int ls = line.start, le = line.start + int(line.text.size());
    if (end < ls || start > le) continue;
    const int s = std::max(start, ls) - ls, e = std::min(end, le) - ls;
    for (const Rect& r : line.layout->getBoxesForRange(s, e)) out.push_back(r.shift({-scroll_.dx, line.top - scroll_.dy}));
    // A selected line break shows as a narrow box at the end of its line.
    if (end > le && start <= le && isMultiline()) {
      const Rect caret = line.layout->getCaretRect({int(line.text.size())});
      out.push_back(Rect::fromLTWH(caret.left, caret.top, 4, caret.height()).shift({-scroll_.dx, line.top - scroll_.dy}));
    }
  }
  return out;
}

std::pair<int, int> RenderEditable::visualLineBoundary(int offset) {
  if (lines_.empty()) return {0, 0};
  const Line& line = lines_[lineIndexOf(offset)];
  auto [s, e] = line.layout->getLineBoundary(std::clamp(offset - line.start, 0, int(line.text.size())));
  // A wrapped line ends before the space it broke at.
  while (e > s && e < int(line.text.size()) && line.text[std::size_t(e - 1)] == ' ') --e;
  return {line.start + s, line.start + e};
}

std::pair<int, int> RenderEditable::hardLineBoundary(int offset) const {
  if (lines_.empty()) return {0, int(config_.text.size())};
  const Line& line = lines_[lineIndexOf(offset)];
  return {line.start, line.start + int(line.text.size())};
}

int RenderEditable::visibleLineCount() {
  const double lh = lineHeight();
  return lh > 0 ? std::max(1, int(std::floor(size().height / lh))) : 1;
}

int RenderEditable::verticalMove(int offset, int lines, double preferredX) {
  const Rect caret = caretRect(offset).shift(scroll_);
  const double y = caret.center().dy + lines * lineHeight();
  if (y < 0) return 0;
  if (y >= contentHeight()) return int(config_.text.size());
  return positionForPoint(Offset{preferredX, y} - scroll_);
}

void RenderEditable::paint(PaintingContext& context, Offset offset) {
  const Rect clip = Rect::fromOffsetSize(offset, size());
  const Offset origin = offset - scroll_;
  const TextSelection& sel = config_.selection;
  if (sel.isValid() && !sel.isCollapsed() && config_.selectionColor) {
    Canvas& canvas = context.canvas();
    canvas.save();
    canvas.clipRect(clip);
    Paint p;
    p.color = *config_.selectionColor;
    for (const Rect& r : boxesForRange(sel.start(), sel.end())) canvas.drawRect(r.shift(offset), p);
    canvas.restore();
  }
  // Each shown line is a picture layer of its own, the same layer for as long as the line
  // is drawn alike: a keystroke or a caret blink changes the screen only where the edited
  // line and the caret are, and whatever lies under the field (a blurred, shaded surface)
  // is drawn again only there.
  std::vector<LinePicture> shown;
  const double visibleTop = scroll_.dy, visibleBottom = scroll_.dy + size().height;
  for (const Line& line : lines_) {
    const double bottom = line.top + line.layout->height();
    if (bottom < visibleTop || line.top > visibleBottom) continue;
    const Offset at = origin + Offset{0, line.top};
    const auto same = [&](const LinePicture& p) { return p.layout == line.layout.get() && p.at == at && p.clip == clip; };
    std::shared_ptr<PictureLayer> layer;
    if (const auto kept = std::find_if(linePictures_.begin(), linePictures_.end(), same); kept != linePictures_.end()) {
      layer = kept->layer;
    } else {
      Canvas canvas;
      canvas.save();
      canvas.clipRect(clip);
      canvas.drawTextLayout(line.layout, at);
      canvas.restore();
      layer = std::make_shared<PictureLayer>(canvas.endRecording());
    }
    context.appendLayer(layer);
    shown.push_back({line.layout.get(), at, clip, std::move(layer)});
  }
  linePictures_ = std::move(shown);
  const bool placeholder = config_.text.empty() && placeholderLayout_;
  const bool caret = config_.hasFocus && config_.cursorVisible && sel.isValid() && sel.isCollapsed();
  if (!placeholder && !caret) return;
  Canvas& canvas = context.canvas();
  canvas.save();
  canvas.clipRect(clip);
  if (placeholder) canvas.drawTextLayout(placeholderLayout_, origin);
  if (caret) {
    Rect r = caretRect(sel.extentOffset).shift(offset);
    r = Rect::fromLTWH(std::min(r.left, offset.dx + size().width - config_.cursorWidth), r.top, config_.cursorWidth, r.height());
    Paint p;
    p.color = config_.cursorColor;
    if (config_.cursorRadius > 0)
      canvas.drawRRect(RRect::fromRectAndRadius(r, Radius::circular(config_.cursorRadius)), p);
    else
      canvas.drawRect(r, p);
  }
  canvas.restore();
}

double RenderEditable::computeMaxIntrinsicWidth(double) {
  double w = 0;
  std::size_t start = 0;
  const std::string& t = config_.text;
  while (true) {
    const std::size_t nl = t.find('\n', start);
    const std::size_t end = nl == std::string::npos ? t.size() : nl;
    auto l = TextLayout::layout(TextSpan{.text = t.substr(start, end - start), .style = config_.style}, paragraphStyle(), 0,
                                kInfinity);
    w = std::max(w, l->longestLine());
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return w + config_.cursorWidth;
}

double RenderEditable::computeMinIntrinsicWidth(double h) { return isMultiline() ? config_.cursorWidth : computeMaxIntrinsicWidth(h); }

double RenderEditable::computeMinIntrinsicHeight(double) {
  const double lh = lineHeight();
  return isMultiline() ? std::max(1, config_.minLines) * lh : lh;
}

double RenderEditable::computeMaxIntrinsicHeight(double w) { return computeMinIntrinsicHeight(w); }

}  // namespace tarvik::engine
