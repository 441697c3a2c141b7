#pragma once

#include "app/design/core/core_tree_node.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvik::kit {

/// One visible line of a tree. A row without a node is a status row: it follows an
/// expanded node whose children are loading or failed to load, and carries that node's id.
/// Rows are keyed by the node id itself, so two nodes never share expansion, hover or
/// rename state.
struct TreeRow {
  int depth = 0;
  std::string key;
  const CoreTreeNode* node = nullptr;
};

/// Children obtained for nodes whose own list is empty, and the nodes still loading or
/// failed. All keyed by node id.
struct TreeLoadState {
  std::map<std::string, std::vector<CoreTreeNode>> loadedChildren{};
  std::set<std::string> loading{};
  std::map<std::string, std::string> errors{};
};

/// The flattened, visible rows of a forest and the indexes the tree's drop and rename code
/// read. Node pointers point into the forest handed to `rebuild` (and into the load state),
/// which must outlive the rows.
class TreeRows {
 public:
  using IsExpanded = std::function<bool(const CoreTreeNode&)>;

  /// A node with its folder flag set or with children of its own.
  static bool isBranch(const CoreTreeNode& node) { return node.isFolder || !node.children.empty(); }

  /// Walks `nodes` depth first, entering expanded branches only. With `showRoots` false the
  /// top-level nodes get no row and their descendants stand one level shallower.
  void rebuild(std::span<const CoreTreeNode> nodes, bool showRoots, const IsExpanded& isExpanded,
               const TreeLoadState& load);

  const std::vector<TreeRow>& rows() const { return rows_; }
  /// The parent of a node below the top level, when the walk reached it.
  const CoreTreeNode* parentOf(const std::string& id) const;
  /// The index of the node's row, when it has one.
  std::optional<std::size_t> rowIndexOf(const std::string& id) const;
  /// The node's own children, else those loaded for it, else none.
  std::span<const CoreTreeNode> childrenOf(const CoreTreeNode& node) const;

 private:
  void visit(std::span<const CoreTreeNode> nodes, int depth, const CoreTreeNode* parent, bool showRoots,
             const IsExpanded& isExpanded);

  const TreeLoadState* load_ = nullptr;
  std::vector<TreeRow> rows_;
  std::unordered_map<std::string, const CoreTreeNode*> parentById_;
  std::unordered_map<std::string, std::size_t> rowIndexById_;
};

/// Where a drop over `node`'s row (top `top`, height `height`) at `y` would land, or none
/// when the node has no row or the place has no parent to receive the drop.
std::optional<CoreTreeDropTarget> treeTargetAt(const TreeRows& rows, const CoreTreeNode& node, double y, double top,
                                               double height);

/// Whether `dragged` may move to `target`: not onto itself, not into a leaf, not into its
/// own subtree.
bool treeAcceptsPlacement(const TreeRows& rows, const CoreTreeNode& dragged, const CoreTreeDropTarget& target);

/// The row index a drop at `target` opens its gap at: the row for `before`, the next one
/// for `inside`, and past the whole visible subtree for `after`.
std::optional<std::size_t> treeInsertionIndex(const TreeRows& rows, const CoreTreeDropTarget& target);

/// The height of the gap a drop opens: the dragged row with its visible subtree, or one row
/// when nothing of the tree's own is dragged (files).
double treePreviewHeight(const TreeRows& rows, const CoreTreeNode* dragged, double rowHeight, double rowGap);

}  // namespace tarvik::kit
