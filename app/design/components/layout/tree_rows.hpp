#pragma once

#include "app/design/core/tree/core_tree_node.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvik::kit {

/// One visible line of a tree. A row without a node is a status row: it follows an
/// expanded node whose children are loading or failed to load, and carries that node's id.
/// Rows are keyed by the node id itself, so two nodes never share expansion, hover or
/// rename state; `key` views that id in the forest.
struct TreeRow {
  int depth = 0;
  std::string_view key;
  const CoreTreeNode* node = nullptr;
  /// The node that holds `node`, when it stands below the top level.
  const CoreTreeNode* parent = nullptr;
};

/// Children obtained for nodes whose own list is empty, and the nodes still loading or
/// failed. All keyed by node id.
struct TreeLoadState {
  std::map<std::string, std::vector<CoreTreeNode>, std::less<>> loadedChildren{};
  std::set<std::string, std::less<>> loading{};
  std::map<std::string, std::string, std::less<>> errors{};
};

/// The flattened, visible rows of a forest and the indexes the tree's drop and rename code
/// read. Node pointers and keys point into the forest handed to `rebuild` (and into the load
/// state), which must outlive the rows. The index by id is made on the first look-up after
/// a rebuild: opening a large folder costs one pass over its rows, and no hashing until an
/// id is asked for.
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
  const CoreTreeNode* parentOf(std::string_view id) const;
  /// The index of the node's row, when it has one.
  std::optional<std::size_t> rowIndexOf(std::string_view id) const;
  /// The node's own children, else those loaded for it, else none.
  std::span<const CoreTreeNode> childrenOf(const CoreTreeNode& node) const;

 private:
  void visit(std::span<const CoreTreeNode> nodes, int depth, const CoreTreeNode* parent, bool showRoots,
             const IsExpanded& isExpanded);

  const std::unordered_map<std::string_view, std::size_t>& index() const;

  const TreeLoadState* load_ = nullptr;
  std::vector<TreeRow> rows_;
  mutable std::unordered_map<std::string_view, std::size_t> rowIndexById_;
  mutable bool indexed_ = false;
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
