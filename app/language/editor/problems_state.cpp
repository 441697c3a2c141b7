#include "app/language/editor/problems_state.hpp"

#include <algorithm>

namespace tarvik {

std::shared_ptr<const ProblemQuickFixState> ProblemQuickFixState::idle() {
  static const auto kIdle = std::make_shared<const ProblemQuickFixState>();
  return kIdle;
}

std::shared_ptr<const ProblemQuickFixState> ProblemQuickFixState::of(ProblemQuickFixStatus status,
                                                                     std::optional<std::string> message,
                                                                     std::vector<LspQuickFixRef> fixes) {
  return std::make_shared<const ProblemQuickFixState>(
      ProblemQuickFixState{status, std::move(fixes), std::move(message)});
}

std::vector<TarvikProblemEntryRef> ProblemsState::visibleEntries() const {
  std::vector<TarvikProblemEntryRef> out;
  for (const auto& entry : entries) {
    if (selectedSeverities.contains(entry->severity)) out.push_back(entry);
  }
  return out;
}

std::size_t ProblemsState::countOf(TarvikProblemSeverity severity) const {
  return static_cast<std::size_t>(
      std::count_if(entries.begin(), entries.end(), [&](const auto& e) { return e->severity == severity; }));
}

std::set<TarvikProblemSeverity> ProblemsState::allSeverities() {
  return {TarvikProblemSeverity::error, TarvikProblemSeverity::warning, TarvikProblemSeverity::info,
          TarvikProblemSeverity::hint};
}

}  // namespace tarvik
