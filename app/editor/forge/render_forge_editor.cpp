#include "app/editor/forge/render_forge_editor.hpp"

#include "engine/painting/paint.hpp"
#include "engine/painting/picture.hpp"
#include "engine/painting/text_layout.hpp"
#include "engine/rendering/layer.hpp"
#include "engine/rendering/render_object.hpp"
#include "platform/text/utf8.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace tarvik {

namespace {

/// Characters that are invisible or change how the text around them reads: C0 and C1
/// controls but the tab, format characters (every bidirectional control among them) and
/// line and paragraph separators. They are drawn as "<U+202E>"-style escapes, so code
/// cannot read differently from what it is. Joiners right after a non-ASCII character
/// stay as they are: emoji sequences and several scripts need them to render at all,
/// while one inside an ASCII identifier is hiding something.
bool forgeNeedsEscape(char32_t cp, char32_t previous) {
  if (cp < 0x20) return cp != '\t';
  if (cp < 0x7F) return false;
  if (cp <= 0x9F) return true;
  if ((cp == 0x200C || cp == 0x200D) && previous >= 0x80) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    default:
      return false;
  }
}

std::string forgeEscapeOf(char32_t cp) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "<U+%04X>", static_cast<unsigned>(cp));
  return buffer;
}

constexpr int kForgeLineMargin = 8;
constexpr double kForgeGutterPadding = 12;

long long forgeCacheKey(int line, int chunk) { return (static_cast<long long>(line) << 20) | chunk; }

/// The indices of the semantic tokens on each line.
void indexTokensByLine(const std::vector<ForgeSemanticToken>& all, std::unordered_map<int, std::vector<int>>& byLine) {
  byLine.clear();
  for (int i = 0; i < int(all.size()); ++i) byLine[all[std::size_t(i)].line].push_back(i);
}

/// Appends a run to `root`, into its last child when their styles are equal.
void appendRun(engine::TextSpan& root, std::string runText, const engine::TextStyle& style) {
  if (runText.empty()) return;
  if (!root.children.empty() && root.children.back().style == style) {
    root.children.back().text += runText;
  } else {
    root.children.push_back(engine::TextSpan{.text = std::move(runText), .style = style});
  }
}

/// One style per code point of a chunk: point i is drawn in `styles[styleOf[i]]`.
struct PointStyles {
  std::vector<engine::TextStyle> styles;
  std::vector<int> styleOf;
};

/// Scopes first, then semantic tokens over them; a later range wins.
PointStyles pointStylesOf(const std::u32string& points, const std::vector<ForgeScopeSpan>& spans,
                          const std::vector<ForgeSemanticToken>& tokens, const ForgeEditorLook& look) {
  PointStyles out{{engine::TextStyle{}}, std::vector<int>(points.size(), 0)};
  const auto paintRange = [&](int start, int end, const engine::TextStyle& style) {
    out.styles.push_back(style);
    const int idx = int(out.styles.size()) - 1;
    for (int i = std::max(0, start); i < std::min(end, int(points.size())); ++i) out.styleOf[std::size_t(i)] = idx;
  };
  for (const ForgeScopeSpan& s : spans) {
    if (auto it = look.scopes.find(s.scope); it != look.scopes.end()) paintRange(s.start, s.end, it->second);
  }
  for (const ForgeSemanticToken& t : tokens) {
    engine::TextStyle style;
    if (t.type >= 0 && t.type < int(look.tokenColors.size())) style.color = look.tokenColors[std::size_t(t.type)];
    if (t.modifiers & kForgeDeprecatedModifier) {
      style.decoration = engine::TextDecoration::lineThrough();
      style.decorationColor = style.color;
    }
    paintRange(t.column, t.column + t.length, style);
  }
  return out;
}

}  // namespace

struct RenderForgeEditor::Shaped {
  // What the layout was made from.
  std::string source;
  std::vector<ForgeScopeSpan> spans;
  std::vector<ForgeSemanticToken> tokens;
  std::string preedit;
  int preeditAt = -1;  // column within the chunk, -1 when the preedit is elsewhere
  int preeditColumns = 0;
  int firstColumn = 0;
  std::shared_ptr<const engine::TextLayout> layout;

  // Shown code point of each code point of the chunk (and of its end) when escapes make
  // them differ; empty when they are the same.
  std::vector<int> shownOf;
  int preeditShownAt = -1;

