#pragma once

#include "app/views/file_tree_outline.hpp"
#include "app/workspace/workspace_scanner.hpp"

#include <string>
#include <vector>

namespace tarvik {

inline constexpr std::string_view kUnreadableFolderName = "(읽을 수 없음)";

/// The tree rows of one folder's listing: one node per entry in the listing's order, or
/// for a folder that cannot be listed a single unreadable node named "(읽을 수 없음)"
/// under it whose reason names the refusal.
std::vector<views::TarvikTreeNode> treeNodesOf(const std::string& folder, const DirectoryListing& listing);

}  // namespace tarvik
