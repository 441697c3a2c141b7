#include "app/terminal/render_terminal.hpp"

#include "app/terminal/terminal_emulator.hpp"
#include "engine/painting/paint.hpp"
#include "engine/painting/picture.hpp"
#include "engine/painting/text_layout.hpp"
#include "engine/rendering/render_object.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvik {

namespace {

std::uint64_t renderTerminalHash(const TerminalLine& line) {
  std::uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](std::uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  for (const TerminalCell& c : line.cells) {
    mix(c.chars[0]);
    if (c.chars[1] != 0) {
      mix(c.chars[1]);
      mix(c.chars[2]);
    }
    mix(std::uint64_t(c.foreground.kind) << 32 | c.foreground.value);
    mix(std::uint64_t(c.background.kind) << 32 | c.background.value);
    mix(std::uint64_t(c.width) << 8 | c.attributes);
  }
  mix(line.cells.size());
  return h;
}

std::uint32_t renderTerminalColor(const TarvikXtermTheme& theme, const TerminalColor& color, std::uint32_t fallback) {
  switch (color.kind) {
    case TerminalColor::Kind::defaultColor:
      return fallback;
    case TerminalColor::Kind::indexed:
      return xtermPaletteColor(theme, int(color.value));
    case TerminalColor::Kind::rgb:
      return 0xFF000000u | color.value;
  }
  return fallback;
}

}  // namespace

struct RenderTerminal::Row {
  engine::Picture picture;
};

RenderTerminal::RenderTerminal(TerminalEmulator& terminal) : terminal_(&terminal) {}

RenderTerminal::~RenderTerminal() = default;

void RenderTerminal::setTerminal(TerminalEmulator& terminal) {
  if (&terminal == terminal_) return;
  terminal_ = &terminal;
  rows_.clear();
  markNeedsLayout();
}

void RenderTerminal::setTheme(const TarvikXtermTheme& theme) {
  if (theme == theme_) return;
  theme_ = theme;
  rows_.clear();
  markNeedsPaint();
}

void RenderTerminal::setTextStyle(engine::TextStyle style) {
  if (style == style_) return;
  style_ = std::move(style);
  rows_.clear();
  measureCell();
  markNeedsLayout();
}

void RenderTerminal::setSelection(std::optional<TerminalSelection> selection) {
  if (selection == selection_) return;
  selection_ = selection;
  markNeedsPaint();
}

void RenderTerminal::setCursorShown(bool shown) {
  if (shown == cursorShown_) return;
  cursorShown_ = shown;
  markNeedsPaint();
}

void RenderTerminal::setFocused(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  markNeedsPaint();
}

void RenderTerminal::setScrollBack(int lines) {
  lines = std::clamp(lines, 0, terminal_->scrollbackSize());
  if (lines == scrollBack_) return;
  scrollBack_ = lines;
  markNeedsPaint();
}

void RenderTerminal::measureCell() {
  engine::TextStyle style = style_;
  style.color = engine::Color(0xFF000000);
  const auto layout = engine::TextLayout::layout(engine::TextSpan{.text = "0000000000", .style = style},
                                                 engine::ParagraphStyle{.softWrap = false}, 0,
                                                 std::numeric_limits<double>::infinity());
  cellWidth_ = std::max(1.0, layout->maxIntrinsicWidth() / 10);
  // Whole pixels per row, so backgrounds of adjacent rows meet without a seam.
  lineHeight_ = std::max(1.0, std::round(style_.fontSize.value_or(13) * style_.height.value_or(1.2)));
}

void RenderTerminal::performLayout() {
  setSize(constraints().biggest());
  if (style_.fontSize && cellWidth_ == 8) measureCell();
  const int columns = std::max(1, int(std::floor(size().width / cellWidth_)));
  const int rows = std::max(1, int(std::floor(size().height / lineHeight_)));
  terminal_->resize(columns, rows);
}