  int shownIndexOf(int c) const {
    c = std::clamp(c, 0, shownOf.empty() ? c : int(shownOf.size()) - 1);
    int d = shownOf.empty() ? c : shownOf[std::size_t(c)];
    if (preeditAt >= 0 && c > preeditAt) d += preeditColumns;
    return d;
  }
  /// Byte offset in the layout of a column of the line.
  int byteOf(int column) const {
    const int d = shownIndexOf(std::max(0, column - firstColumn));
    return int(platform::byteOffsetOfCodePoint(layout->plainText(), std::size_t(d)));
  }
  /// Column of the line at a byte offset of the layout: inside a preedit its start,
  /// inside an escape the nearer end of the character.
  int columnOf(int byte) const {
    int d = int(platform::codePointOffsetOfByte(layout->plainText(), std::size_t(std::max(0, byte))));
    if (preeditShownAt >= 0 && d > preeditShownAt) d = std::max(preeditShownAt, d - preeditColumns);
    if (shownOf.empty()) return firstColumn + d;
    const auto it = std::upper_bound(shownOf.begin(), shownOf.end(), d);
    int c = std::max(0, int(it - shownOf.begin()) - 1);
    if (c + 1 < int(shownOf.size()) && d - shownOf[std::size_t(c)] > shownOf[std::size_t(c) + 1] - d) ++c;
    return firstColumn + c;
  }

  /// Keeps the highlighter's spans that reach into columns [first, last), relative to `first`.
  void clipSpans(const std::vector<ForgeScopeSpan>& all, int first, int last) {
    for (ForgeScopeSpan s : all) {
      if (s.end <= first || s.start >= last) continue;
      s.start = std::max(s.start, first) - first;
      s.end = std::min(s.end, last) - first;
      spans.push_back(std::move(s));
    }
  }
  /// Keeps the line's semantic tokens that reach into columns [first, last), in code points
  /// relative to `first`.
  void clipTokens(const ForgeText& text, int line, const std::vector<int>& onLine,
                  const std::vector<ForgeSemanticToken>& all, int first, int last) {
    for (int i : onLine) {
      ForgeSemanticToken t = all[std::size_t(i)];
      // Token columns are UTF-16; the layout works in code points.
      const int start = text.codePointColumnOf(line, t.column);
      const int end = text.codePointColumnOf(line, t.column + t.length);
      if (end <= first || start >= last) continue;
      t.column = std::max(start, first) - first;
      t.length = std::min(end, last) - first - t.column;
      tokens.push_back(std::move(t));
    }
  }
  /// Takes the preedit when the caret composing it is in columns [first, last] of the line.
  void placePreedit(const ForgeController& controller, int line, int first, int last) {
    const ForgePosition caret = controller.caret();
    if (caret.line == line && caret.column >= first && caret.column <= last) {
      preedit = controller.preedit();
      preeditAt = caret.column - first;
      preeditColumns = int(platform::codePointLength(preedit));
    }
  }
  /// Whether a layout made from `other` shows what this one would.
  bool madeFromSame(const Shaped& other) const {
    return other.source == source && other.spans == spans && other.tokens == tokens && other.preedit == preedit &&
           other.preeditAt == preeditAt;
  }
  /// The text as shown: runs of equal styles, escapes for invisible characters and the
  /// preedit in place. Fills `shownOf` when escapes move shown indices.
  engine::TextSpan shownText(const std::u32string& points, const PointStyles& pointStyles,
                             const ForgeEditorLook& look) {
    engine::TextStyle escapeStyle;
    escapeStyle.color = look.invisibleMark;
    escapeStyle.backgroundColor = look.invisibleMark.withAlpha(0x30);

    engine::TextSpan root{.style = look.textStyle};
    engine::TextStyle preeditStyle;
    preeditStyle.decoration = engine::TextDecoration::underline();
    int shown = 0;
    bool escaped = false;
    std::vector<int> shownIndices(points.size() + 1, 0);
    for (std::size_t i = 0; i <= points.size(); ++i) {
      shownIndices[i] = shown;
      if (preeditAt == int(i)) {
        preeditShownAt = shown;
        appendRun(root, preedit, preeditStyle);
        shown += preeditColumns;
      }
      if (i == points.size()) break;
      const char32_t previous = i > 0 ? points[i - 1] : U' ';
      if (forgeNeedsEscape(points[i], previous)) {
        std::string escape = forgeEscapeOf(points[i]);
        shown += int(escape.size());
        escaped = true;
        appendRun(root, std::move(escape), escapeStyle);
        continue;
      }
      std::string run;
      platform::appendUtf8(run, points[i]);
      ++shown;
      appendRun(root, std::move(run), pointStyles.styles[std::size_t(pointStyles.styleOf[i])]);
    }
    // Without escapes shown and source indices agree but for the preedit, which
    // `shownIndexOf` adds itself.
    if (escaped) {
      if (preeditAt >= 0) {
        for (std::size_t i = std::size_t(preeditAt) + 1; i < shownIndices.size(); ++i) shownIndices[i] -= preeditColumns;
      }
      shownOf = std::move(shownIndices);
    }
    return root;
  }
  void layOut(const ForgeEditorLook& look) {
    const std::u32string points = platform::toCodePoints(source);
    const PointStyles pointStyles = pointStylesOf(points, spans, tokens, look);
    const engine::TextSpan root = shownText(points, pointStyles, look);
    engine::ParagraphStyle paragraph{.textDirection = engine::TextDirection::ltr, .softWrap = false};
    layout = engine::TextLayout::layout(root, paragraph, 0, std::numeric_limits<double>::infinity());
  }
};

