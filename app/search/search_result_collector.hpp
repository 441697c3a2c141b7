#pragma once

#include "app/contracts/workspace_search_port.hpp"
#include "engine/foundation/change_notifier.hpp"

#include <string>
#include <unordered_set>
#include <vector>

namespace tarvik {

/// The hits of the current search run, in arrival order, uncapped. Notifies once per
/// added hit and once per clear of a non-empty list; views that draw the hits should
/// batch their work per frame. Loop thread only.
class SearchResultCollector final : public engine::ChangeNotifier {
 public:
  void add(SearchHit hit);
  /// Empties the list; notifies only when it held a hit.
  void clear();

  /// The live list: later additions show through this reference.
  const std::vector<SearchHit>& hits() const { return hits_; }
  /// The distinct hit paths in order of first appearance.
  const std::vector<std::string>& pathKeys() const { return pathKeys_; }
  bool isEmpty() const { return hits_.empty(); }
  /// Rises with every clear, so a reader can tell "fewer hits" from "another run".
  std::uint64_t generation() const { return generation_; }

 private:
  std::vector<SearchHit> hits_;
  std::vector<std::string> pathKeys_;
  std::unordered_set<std::string> seenPaths_;
  std::string lastPath_;
  std::uint64_t generation_ = 0;
};

}  // namespace tarvik
