#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/stream.hpp"
#include "platform/base/hash.hpp"

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvik {

/// A project-wide search.
struct SearchRequest {
  std::string query{};
  /// The query is a regular expression rather than literal text.
  bool isRegex = false;
  bool matchCase = false;
  /// Matches must be bounded by separator characters or the ends of the text.
  bool wholeWord = false;
  /// Ignore-file style patterns of paths to leave out.
  std::vector<std::string> excludes{};
  bool operator==(const SearchRequest&) const = default;
};

/// One match in a file. Line and column count from 1; the column and the length are in
/// UTF-16 code units, as the editor counts them.
struct SearchHit {
  /// Workspace-relative, with "/" separators.
  std::string path{};
  int line = 0;
  int column = 0;
  std::string lineText{};
  int matchLength = 0;

  bool operator==(const SearchHit&) const = default;
  /// "SearchHit(" path ":" line ":" column ")".
  std::string toString() const {
    return "SearchHit(" + path + ":" + std::to_string(line) + ":" + std::to_string(column) + ")";
  }
};

inline std::ostream& operator<<(std::ostream& out, const SearchHit& h) { return out << h.toString(); }

/// An exclude pattern that could not be parsed. Text form:
/// "SearchExcludeException(" pattern "): " message.
class SearchExcludeException : public std::runtime_error {
 public:
  SearchExcludeException(std::string pattern, std::string message)
      : std::runtime_error("SearchExcludeException(" + pattern + "): " + message),
        pattern_(std::move(pattern)),
        message_(std::move(message)) {}
  const std::string& pattern() const { return pattern_; }
  const std::string& message() const { return message_; }

 private:
  std::string pattern_;
  std::string message_;
};

/// Project search (implemented by the workspace services). Refuses a blank query
/// (`ArgumentError` naming "query"), an invalid expression (`FormatError`) and an exclude
/// that does not parse (`SearchExcludeException`) before any hit; cancels a search still
/// running, then streams the new one's hits.
class WorkspaceSearchPort {
 public:
  virtual ~WorkspaceSearchPort() = default;
  virtual awaitable<platform::Stream<SearchHit>> search(SearchRequest request) = 0;
};

/// Hands a search to the port and returns its stream unchanged.
class SearchWorkspaceUseCase {
 public:
  explicit SearchWorkspaceUseCase(WorkspaceSearchPort& port) : port_(port) {}
  awaitable<platform::Stream<SearchHit>> call(SearchRequest request) const { return port_.search(std::move(request)); }

 private:
  WorkspaceSearchPort& port_;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::SearchHit> {
  std::size_t operator()(const tarvik::SearchHit& h) const {
    return tarvik::platform::hashOf(h.path, h.line, h.column, h.lineText, h.matchLength);
  }
};