RenderForgeEditor::RenderForgeEditor(ForgeController& controller, ForgeScrollController& scroll)
    : controller_(&controller), scroll_(&scroll) {}

RenderForgeEditor::~RenderForgeEditor() = default;

void RenderForgeEditor::attach(engine::PipelineOwner& owner) {
  RenderBox::attach(owner);
  listen();
}

void RenderForgeEditor::detach() {
  controllerListening_ = {};
  scrollListening_ = {};
  RenderBox::detach();
}

void RenderForgeEditor::listen() {
  int lines = controller_->lineCount();
  controllerListening_ = controller_->addListener([this, lines]() mutable {
    // A change of the line count moves the extent and the gutter's width.
    if (controller_->lineCount() != lines) {
      lines = controller_->lineCount();
      markNeedsLayout();
    }
    markNeedsPaint();
  });
  scrollListening_ = scroll_->addListener([this] { markNeedsPaint(); });
}

void RenderForgeEditor::setController(ForgeController& controller) {
  if (&controller == controller_) return;
  controller_ = &controller;
  cache_.clear();
  gutterCache_.clear();
  tokensVersion_ = -1;
  if (attached()) listen();
  markNeedsLayout();
}

void RenderForgeEditor::setLook(ForgeEditorLook look) {
  if (look == look_) return;
  look_ = std::move(look);
  cache_.clear();
  gutterCache_.clear();
  digitLayouts_.clear();
  const auto probe = engine::TextLayout::layout(engine::TextSpan{.text = "0000000000", .style = look_.textStyle},
                                                engine::ParagraphStyle{.softWrap = false}, 0,
                                                std::numeric_limits<double>::infinity());
  charAdvance_ = std::max(1.0, probe->maxIntrinsicWidth() / 10);
  markNeedsLayout();
}

void RenderForgeEditor::setHighlighter(ForgeHighlighter* highlighter) {
  if (highlighter == highlighter_) return;
  highlighter_ = highlighter;
  markNeedsPaint();
}

void RenderForgeEditor::setGutterLabel(GutterLabel label) {
  gutterLabel_ = std::move(label);
  markNeedsPaint();
}

void RenderForgeEditor::setCaretVisible(bool visible) {
  if (visible == caretVisible_) return;
  caretVisible_ = visible;
  markNeedsPaint();
}

void RenderForgeEditor::performLayout() {
  const engine::BoxConstraints& c = constraints();
  const double width = c.hasBoundedWidth() ? c.maxWidth : 800;
  const double height = c.hasBoundedHeight() ? c.maxHeight : controller_->lineCount() * look_.lineHeight;
  setSize(c.constrain({width, height}));
  int digits = 1;
  for (int n = controller_->lineCount(); n >= 10; n /= 10) ++digits;
  // Room for the number, a blank and a mark, never narrower than three digits.
  gutterWidth_ = (std::max(3, digits) + 2) * charAdvance_ + kForgeGutterPadding;
  const int longest = controller_->text().longestLine();
  const double textWidth = size().width - gutterWidth_;
  scroll_->applyDimensions(size().height, controller_->lineCount() * look_.lineHeight, look_.lineHeight,
                           (longest + 2) * charAdvance_ - textWidth, textWidth);
  if (pendingReveal_) applyReveal(*std::exchange(pendingReveal_, std::nullopt));
}

