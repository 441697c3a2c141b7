#pragma once

#include "app/contracts/workspace_search_port.hpp"
#include "app/workspace/gitignore_rules.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/stream.hpp"
#include "platform/base/hash.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// The counts of one finished search.
struct SearchSummary {
  /// Files with at least one hit.
  int fileCount = 0;
  /// Files not searched: unreadable, not UTF-8 text, binary (a NUL byte in the first
  /// block) or larger than the size cap.
  int skippedCount = 0;
  /// Candidates the exclude patterns removed.
  int excludedCount = 0;
  bool operator==(const SearchSummary&) const = default;
};

/// Finds text or a regular expression in the open folder's files and streams the hits,
/// file by file in candidate order, while a worker reads and matches off the event loop.
/// One search at a time: a new one cancels the one running. Loop thread only.
class WorkspaceSearch final : public WorkspaceSearchPort {
 public:
  /// The relative paths ("/" separators) of the files to search, in search order.
  using CandidateProvider = std::function<awaitable<std::vector<std::string>>()>;

  WorkspaceSearch(boost::asio::any_io_executor executor, CandidateProvider candidates,
                  const std::filesystem::path& root);
  /// Stops the worker of a running search (it stops between files) and waits for it.
  ~WorkspaceSearch() override;
  WorkspaceSearch(const WorkspaceSearch&) = delete;
  WorkspaceSearch& operator=(const WorkspaceSearch&) = delete;

  /// Validates the query (blank: `ArgumentError` "query"; invalid expression:
  /// `FormatError`; an exclude that does not parse: `SearchExcludeException`) before
  /// touching a running search, then replaces it. The stream ends when the search ends or
  /// is cancelled; a search that fails (an expression too costly to evaluate, a candidate
  /// provider that throws) delivers the error and ends.
  awaitable<platform::Stream<SearchHit>> search(SearchRequest request) override;

  /// Ends the running search's stream at once; nothing it found later is delivered.
  awaitable<void> cancel();

  /// The counts of the last run that reached its end (a cancelled run still records its
  /// counts when its worker stops).
  const std::optional<SearchSummary>& lastSummary() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

/// Whether the exclude rules remove a candidate: any leading folder of it that the rules
/// ignore excludes it, otherwise the rules judge the path as a file.
bool isExcludedBy(const std::vector<GitignoreRule>& rules, std::string_view relativePath);

}  // namespace tarvik

template <>
struct std::hash<tarvik::SearchSummary> {
  std::size_t operator()(const tarvik::SearchSummary& s) const {
    return tarvik::platform::hashOf(s.fileCount, s.skippedCount, s.excludedCount);
  }
};
