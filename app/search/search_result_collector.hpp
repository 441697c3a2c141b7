#pragma once

#include "app/contracts/workspace_search_port.hpp"
#include "engine/foundation/change_notifier.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvik {

/// The hits of the current search run, in arrival order, uncapped. Notifies once per
/// `add`, once per `addAll` that took a hit and once per clear of a non-empty list; views
/// that draw the hits should batch their work per frame. Loop thread only.
class SearchResultCollector final : public engine::ChangeNotifier {
 public:
  void add(SearchHit hit);
  /// Takes every hit of `hits` (moved out, the span's elements stay valid but empty) and
  /// notifies once.
  void addAll(std::span<SearchHit> hits);
  /// Empties the list; notifies only when it held a hit.
  void clear();

  /// The live list: later additions show through this reference.
  const std::vector<SearchHit>& hits() const { return hits_; }
  /// The distinct hit paths in order of first appearance.
  const std::vector<std::string>& pathKeys() const { return pathKeys_; }
  /// For each hit, the place of its path in `pathKeys()`.
  const std::vector<std::uint32_t>& fileIndices() const { return fileOfHit_; }
  bool isEmpty() const { return hits_.empty(); }
  /// Rises with every clear, so a reader can tell "fewer hits" from "another run".
  std::uint64_t generation() const { return generation_; }

 private:
  void append(SearchHit&& hit);

  std::vector<SearchHit> hits_;
  std::vector<std::string> pathKeys_;
  std::vector<std::uint32_t> fileOfHit_;
  std::unordered_map<std::string, std::uint32_t> fileIndex_;
  std::uint64_t generation_ = 0;
};

}  // namespace tarvik
