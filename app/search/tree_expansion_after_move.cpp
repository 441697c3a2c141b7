#include "app/search/tree_expansion_after_move.hpp"

#include "app/search/tree_order_store.hpp"

#include <algorithm>
#include <set>

namespace tarvik {

std::vector<std::string> expandedPathsAfterMove(const std::vector<std::string>& expanded,
                                                const std::optional<TreeMove>& move,
                                                std::optional<std::string> reveal) {
  if (!reveal && move) {
    const auto slash = move->newPath.rfind('/');
    reveal = slash == std::string::npos ? std::string(".") : move->newPath.substr(0, slash);
  }
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& path : expanded) {
    auto renamed = move ? TreeOrderStore::remap(path, move->oldPath, move->newPath) : path;
    if (seen.insert(renamed).second) out.push_back(std::move(renamed));
  }
  if (reveal && *reveal != "." && seen.insert(*reveal).second) out.push_back(*reveal);
  const auto depth = [](const std::string& path) { return std::count(path.begin(), path.end(), '/') + 1; };
  std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) { return depth(a) < depth(b); });
  return out;
}

}  // namespace tarvik
