#pragma once

#include <string>
#include <variant>

namespace tarvik {

struct SearchQueryChanged {
  std::string query{};
  bool operator==(const SearchQueryChanged&) const = default;
};
struct SearchRegexToggled {
  bool operator==(const SearchRegexToggled&) const = default;
};
struct SearchCaseToggled {
  bool operator==(const SearchCaseToggled&) const = default;
};
struct SearchWholeWordToggled {
  bool operator==(const SearchWholeWordToggled&) const = default;
};
struct SearchPreserveCaseToggled {
  bool operator==(const SearchPreserveCaseToggled&) const = default;
};
struct SearchExcludesChanged {
  std::string excludes{};
  bool operator==(const SearchExcludesChanged&) const = default;
};
struct SearchRequested {
  bool operator==(const SearchRequested&) const = default;
};
struct SearchStopped {
  bool operator==(const SearchStopped&) const = default;
};
struct SearchCleared {
  bool operator==(const SearchCleared&) const = default;
};

/// What the search views tell the `SearchBloc`.
using SearchEvent = std::variant<SearchQueryChanged, SearchRegexToggled, SearchCaseToggled, SearchWholeWordToggled,
                                 SearchPreserveCaseToggled, SearchExcludesChanged, SearchRequested, SearchStopped,
                                 SearchCleared>;

}  // namespace tarvik
