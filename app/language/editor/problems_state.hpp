#pragma once

#include "app/contracts/diagnostic.hpp"
#include "app/contracts/language_server_status.hpp"
#include "app/language/lsp_quick_fix.hpp"
#include "app/views/tarvik_problem_entry.hpp"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace tarvik {

enum class ProblemQuickFixStatus { idle, loading, ready, none, unsupported, unavailable, failure, stale, applied };

/// What the quick-fix area shows. States are compared as objects: each change of the area
/// is a new object.
struct ProblemQuickFixState {
  ProblemQuickFixStatus status = ProblemQuickFixStatus::idle;
  /// Only in `ready`.
  std::vector<LspQuickFixRef> fixes{};
  std::optional<std::string> message{};

  /// The one plain idle state.
  static std::shared_ptr<const ProblemQuickFixState> idle();
  static std::shared_ptr<const ProblemQuickFixState> of(ProblemQuickFixStatus status,
                                                         std::optional<std::string> message = std::nullopt,
                                                         std::vector<LspQuickFixRef> fixes = {});
};

/// The diagnostic an entry was built from and the file it was published for. The
/// diagnostic is the very object in the diagnostics store's list.
struct ProblemRecord {
  std::shared_ptr<const Diagnostic> diagnostic;
  std::string fileUri;
  bool sameAs(const ProblemRecord& other) const { return diagnostic == other.diagnostic && fileUri == other.fileUri; }
};

/// The problems list of an open folder.
struct ProblemsState {
  std::vector<TarvikProblemEntryRef> entries{};
  LanguageServerStatus serverStatus = LanguageServerStarting{};
  TarvikProblemEntryRef selected{};
  std::set<TarvikProblemSeverity> selectedSeverities{};
  std::shared_ptr<const ProblemQuickFixState> quickFix = ProblemQuickFixState::idle();

  bool isEmpty() const { return entries.empty(); }
  /// The entries whose severity is shown, in order.
  std::vector<TarvikProblemEntryRef> visibleEntries() const;
  /// Among all entries, shown or not.
  std::size_t countOf(TarvikProblemSeverity severity) const;

  static std::set<TarvikProblemSeverity> allSeverities();

  /// Entries, selection and quick fix compare as objects; the status and severities by
  /// value.
  bool operator==(const ProblemsState&) const = default;
};

struct ProblemsRefreshed {};
struct ProblemSelected {
  TarvikProblemEntryRef entry;
};
struct SeverityToggled {
  TarvikProblemSeverity severity;
};
struct FiltersReset {};
struct QuickFixRequested {
  TarvikProblemEntryRef entry;
};
struct QuickFixApplied {
  LspQuickFixRef fix;
};
using ProblemsEvent =
    std::variant<ProblemsRefreshed, ProblemSelected, SeverityToggled, FiltersReset, QuickFixRequested, QuickFixApplied>;

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::ProblemQuickFixStatus> {
  static constexpr std::string_view type = "ProblemQuickFixStatus";
  static constexpr std::array<std::string_view, 9> values{"idle",        "loading",     "ready",
                                                          "none",        "unsupported", "unavailable",
                                                          "failure",     "stale",       "applied"};
};

template <>
struct std::hash<tarvik::ProblemsState> {
  std::size_t operator()(const tarvik::ProblemsState& s) const {
    std::vector<const void*> entries;
    for (const auto& e : s.entries) entries.push_back(e.get());
    std::vector<int> severities;
    for (auto severity : s.selectedSeverities) severities.push_back(static_cast<int>(severity));
    return tarvik::platform::hashOf(entries, s.serverStatus, static_cast<const void*>(s.selected.get()), severities,
                                    static_cast<const void*>(s.quickFix.get()));
  }
};
