#include "app/search/search_result_collector.hpp"

namespace tarvik {

void SearchResultCollector::add(SearchHit hit) {
  if (seenPaths_.insert(hit.path).second) pathKeys_.push_back(hit.path);
  hits_.push_back(std::move(hit));
  notifyListeners();
}

void SearchResultCollector::clear() {
  if (hits_.empty()) return;
  hits_.clear();
  pathKeys_.clear();
  seenPaths_.clear();
  ++generation_;
  notifyListeners();
}

}  // namespace tarvik
