#include "app/search/search_result_collector.hpp"

namespace tarvik {

void SearchResultCollector::add(SearchHit hit) {
  // Hits of one file come one after another: only a change of file is looked up.
  const bool sameFile = !pathKeys_.empty() && lastPath_ == hit.path;
  if (!sameFile) {
    if (seenPaths_.insert(hit.path).second) pathKeys_.push_back(hit.path);
    lastPath_ = hit.path;
  }
  hits_.push_back(std::move(hit));
  notifyListeners();
}

void SearchResultCollector::clear() {
  if (hits_.empty()) return;
  hits_.clear();
  pathKeys_.clear();
  seenPaths_.clear();
  lastPath_.clear();
  ++generation_;
  notifyListeners();
}

}  // namespace tarvik
