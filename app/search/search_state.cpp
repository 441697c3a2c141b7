#include "app/search/search_state.hpp"

#include <algorithm>

namespace tarvik {

namespace {

bool searchStateIsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string searchStateTrim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && searchStateIsSpace(text[begin])) ++begin;
  while (end > begin && searchStateIsSpace(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

}  // namespace

std::vector<std::string> SearchState::excludePatterns() const {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= excludes.size(); ++i) {
    if (i < excludes.size() && excludes[i] != ',' && excludes[i] != '\n') continue;
    auto piece = searchStateTrim(std::string_view(excludes).substr(start, i - start));
    if (!piece.empty()) out.push_back(std::move(piece));
    start = i + 1;
  }
  return out;
}

bool SearchState::canRun() const {
  return phase != SearchPhase::running && std::any_of(query.begin(), query.end(), [](char c) { return !searchStateIsSpace(c); });
}

SearchState SearchState::copyWith(const SearchStateChange& change) const {
  SearchState out = *this;
  if (change.query) out.query = *change.query;
  if (change.isRegex) out.isRegex = *change.isRegex;
  if (change.matchCase) out.matchCase = *change.matchCase;
  if (change.wholeWord) out.wholeWord = *change.wholeWord;
  if (change.preserveCase) out.preserveCase = *change.preserveCase;
  if (change.excludes) out.excludes = *change.excludes;
  if (change.phase) out.phase = *change.phase;
  if (change.matchCount) out.matchCount = *change.matchCount;
  if (change.fileCount) out.fileCount = *change.fileCount;
  if (change.skippedBinaryCount) out.skippedBinaryCount = *change.skippedBinaryCount;
  if (change.excludedFileCount) out.excludedFileCount = *change.excludedFileCount;
  if (change.regexError) out.regexError = change.regexError;
  if (change.excludeError) out.excludeError = change.excludeError;
  if (change.clearRegexError) out.regexError.reset();
  if (change.clearExcludeError) out.excludeError.reset();
  return out;
}

std::string SearchState::toString() const {
  return "SearchState(query: \"" + query + "\", " + platform::enumToString(phase) +
         ", matches: " + std::to_string(matchCount) + ", files: " + std::to_string(fileCount) + ")";
}

}  // namespace tarvik