int RenderForgeEditor::chunkOf(int line, int column) const {
  if (controller_->text().codePointLength(line) <= kForgeLongLineColumns) return 0;
  return std::max(0, column) / kForgeChunkColumns;
}

double RenderForgeEditor::chunkX(int chunk) const { return chunk * kForgeChunkColumns * charAdvance_; }

std::shared_ptr<const RenderForgeEditor::Shaped> RenderForgeEditor::shapeLine(int line, int chunk) {
  const ForgeText& text = controller_->text();
  const int columns = text.codePointLength(line);
  const bool chunked = columns > kForgeLongLineColumns;
  const int first = chunked ? chunk * kForgeChunkColumns : 0;
  const int last = chunked ? std::min(columns, first + kForgeChunkColumns) : columns;
  const int b0 = text.byteColumnOf(line, first);
  const int b1 = text.byteColumnOf(line, last);

  if (tokensVersion_ != controller_->decorationVersion()) {
    indexTokensByLine(controller_->semanticTokens(), tokensByLine_);
    tokensVersion_ = controller_->decorationVersion();
    cache_.clear();
  }

  auto next = std::make_shared<Shaped>();
  next->source = text.line(line).substr(std::size_t(b0), std::size_t(b1 - b0));
  next->firstColumn = first;
  if (highlighter_) next->clipSpans(highlighter_->spansOf(text, line), first, last);
  if (auto it = tokensByLine_.find(line); it != tokensByLine_.end()) {
    next->clipTokens(text, line, it->second, controller_->semanticTokens(), first, last);
  }
  if (controller_->isComposing()) next->placePreedit(*controller_, line, first, last);

  const long long key = forgeCacheKey(line, chunk);
  if (auto it = cache_.find(key); it != cache_.end() && it->second->madeFromSame(*next)) return it->second;
  next->layOut(look_);
  ++lastShaped_;
  cache_[key] = next;
  return next;
}

double RenderForgeEditor::caretXInLine(int line, int column) {
  const int chunk = chunkOf(line, column);
  const auto shaped = shapeLine(line, chunk);
  return chunkX(chunk) + shaped->layout->getCaretRect({shaped->byteOf(column)}).left;
}

int RenderForgeEditor::offsetForPoint(engine::Offset local) {
  const ForgeText& text = controller_->text();
  const int line = std::clamp(int(std::floor((local.dy + scroll_->offset()) / look_.lineHeight)), 0, text.lineCount() - 1);
  const double x = std::max(0.0, local.dx - gutterWidth_ + scroll_->horizontalOffset());
  const int columns = text.codePointLength(line);
  const int chunk = columns > kForgeLongLineColumns
                        ? std::clamp(int(x / chunkX(1)), 0, (columns - 1) / kForgeChunkColumns)
                        : 0;
  const auto shaped = shapeLine(line, chunk);
  const engine::TextPosition p = shaped->layout->getPositionForOffset({x - chunkX(chunk), look_.lineHeight / 2});
  return text.offsetOf({line, shaped->columnOf(p.offset)});
}

engine::Rect RenderForgeEditor::caretRect(int offset) {
  const ForgePosition p = controller_->text().positionOf(offset);
  int column = p.column;
  double x = caretXInLine(p.line, column);
  if (controller_->isComposing() && offset == controller_->selection().extent) {
    const int chunk = chunkOf(p.line, column);
    const auto shaped = shapeLine(p.line, chunk);
    const int byte = int(platform::byteOffsetOfCodePoint(
        shaped->layout->plainText(), std::size_t(shaped->preeditShownAt + controller_->preeditCursor())));
    x = chunkX(chunk) + shaped->layout->getCaretRect({byte}).left;
  }
  const double left = gutterWidth_ + x - scroll_->horizontalOffset();
  const double top = p.line * look_.lineHeight - scroll_->offset();
  return engine::Rect::fromLTWH(left, top, 0, look_.lineHeight);
}

void RenderForgeEditor::revealOffset(int offset) {
  pendingReveal_ = offset;
  markNeedsLayout();
}

