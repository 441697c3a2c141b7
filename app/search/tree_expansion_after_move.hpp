#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

/// A move or rename in the tree: the entry's old and new path.
struct TreeMove {
  std::string oldPath{};
  std::string newPath{};
  bool operator==(const TreeMove&) const = default;
};

/// The expanded folders after `move`, renamed along with it, plus `reveal` (by default
/// the folder the moved entry landed in); shallowest first, so each can be expanded after
/// its parent.
std::vector<std::string> expandedPathsAfterMove(const std::vector<std::string>& expanded,
                                                const std::optional<TreeMove>& move,
                                                std::optional<std::string> reveal);

}  // namespace tarvik
