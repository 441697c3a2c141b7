#pragma once

#include "engine/painting/text_style.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvik::engine {

/// Paragraph-wide settings.
struct ParagraphStyle {
  TextAlign textAlign = TextAlign::start;
  TextDirection textDirection = TextDirection::ltr;
  /// At most this many lines; 0 means no limit.
  int maxLines = 0;
  /// Text shown at the end of the last line when text is cut there ("…"); empty: none.
  std::string ellipsis{};
  double textScaleFactor = 1.0;
  bool softWrap = true;
  bool operator==(const ParagraphStyle&) const = default;
};

/// A caret position: a UTF-8 byte offset into the paragraph's plain text and whether it
/// belongs to the character before (upstream) or after it (downstream).
struct TextPosition {
  int offset = 0;
  bool upstream = false;
  bool operator==(const TextPosition&) const = default;
};

struct LineMetrics {
  int startIndex = 0;  // byte offsets
  int endIndex = 0;
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  double baseline = 0;  // from the paragraph's top
  bool hardBreak = false;
};

/// An immutable, laid out paragraph. Layouts are cached by content, style and width, so
/// laying out the same text at the same width again returns the same object. Texts that
/// differ only in colours share their shaped lines: colours are applied when painting.
class TextLayout {
 public:
  struct Impl;
  ~TextLayout();

  /// Lays out `text` for widths between `minWidth` and `maxWidth` (infinite: one line per
  /// hard break). The layout is as wide as the text needs within those bounds.
  static std::shared_ptr<const TextLayout> layout(const TextSpan& text, const ParagraphStyle& style,
                                                  double minWidth, double maxWidth);
  /// These lines painted in the colours of `text`, which must differ from the text laid
  /// out at most in colours (`differOnlyInColours`); nothing is shaped again. Throws
  /// ArgumentError when the texts differ in more.
  std::shared_ptr<const TextLayout> withColours(const TextSpan& text) const;

  const std::string& plainText() const;
  double width() const;   // the width the lines are aligned in
  double height() const;  // of the lines shown (at most maxLines)
  double longestLine() const;
  double maxIntrinsicWidth() const;
  double alphabeticBaseline() const;
  double ideographicBaseline() const;
  bool didExceedMaxLines() const;
  int lineCount() const;  // lines shown
  std::vector<LineMetrics> computeLineMetrics() const;
  Rect paintBounds() const;
  /// Characters no font (fallbacks included) could show.
  int unknownGlyphCount() const;

  TextPosition getPositionForOffset(Offset offset) const;
  /// The caret rectangle for a position (zero-width, line-high).
  Rect getCaretRect(TextPosition position) const;
  /// Boxes covering the text between two byte offsets, one or more per line.
  std::vector<Rect> getBoxesForRange(int start, int end) const;
  /// The word around a byte offset as [start, end).
  std::pair<int, int> getWordBoundary(int offset) const;
  std::pair<int, int> getLineBoundary(int offset) const;

  const Impl& impl() const { return *impl_; }

 private:
  explicit TextLayout(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

/// Intrinsic widths of a text, cached by content and style.
std::pair<double, double> measureIntrinsicWidths(const TextSpan& text, const ParagraphStyle& style);
/// The width of the text on one line, without measuring the narrowest width.
double measureMaxIntrinsicWidth(const TextSpan& text, const ParagraphStyle& style);

/// Statistics of the paragraph cache, for tests and benchmarks.
struct TextLayoutCacheStats {
  std::size_t hits = 0;
  std::size_t misses = 0;
  /// Paragraphs shaped and broken into lines: misses that found no layout of the same
  /// text in other colours.
  std::size_t shaped = 0;
  std::size_t entries = 0;
  /// Paints that composited a paragraph's kept glyph coverage instead of drawing its
  /// glyphs, and the bytes that coverage holds.
  std::uint64_t coveragePaints = 0;
  std::size_t coverageBytes = 0;
};
TextLayoutCacheStats textLayoutCacheStats();
void clearTextLayoutCache();

/// Registers the program's font files (Pretendard, Geist Mono) with fontconfig once.
/// Called by the first layout; safe to call again.
void ensureFontsRegistered();

}  // namespace tarvik::engine