void RenderForgeEditor::applyReveal(int offset) {
  if (!scroll_->hasPosition()) return;
  const ForgePosition p = controller_->text().positionOf(offset);
  const double top = p.line * look_.lineHeight;
  if (top < scroll_->offset()) {
    scroll_->jumpTo(top);
  } else if (top + look_.lineHeight > scroll_->offset() + size().height) {
    scroll_->jumpTo(top + look_.lineHeight - size().height);
  }
  const double x = caretXInLine(p.line, p.column);
  const double textWidth = size().width - gutterWidth_;
  if (x < scroll_->horizontalOffset()) {
    scroll_->jumpHorizontallyTo(std::max(0.0, x - 4 * charAdvance_));
  } else if (x > scroll_->horizontalOffset() + textWidth - 2 * charAdvance_) {
    scroll_->jumpHorizontallyTo(x - textWidth + 4 * charAdvance_);
  }
}

void RenderForgeEditor::paint(engine::PaintingContext& context, engine::Offset offset) {
  lastShaped_ = 0;
  lastRecordedLines_ = 0;
  const ForgeText& text = controller_->text();
  const double lh = look_.lineHeight;
  const engine::Size box = size();
  const engine::Rect bounds = engine::Rect::fromLTWH(offset.dx, offset.dy, box.width, box.height);
  // The same background every frame: the compositor finds the picture unchanged and
  // redraws nothing for it.
  context.canvas().drawRect(bounds, engine::Paint{.color = look_.background});
  if (lh <= 0) return;
  const int firstLine = std::max(0, int(std::floor(scroll_->offset() / lh)));
  const int lastLine = std::min(text.lineCount() - 1, int(std::ceil((scroll_->offset() + box.height) / lh)));
  const double hscroll = scroll_->horizontalOffset();
  const double textLeft = offset.dx + gutterWidth_;
  const double textWidth = box.width - gutterWidth_;
  const engine::Rect textClip = engine::Rect::fromLTWH(textLeft, offset.dy, textWidth, box.height);
  const engine::Rect gutterClip = engine::Rect::fromLTWH(offset.dx, offset.dy, gutterWidth_, box.height);

  // The most severe diagnostic of each shown line (0: none); lines out of view are skipped,
  // so a long problem list costs one pass and no allocation per diagnostic.
  std::vector<int> severityOf(std::size_t(std::max(0, lastLine - firstLine + 1)), 0);
  for (const ForgeDiagnostic& d : controller_->diagnostics()) {
    if (d.startLine < firstLine || d.startLine > lastLine) continue;
    int& severity = severityOf[std::size_t(d.startLine - firstLine)];
    severity = severity == 0 ? d.severity : std::min(severity, d.severity);
  }

  const ForgeSelection sel = controller_->selection();
  const ForgePosition selStart = text.positionOf(sel.start());
  const ForgePosition selEnd = text.positionOf(sel.end());
  const ForgePosition caret = text.positionOf(sel.extent);

  // Each shown line (its selection band, text and gutter label) is a picture layer of its
  // own, kept for as long as the line is drawn alike: a key press redraws the screen only
  // where the edited line and the caret are, and a caret blink only the caret.
  std::unordered_map<int, LinePicture> shown;
  shown.reserve(std::size_t(lastLine - firstLine + 1));
  for (int line = firstLine; line <= lastLine; ++line) {
    LinePicture drawn;
    drawn.y = offset.dy + line * lh - scroll_->offset();
    drawn.x = textLeft - hscroll;
    drawn.textClip = textClip;
    drawn.gutterClip = gutterClip;
    if (!sel.isCollapsed() && line >= selStart.line && line <= selEnd.line) {
      drawn.selectionFrom = line == selStart.line ? caretXInLine(line, selStart.column) : 0;
      drawn.selectionTo = line == selEnd.line ? caretXInLine(line, selEnd.column)
                                              : caretXInLine(line, text.codePointLength(line)) + charAdvance_ / 2;
    }
    const int columns = text.codePointLength(line);
    int fromChunk = 0;
    int toChunk = 0;
    if (columns > kForgeLongLineColumns) {
      // Only the chunks near the viewport are shaped; the rest of the line is never
      // laid out while it stays out of view.
      const double span = chunkX(1);
      fromChunk = std::max(0, int(std::floor((hscroll - span / 2) / span)));
      toChunk = std::min((columns - 1) / kForgeChunkColumns, int(std::floor((hscroll + textWidth + span / 2) / span)));
    }
    drawn.firstChunk = fromChunk;
    for (int chunk = fromChunk; chunk <= toChunk; ++chunk) drawn.chunks.push_back(shapeLine(line, chunk)->layout);
    drawn.gutter = gutterLabelOf(line, severityOf[std::size_t(line - firstLine)]);

    std::shared_ptr<engine::PictureLayer> layer;
    if (auto kept = linePictures_.find(line); kept != linePictures_.end() && kept->second.sameDrawing(drawn)) {
      layer = kept->second.layer;
    } else {
      layer = recordLine(drawn);
      ++lastRecordedLines_;
    }
    drawn.layer = layer;
    context.appendLayer(std::move(layer));
    shown.emplace(line, std::move(drawn));
  }
  linePictures_ = std::move(shown);

  if (caretVisible_ && caret.line >= firstLine && caret.line <= lastLine) {
    engine::Canvas& canvas = context.canvas();
    canvas.save();
    canvas.clipRect(textClip);
    const engine::Rect r = caretRect(sel.extent).shift(offset);
    canvas.drawRect(engine::Rect::fromLTWH(r.left, r.top, 2, lh), engine::Paint{.color = look_.cursor});
    canvas.restore();
  }

  // Lines far from the viewport leave the cache.
  for (auto it = cache_.begin(); it != cache_.end();) {
    const int line = int(it->first >> 20);
    if (line < firstLine - kForgeLineMargin || line > lastLine + kForgeLineMargin)
      it = cache_.erase(it);
    else
      ++it;
  }
  for (auto it = gutterCache_.begin(); it != gutterCache_.end();) {
    if (it->first < firstLine - kForgeLineMargin || it->first > lastLine + kForgeLineMargin)
      it = gutterCache_.erase(it);
    else
      ++it;
  }
}