TerminalPoint RenderTerminal::pointAt(engine::Offset local) const {
  const int row = std::clamp(int(std::floor(local.dy / lineHeight_)), 0, terminal_->rows() - 1);
  const int column = std::clamp(int(std::lround(local.dx / cellWidth_)), 0, terminal_->columns());
  const std::int64_t top = terminal_->droppedLines() + terminal_->scrollbackSize() - scrollBack_;
  return {top + row, column};
}

std::shared_ptr<const RenderTerminal::Row> RenderTerminal::rowOf(const TerminalLine& line, std::uint64_t key) {
  if (auto kept = rows_.find(key); kept != rows_.end()) return kept->second;
  ++lastShaped_;
  engine::Canvas canvas;
  engine::TextSpan root{.style = style_};
  std::string run;
  engine::TextStyle runStyle;
  std::uint32_t runForeground = 0;
  std::uint8_t runAttributes = 0;
  bool haveRun = false;
  int column = 0;
  int lastInk = -1;  // the span index after the last non-blank cell
  std::vector<engine::TextSpan> spans;
  std::size_t spansWithInk = 0;
  std::size_t inkEnd = 0;  // bytes of the last span with ink, through its last ink
  bool ascii = true;
  const auto flush = [&] {
    if (haveRun && !run.empty()) spans.push_back(engine::TextSpan{.text = std::move(run), .style = runStyle});
    run.clear();
  };
  for (const TerminalCell& cell : line.cells) {
    if (cell.width == 0) continue;
    const bool inverse = (cell.attributes & TerminalCell::inverse) != 0;
    std::uint32_t fg = renderTerminalColor(theme_, cell.foreground, theme_.foreground);
    std::uint32_t bg = renderTerminalColor(theme_, cell.background, theme_.background);
    const bool hasBackground = inverse || cell.background.kind != TerminalColor::Kind::defaultColor;
    if (inverse) std::swap(fg, bg);
    if (hasBackground) {
      canvas.drawRect(engine::Rect::fromLTWH(column * cellWidth_, 0, cell.width * cellWidth_, lineHeight_),
                      engine::Paint{.color = engine::Color(bg)});
    }
    // A cell's text style follows from its colour and attributes alone: a cell like the
    // one before it continues the run without building a style to compare.
    const std::uint8_t attributes = cell.attributes & ~std::uint8_t(TerminalCell::inverse);
    if (!haveRun || fg != runForeground || attributes != runAttributes) {
      engine::TextStyle style;
      style.color = engine::Color(fg);
      if (attributes & TerminalCell::bold) style.fontWeight = engine::FontWeight::bold;
      if (attributes & TerminalCell::italic) style.fontStyle = engine::FontStyle::italic;
      engine::TextDecoration decoration = engine::TextDecoration::none();
      if (attributes & TerminalCell::underline) decoration = decoration | engine::TextDecoration::underline();
      if (attributes & TerminalCell::strike) decoration = decoration | engine::TextDecoration::lineThrough();
      if (decoration != engine::TextDecoration::none()) style.decoration = decoration;
      if (!haveRun || !(style == runStyle)) {
        flush();
        runStyle = std::move(style);
        haveRun = true;
      }
      runForeground = fg;
      runAttributes = attributes;
    }
    if (cell.chars[0] == 0) {
      run += ' ';
    } else {
      for (const char32_t cp : cell.chars) {
        if (cp == 0) break;
        ascii = ascii && cp < 0x80;
        platform::appendUtf8(run, cp);
      }
      lastInk = column;
      spansWithInk = spans.size() + 1;
      inkEnd = run.size();
    }
    column += cell.width;
  }
  flush();
  if (lastInk >= 0) {
    spans.resize(spansWithInk);
    // Blank cells after the last ink draw nothing; left-to-right text without a line
    // under or through it looks the same without them, and shapes a few characters
    // instead of a whole row.
    if (ascii && !spans.back().style.decoration) spans.back().text.resize(inkEnd);
    root.children = std::move(spans);
    const auto layout = engine::TextLayout::layout(root, engine::ParagraphStyle{.softWrap = false}, 0,
                                                   std::numeric_limits<double>::infinity());
    canvas.drawTextLayout(layout, {0, (lineHeight_ - layout->height()) / 2});
  }
  auto row = std::make_shared<Row>(Row{canvas.endRecording()});
  rows_.emplace(key, row);
  return row;
}

