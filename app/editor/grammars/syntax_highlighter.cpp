#include "app/editor/grammars/syntax_highlighter.hpp"

#include "platform/base/errors.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tarvik {

SyntaxHighlighter::SyntaxHighlighter(HighlightGrammar grammar, int lineCount)
    : SyntaxHighlighter(grammarOf(grammar), lineCount) {}

SyntaxHighlighter::SyntaxHighlighter(const Grammar& grammar, int lineCount)
    : grammar_(grammar), highlighter_(grammar), initial_(initialHighlightState(grammar)) {
  if (lineCount < 0) throw platform::ArgumentError("lineCount", "must not be negative");
  lineCount_ = static_cast<std::size_t>(lineCount);
  staleCount_ = lineCount_;
  // Room for every line and some to grow, so neither the walk down nor the first new
  // lines typed into a long document move all of its records to a new block. Reserving
  // touches none of that memory: the walk does, a record at a time.
  lines_.reserve(lineCount_ + lineCount_ / 8 + 64);
}

const SyntaxHighlighter::Line& SyntaxHighlighter::recordOf(int line) const {
  if (line < 0 || static_cast<std::size_t>(line) >= lineCount_) {
    throw std::out_of_range("SyntaxHighlighter: line " + std::to_string(line) + " is outside the document");
  }
  if (static_cast<std::size_t>(line) < lines_.size()) return lines_[static_cast<std::size_t>(line)];
  static const Line unrecorded;
  return unrecorded;
}

void SyntaxHighlighter::markStale(std::size_t line) {
  if (line >= lines_.size() || lines_[line].stale) return;
  lines_[line].stale = true;
  ++staleCount_;
  firstStale_ = std::min(firstStale_, line);
}

void SyntaxHighlighter::replaceLines(int first, int removed, int inserted) {
  if (first < 0 || first > lineCount()) throw platform::ArgumentError("first", "outside the document");
  if (removed < 0 || removed > lineCount() - first) throw platform::ArgumentError("removed", "outside the document");
  if (inserted < 0) throw platform::ArgumentError("inserted", "must not be negative");
  const auto at = static_cast<std::size_t>(first);
  auto gone = static_cast<std::size_t>(removed);
  const auto added = static_cast<std::size_t>(inserted);
  if (at >= lines_.size()) {
    replaceUnrecordedLines(gone, added);
    return;
  }
  if (at + gone > lines_.size()) {
    // The removed lines past the records go without a trace; the rest end at the last
    // record.
    const std::size_t unrecorded = at + gone - lines_.size();
    replaceUnrecordedLines(unrecorded, 0);
    gone -= unrecorded;
  }
  // The line after the edit was coloured for the state the replaced text ended in. The
  // last new line carries that state, so the walk can stop there when it ends the same.
  HighlightState carry;
  if (gone > 0) {
    carry = lines_[at + gone - 1].end;
  } else if (at > 0) {
    carry = lines_[at - 1].end;
  } else {
    carry = initialHighlightState(grammar_);
  }
  // Lines replaced one for one stay where they are (their old spans serve until they are
  // highlighted again), so typing inside a line moves nothing in a long document.
  const std::size_t kept = std::min(gone, added);
  for (std::size_t i = at; i < at + kept; ++i) {
    if (!lines_[i].stale) ++staleCount_;
    lines_[i].stale = true;
    lines_[i].end = carry;
  }
  for (std::size_t i = at + kept; i < at + gone; ++i) staleCount_ -= lines_[i].stale ? 1 : 0;
  const auto cut = lines_.begin() + static_cast<std::ptrdiff_t>(at + kept);
  lines_.erase(cut, cut + static_cast<std::ptrdiff_t>(gone - kept));
  if (added > kept) {
    Line fresh;
    fresh.end = std::move(carry);
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at + kept), added - kept, fresh);
    staleCount_ += added - kept;
  }
  lineCount_ = lineCount_ - gone + added;
  firstStale_ = std::min(firstStale_, at);
  ++version_;
  // Lines were only removed: the line now after the cut starts in a different state
  // than the one it was coloured for, perhaps.
  if (inserted == 0) markStale(at);
}

void SyntaxHighlighter::replaceUnrecordedLines(std::size_t removed, std::size_t inserted) {
  // Every line past the records is stale and has nothing to keep: only the count moves.
  lineCount_ = lineCount_ - removed + inserted;
  staleCount_ = staleCount_ - removed + inserted;
  ++version_;
}

bool SyntaxHighlighter::step(int last, const LineText& text) {
  if (staleCount_ == 0 || last < 0) return false;
  const auto limit = std::min(static_cast<std::size_t>(last) + 1, lineCount_);
  while (firstStale_ < limit && firstStale_ < lines_.size() && !lines_[firstStale_].stale) ++firstStale_;
  if (firstStale_ >= limit) return false;
  const std::size_t i = firstStale_;
  // The walk reaches a line without a record: the first one past them.
  if (i == lines_.size()) lines_.emplace_back();
  const HighlightState& start = i == 0 ? initial_ : lines_[i - 1].end;
  Line& line = lines_[i];
  scratch_.swap(line.spans);
  HighlightState end = highlighter_.highlight(text(static_cast<int>(i)), start, line.spans);
  if (line.spans != scratch_) ++version_;
  line.stale = false;
  --staleCount_;
  ++firstStale_;
  if (end != line.end) {
    line.end = std::move(end);
    markStale(i + 1);
  }
  return true;
}

bool SyntaxHighlighter::highlightThrough(int last, const LineText& text, int maxLines) {
  for (int done = 0; done < maxLines && step(last, text); ++done) {
  }
  if (staleCount_ == 0 || last < 0) return true;
  // Only as far as `last`: the next stale line may be far below.
  const auto limit = std::min(static_cast<std::size_t>(last) + 1, lineCount_);
  while (firstStale_ < limit && firstStale_ < lines_.size() && !lines_[firstStale_].stale) ++firstStale_;
  return firstStale_ >= limit;
}

int SyntaxHighlighter::firstStaleLine() const {
  if (staleCount_ == 0) return lineCount();
  while (firstStale_ < lines_.size() && !lines_[firstStale_].stale) ++firstStale_;
  return static_cast<int>(firstStale_);
}

bool SyntaxHighlighter::highlightSlice(const LineText& text, int maxLines) {
  for (int done = 0; done < maxLines && step(lineCount() - 1, text); ++done) {
  }
  return hasStaleLines();
}

std::vector<std::vector<HighlightSpan>> highlightLines(HighlightGrammar grammar, const std::vector<std::string>& lines) {
  LineHighlighter highlighter(grammarOf(grammar));
  std::vector<std::vector<HighlightSpan>> spans(lines.size());
  HighlightState state = initialHighlightState(grammarOf(grammar));
  for (std::size_t i = 0; i < lines.size(); ++i) state = highlighter.highlight(lines[i], state, spans[i]);
  return spans;
}

}  // namespace tarvik