std::vector<std::shared_ptr<const engine::TextLayout>> RenderForgeEditor::gutterLabelOf(int line, int severity) {
  std::optional<std::string> label = gutterLabel_ ? gutterLabel_(line + 1) : std::nullopt;
  engine::TextStyle style = look_.textStyle;
  style.color = look_.gutterText;
  if (severity != 0) style.color = severity == 1 ? look_.error : look_.warning;
  std::string text = label.value_or(std::to_string(line + 1));
  const auto layoutOf = [&](std::string t) {
    return engine::TextLayout::layout(engine::TextSpan{.text = std::move(t), .style = style},
                                      engine::ParagraphStyle{.softWrap = false}, 0,
                                      std::numeric_limits<double>::infinity());
  };
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
    auto& digits = digitLayouts_[style.color->value];
    std::vector<std::shared_ptr<const engine::TextLayout>> pieces;
    pieces.reserve(text.size());
    for (const char c : text) {
      auto& digit = digits[std::size_t(c - '0')];
      if (!digit) digit = layoutOf(std::string(1, c));
      pieces.push_back(digit);
    }
    return pieces;
  }
  GutterLabelLayout& cached = gutterCache_[line];
  if (!cached.layout || cached.text != text || cached.color != *style.color) {
    cached.layout = layoutOf(text);
    cached.text = std::move(text);
    cached.color = *style.color;
  }
  return {cached.layout};
}

std::shared_ptr<engine::PictureLayer> RenderForgeEditor::recordLine(const LinePicture& drawn) const {
  const double lh = look_.lineHeight;
  engine::Canvas canvas;
  canvas.save();
  canvas.clipRect(drawn.textClip);
  if (drawn.selectionTo > drawn.selectionFrom) {
    canvas.drawRect(engine::Rect::fromLTRB(drawn.x + drawn.selectionFrom, drawn.y, drawn.x + drawn.selectionTo, drawn.y + lh),
                    engine::Paint{.color = look_.selection});
  }
  for (std::size_t i = 0; i < drawn.chunks.size(); ++i) {
    const auto& layout = drawn.chunks[i];
    const double top = drawn.y + (lh - layout->height()) / 2;
    canvas.drawTextLayout(layout, {drawn.x + chunkX(drawn.firstChunk + int(i)), top});
  }
  canvas.restore();
  // The gutter label, right-aligned.
  canvas.save();
  canvas.clipRect(drawn.gutterClip);
  double width = 0;
  for (const auto& piece : drawn.gutter) width += piece->maxIntrinsicWidth();
  double x = drawn.gutterClip.right - kForgeGutterPadding / 2 - width;
  for (const auto& piece : drawn.gutter) {
    canvas.drawTextLayout(piece, {x, drawn.y + (lh - piece->height()) / 2});
    x += piece->maxIntrinsicWidth();
  }
  canvas.restore();
  return std::make_shared<engine::PictureLayer>(canvas.endRecording());
}

}  // namespace tarvik
