#pragma once

#include "app/editor/grammars/highlight_span.hpp"
#include "app/editor/grammars/line_highlighter.hpp"
#include "app/editor/tarvik_language_id.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

namespace tarvik {

/// The grammar colouring of one document, kept up to date line by line.
///
/// Every line keeps its spans and the state it ends in. An edit marks its lines stale;
/// re-highlighting walks down from the first stale line and stops as soon as a line ends
/// in the state it ended in before, because nothing below can have changed. The walk is
/// done in bounded steps: `highlightThrough` for the lines in view (inside a frame) and
/// `highlightSlice` for the rest (outside frames, when the loop is idle).
///
/// The text is not kept here: each call is given a `LineText` that answers a line's text
/// (without its line feed); the view it returns must stay valid until the next call.
///
/// Lines below the last one the walk has reached have no record yet: they are stale, with
/// no spans, and get their records as the walk reaches them. Opening a long document then
/// costs nothing per line up front (its records would be megabytes of fresh memory,
/// touched page by page in the frame that first shows it).
class SyntaxHighlighter {
 public:
  using LineText = std::function<std::string_view(int line)>;

  SyntaxHighlighter(HighlightGrammar grammar, int lineCount);
  SyntaxHighlighter(const Grammar& grammar, int lineCount);

  int lineCount() const { return static_cast<int>(lineCount_); }

  /// `removed` lines from `first` were replaced by `inserted` lines (an edit inside one
  /// line is 1 and 1; splitting a line is 1 and 2; joining two lines is 2 and 1).
  /// Throws `ArgumentError` for a range outside the document.
  void replaceLines(int first, int removed, int inserted);

  /// Brings every line up to `last` (inclusive) up to date, highlighting at most
  /// `maxLines` lines; answers whether `last` is now up to date. Costs as many lines as
  /// are stale above `last`.
  bool highlightThrough(int last, const LineText& text, int maxLines = std::numeric_limits<int>::max());
  /// Re-highlights at most `maxLines` stale lines, from the top; answers whether stale
  /// lines remain.
  bool highlightSlice(const LineText& text, int maxLines);
  bool hasStaleLines() const { return staleCount_ > 0; }
  /// The first line waiting to be highlighted, `lineCount()` when none is.
  int firstStaleLine() const;
  bool isStale(int line) const { return recordOf(line).stale; }

  /// The spans of a line as last highlighted: empty for a line never highlighted, and
  /// possibly out of date while `isStale` (a line edited in place keeps its old spans
  /// until then).
  const std::vector<HighlightSpan>& spans(int line) const { return recordOf(line).spans; }
  const HighlightState& endState(int line) const { return recordOf(line).end; }
  /// Counts the changes of any line's spans, so a view knows when to draw again.
  std::uint64_t version() const { return version_; }

 private:
  struct Line {
    std::vector<HighlightSpan> spans;
    HighlightState end;
    bool stale = true;
  };
  /// Highlights the first stale line at or after `firstStale_`; false when there is none
  /// up to `last`.
  bool step(int last, const LineText& text);
  void markStale(std::size_t line);
  /// A line's record, the shared one of every line without a record yet; throws
  /// `std::out_of_range` outside the document.
  const Line& recordOf(int line) const;
  /// `removed` lines from `first` replaced by `inserted`, all of them past the records.
  void replaceUnrecordedLines(std::size_t removed, std::size_t inserted);

  const Grammar& grammar_;
  LineHighlighter highlighter_;
  HighlightState initial_;
  // The records of the first lines; every line after them is stale.
  std::vector<Line> lines_;
  std::size_t lineCount_ = 0;
  // Every line above it is up to date.
  mutable std::size_t firstStale_ = 0;
  std::size_t staleCount_ = 0;
  std::uint64_t version_ = 0;
  std::vector<HighlightSpan> scratch_;
};

/// The spans of every line of a text highlighted from the top in one go.
std::vector<std::vector<HighlightSpan>> highlightLines(HighlightGrammar grammar, const std::vector<std::string>& lines);

}  // namespace tarvik
