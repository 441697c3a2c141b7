#pragma once

#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tarvik {

/// Where content search of the open folder stands.
enum class SearchPhase { idle, running, completed, stopped };

/// The fields a `SearchState::copyWith` replaces; an absent one keeps the field. A set
/// clear flag empties its error and wins over a value given in the same change.
struct SearchStateChange {
  std::optional<std::string> query{};
  std::optional<bool> isRegex{};
  std::optional<bool> matchCase{};
  std::optional<bool> wholeWord{};
  std::optional<bool> preserveCase{};
  std::optional<std::string> excludes{};
  std::optional<SearchPhase> phase{};
  std::optional<int> matchCount{};
  std::optional<int> fileCount{};
  std::optional<int> skippedBinaryCount{};
  std::optional<int> excludedFileCount{};
  std::optional<std::string> regexError{};
  std::optional<std::string> excludeError{};
  bool clearRegexError = false;
  bool clearExcludeError = false;
};

/// What content search shows: the query and options as typed, the run's phase and counts,
/// and why the last request was refused.
struct SearchState {
  /// Exactly as typed: leading and trailing spaces are sought too.
  std::string query{};
  bool isRegex = false;
  bool matchCase = false;
  bool wholeWord = false;
  /// Replace all re-cases the replacement like each match; searching ignores it.
  bool preserveCase = false;
  /// Exactly as typed; see `excludePatterns`.
  std::string excludes{};
  SearchPhase phase = SearchPhase::idle;
  /// Hits received in the current run.
  int matchCount = 0;
  /// From the finished run's summary.
  int fileCount = 0;
  int skippedBinaryCount = 0;
  int excludedFileCount = 0;
  std::optional<std::string> regexError{};
  std::optional<std::string> excludeError{};

  bool operator==(const SearchState&) const = default;

  /// `excludes` split at commas and line breaks, each piece trimmed, empty pieces dropped.
  std::vector<std::string> excludePatterns() const;
  /// The query holds a non-white-space character and no run is going.
  bool canRun() const;
  SearchState copyWith(const SearchStateChange& change) const;
  std::string toString() const;
};

inline std::ostream& operator<<(std::ostream& out, const SearchState& s) { return out << s.toString(); }

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::SearchPhase> {
  static constexpr std::string_view type = "SearchPhase";
  static constexpr std::array<std::string_view, 4> values{"idle", "running", "completed", "stopped"};
};

template <>
struct std::hash<tarvik::SearchState> {
  std::size_t operator()(const tarvik::SearchState& s) const {
    return tarvik::platform::hashOf(s.query, s.isRegex, s.matchCase, s.wholeWord, s.preserveCase, s.excludes,
                                    static_cast<int>(s.phase), s.matchCount, s.fileCount, s.skippedBinaryCount,
                                    s.excludedFileCount, s.regexError.value_or(""), s.regexError.has_value(),
                                    s.excludeError.value_or(""), s.excludeError.has_value());
  }
};
