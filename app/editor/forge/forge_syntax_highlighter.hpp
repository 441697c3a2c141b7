#pragma once

#include "app/editor/forge/forge_highlighter.hpp"
#include "app/editor/tarvik_language_id.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/weak_ptr.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tarvik {

namespace platform {
class EventLoop;
}
namespace engine {
class Scheduler;
}
class ForgeController;
class SyntaxHighlighter;

/// The grammar colouring of a code control's text, kept up to date as the text changes.
///
/// Every change of the control's text replaces the same lines here, so an edit colours
/// again only the lines it can affect. The lines the control draws are brought up to
/// date when it asks for them, inside the frame, within a time budget per frame: a jump
/// into the middle of a long file never coloured does not stall the frame, its lines
/// show plain until the rest catches up. The rest is done in bounded slices posted to
/// the event loop between frames; when a slice changes what the control drew last,
/// listeners hear of it so the control paints again.
///
/// Spans are answered in code-point columns, converted from the grammar's byte offsets
/// in one pass over the line and kept for the lines in view until the colouring
/// changes. Loop thread only; the control must outlive it.
class ForgeSyntaxHighlighter final : public ForgeHighlighter, public engine::ChangeNotifier {
 public:
  /// Time the lines in view may take to colour in one frame.
  static constexpr std::chrono::microseconds kFrameBudget{3000};
  /// Time one idle slice may take.
  static constexpr std::chrono::microseconds kSliceBudget{4000};

  ForgeSyntaxHighlighter(HighlightGrammar grammar, ForgeController& control, platform::EventLoop& loop,
                         engine::Scheduler& scheduler, std::chrono::microseconds frameBudget = kFrameBudget);
  ~ForgeSyntaxHighlighter() override;

  HighlightGrammar grammar() const { return grammar_; }
  std::vector<ForgeScopeSpan> spansOf(const ForgeText& text, int line) override;
  int version() const override;
  /// Whether lines still wait to be coloured.
  bool hasPendingWork() const;

 private:
  void linesReplaced(int first, int removed, int inserted);
  void scheduleSlice();
  void runSlice();
  std::vector<ForgeScopeSpan> columnSpans(const ForgeText& text, int line) const;

  HighlightGrammar grammar_;
  ForgeController& control_;
  platform::EventLoop& loop_;
  engine::Scheduler& scheduler_;
  std::unique_ptr<SyntaxHighlighter> highlighter_;
  std::chrono::microseconds frameBudget_;
  bool sliceScheduled_ = false;
  // The frame the budget was last spent in, and how much of it is gone.
  int budgetFrame_ = -1;
  std::chrono::steady_clock::duration budgetUsed_{};
  // The lines the control asked for in the frame it last drew.
  int drawnFirst_ = 0;
  int drawnLast_ = -1;
  int drawnFrame_ = -1;
  // Converted spans of the lines in view, valid for one version of the colouring.
  mutable std::unordered_map<int, std::vector<ForgeScopeSpan>> converted_;
  mutable std::uint64_t convertedVersion_ = 0;
  platform::WeakPtrFactory<ForgeSyntaxHighlighter> weak_{this};
};

}  // namespace tarvik
