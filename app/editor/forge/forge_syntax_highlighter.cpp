#include "app/editor/forge/forge_syntax_highlighter.hpp"

#include "app/editor/forge/forge_controller.hpp"
#include "app/editor/grammars/syntax_highlighter.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "platform/async/event_loop.hpp"

#include <algorithm>

namespace tarvik {

namespace {

// Lines coloured between two looks at the clock. One: a single long line can take a
// millisecond, so a count of lines says nothing of the time they take, and reading the
// clock costs far less than colouring the shortest line.
constexpr int kForgeHighlightStride = 1;
// Converted lines kept; far more than a screen shows.
constexpr std::size_t kForgeConvertedLines = 512;

SyntaxHighlighter::LineText forgeLineTextOf(const ForgeText& text) {
  return [&text](int line) { return std::string_view(text.line(line)); };
}

}  // namespace

ForgeSyntaxHighlighter::ForgeSyntaxHighlighter(HighlightGrammar grammar, ForgeController& control,
                                               platform::EventLoop& loop, engine::Scheduler& scheduler,
                                               std::chrono::microseconds frameBudget)
    : grammar_(grammar),
      control_(control),
      loop_(loop),
      scheduler_(scheduler),
      highlighter_(std::make_unique<SyntaxHighlighter>(grammar, control.lineCount())),
      frameBudget_(frameBudget) {
  control_.setLinesReplacedObserver(
      [this](int first, int removed, int inserted) { linesReplaced(first, removed, inserted); });
  scheduleSlice();
}

ForgeSyntaxHighlighter::~ForgeSyntaxHighlighter() {
  weak_.invalidate();
  control_.setLinesReplacedObserver({});
}

int ForgeSyntaxHighlighter::version() const { return static_cast<int>(highlighter_->version()); }

bool ForgeSyntaxHighlighter::hasPendingWork() const { return highlighter_->hasStaleLines(); }

void ForgeSyntaxHighlighter::linesReplaced(int first, int removed, int inserted) {
  highlighter_->replaceLines(first, removed, inserted);
  scheduleSlice();
}

std::vector<ForgeScopeSpan> ForgeSyntaxHighlighter::spansOf(const ForgeText& text, int line) {
  if (line < 0 || line >= text.lineCount()) return {};
  if (highlighter_->lineCount() != text.lineCount()) {
    // Asked about another text than the control's: start over rather than answer for
    // the wrong lines.
    highlighter_ = std::make_unique<SyntaxHighlighter>(grammar_, text.lineCount());
    converted_.clear();
  }
  const int frame = scheduler_.frameCount();
  if (frame != drawnFrame_) {
    drawnFrame_ = frame;
    drawnFirst_ = line;
    drawnLast_ = line;
  } else {
    drawnFirst_ = std::min(drawnFirst_, line);
    drawnLast_ = std::max(drawnLast_, line);
  }
  if (frame != budgetFrame_) {
    budgetFrame_ = frame;
    budgetUsed_ = {};
  }
  const auto lineText = forgeLineTextOf(text);
  const auto started = std::chrono::steady_clock::now();
  const auto spent = budgetUsed_;
  bool done = highlighter_->highlightThrough(line, lineText, 0);
  while (!done && budgetUsed_ < frameBudget_) {
    done = highlighter_->highlightThrough(line, lineText, kForgeHighlightStride);
    budgetUsed_ = spent + (std::chrono::steady_clock::now() - started);
  }
  if (!done || highlighter_->hasStaleLines()) scheduleSlice();
  return columnSpans(text, line);
}

std::vector<ForgeScopeSpan> ForgeSyntaxHighlighter::columnSpans(const ForgeText& text, int line) const {
  if (convertedVersion_ != highlighter_->version() || converted_.size() > kForgeConvertedLines) {
    converted_.clear();
    convertedVersion_ = highlighter_->version();
  }
  if (auto it = converted_.find(line); it != converted_.end()) return it->second;
  const std::string& s = text.line(line);
  const bool ascii = int(s.size()) == text.codePointLength(line);
  std::vector<ForgeScopeSpan> out;
  const auto& spans = highlighter_->spans(line);
  out.reserve(spans.size());
  // Spans are sorted and apart, so one walk over the line converts every boundary. A
  // line edited since its spans were made may be shorter than they reach: clamp.
  std::size_t byte = 0;
  int column = 0;
  const auto columnAt = [&](std::size_t to) {
    to = std::min(to, s.size());
    if (ascii) return int(to);
    for (; byte < to; ++byte) {
      if ((static_cast<unsigned char>(s[byte]) & 0xC0) != 0x80) ++column;
    }
    return column;
  };
  for (const HighlightSpan& span : spans) {
    const int start = columnAt(std::size_t(span.start));
    const int end = columnAt(std::size_t(span.start) + std::size_t(span.length));
    if (end > start) out.push_back({start, end, std::string(highlightScopeName(span.scope))});
  }
  converted_.emplace(line, out);
  return out;
}

void ForgeSyntaxHighlighter::scheduleSlice() {
  if (sliceScheduled_ || !highlighter_->hasStaleLines()) return;
  sliceScheduled_ = true;
  loop_.post([alive = weak_.weak()] {
    if (alive) alive->runSlice();
  });
}

void ForgeSyntaxHighlighter::runSlice() {
  sliceScheduled_ = false;
  if (scheduler_.phase() != engine::SchedulerPhase::idle) {
    // Never inside a frame: try again once it is drawn.
    scheduleSlice();
    return;
  }
  // A slice walks down from the first stale line; what it passes is what it coloured
  // again. Only when that reaches the lines drawn last is there anything to repaint.
  const int from = highlighter_->firstStaleLine();
  const std::uint64_t before = highlighter_->version();
  const auto lineText = forgeLineTextOf(control_.text());
  const auto deadline = std::chrono::steady_clock::now() + kSliceBudget;
  while (highlighter_->highlightSlice(lineText, kForgeHighlightStride) && std::chrono::steady_clock::now() < deadline) {
  }
  const int to = highlighter_->firstStaleLine();
  scheduleSlice();
  if (highlighter_->version() != before && from <= drawnLast_ && to > drawnFirst_) notifyListeners();
}

}  // namespace tarvik