void RenderTerminal::paint(engine::PaintingContext& context, engine::Offset offset) {
  lastShaped_ = 0;
  engine::Canvas& canvas = context.canvas();
  const engine::Rect bounds = engine::Rect::fromLTWH(offset.dx, offset.dy, size().width, size().height);
  canvas.drawRect(bounds, engine::Paint{.color = engine::Color(theme_.background)});
  const TerminalEmulator& t = *terminal_;
  scrollBack_ = std::clamp(scrollBack_, 0, t.scrollbackSize());
  const int top = t.scrollbackSize() - scrollBack_;
  std::unordered_map<std::uint64_t, std::shared_ptr<const Row>> previous;
  previous.swap(rows_);
  // Rows still shown keep their pictures; the rest are dropped with `previous`.
  canvas.save();
  canvas.clipRect(bounds);
  for (int r = 0; r < t.rows(); ++r) {
    const TerminalLine& line = t.line(top + r);
    const std::uint64_t key = renderTerminalHash(line);
    std::shared_ptr<const Row> row;
    if (auto kept = previous.find(key); kept != previous.end()) {
      row = kept->second;
      rows_.emplace(key, row);
    } else {
      row = rowOf(line, key);
    }
    canvas.save();
    canvas.translate(offset.dx, offset.dy + r * lineHeight_);
    canvas.drawPicture(row->picture);
    canvas.restore();
  }
  if (selection_ && !selection_->isEmpty()) {
    const TerminalPoint from = std::min(selection_->anchor, selection_->extent);
    const TerminalPoint to = std::max(selection_->anchor, selection_->extent);
    const std::int64_t first = t.droppedLines() + top;
    for (int r = 0; r < t.rows(); ++r) {
      const std::int64_t line = first + r;
      if (line < from.line || line > to.line) continue;
      const int a = line == from.line ? from.column : 0;
      const int b = line == to.line ? to.column : t.columns();
      if (b <= a) continue;
      canvas.drawRect(engine::Rect::fromLTWH(offset.dx + a * cellWidth_, offset.dy + r * lineHeight_,
                                             (b - a) * cellWidth_, lineHeight_),
                      engine::Paint{.color = engine::Color(theme_.selection)});
    }
  }
  const TerminalCursor cursor = t.cursor();
  if (cursor.visible && cursorShown_ && cursor.row + scrollBack_ < t.rows()) {
    const engine::Rect cell = engine::Rect::fromLTWH(offset.dx + cursor.column * cellWidth_,
                                                     offset.dy + (cursor.row + scrollBack_) * lineHeight_, cellWidth_,
                                                     lineHeight_);
    const engine::Color color(theme_.cursor | 0xFF000000u);
    if (focused_) {
      canvas.drawRect(cell, engine::Paint{.color = color});
      // The character under a block cursor shows in the background colour.
      const TerminalLine& line = t.line(top + cursor.row);
      int column = 0;
      for (const TerminalCell& c : line.cells) {
        if (column == cursor.column && c.width > 0 && c.chars[0] != 0) {
          std::string text;
          for (const char32_t cp : c.chars) {
            if (cp == 0) break;
            platform::appendUtf8(text, cp);
          }
          engine::TextStyle style = style_;
          style.color = engine::Color(theme_.background | 0xFF000000u);
          const auto layout = engine::TextLayout::layout(engine::TextSpan{.text = text, .style = style},
                                                         engine::ParagraphStyle{.softWrap = false}, 0,
                                                         std::numeric_limits<double>::infinity());
          canvas.drawTextLayout(layout, {cell.left, cell.top + (lineHeight_ - layout->height()) / 2});
          break;
        }
        if (column > cursor.column) break;
        column += std::max<int>(1, c.width);
      }
    } else {
      canvas.drawRect(cell.deflate(0.5), engine::Paint{.color = color, .style = engine::PaintingStyle::stroke, .strokeWidth = 1});
    }
  }
  canvas.restore();
}

}  // namespace tarvik
