#include "app/search/search_result_collector.hpp"

namespace tarvik {

void SearchResultCollector::append(SearchHit&& hit) {
  // Hits of one file come one after another: only a change of file is looked up.
  std::uint32_t file = 0;
  if (!hits_.empty() && hits_.back().path == hit.path) {
    file = fileOfHit_.back();
  } else {
    const auto [at, added] = fileIndex_.try_emplace(hit.path, static_cast<std::uint32_t>(pathKeys_.size()));
    if (added) pathKeys_.push_back(hit.path);
    file = at->second;
  }
  hits_.push_back(std::move(hit));
  fileOfHit_.push_back(file);
}

void SearchResultCollector::add(SearchHit hit) {
  append(std::move(hit));
  notifyListeners();
}

void SearchResultCollector::addAll(std::span<SearchHit> hits) {
  if (hits.empty()) return;
  for (auto& hit : hits) append(std::move(hit));
  notifyListeners();
}

void SearchResultCollector::clear() {
  if (hits_.empty()) return;
  hits_.clear();
  pathKeys_.clear();
  fileOfHit_.clear();
  fileIndex_.clear();
  ++generation_;
  notifyListeners();
}

}  // namespace tarvik
