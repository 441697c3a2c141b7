#include "app/design/components/layout/tree_rows.hpp"

#include "app/design/core/tree/core_tree_rules.hpp"

namespace tarvik::kit {

void TreeRows::rebuild(std::span<const CoreTreeNode> nodes, bool showRoots, const IsExpanded& isExpanded,
                       const TreeLoadState& load) {
  load_ = &load;
  rows_.clear();
  rowIndexById_.clear();
  indexed_ = false;
  visit(nodes, 0, nullptr, showRoots, isExpanded);
}

void TreeRows::visit(std::span<const CoreTreeNode> nodes, int depth, const CoreTreeNode* parent, bool showRoots,
                     const IsExpanded& isExpanded) {
  // Every node the walk reaches below the top level has a row (only top-level nodes are
  // hidden), so a row's parent is all the parent look-up needs.
  for (const CoreTreeNode& node : nodes) {
    const bool hidden = !showRoots && depth == 0;
    const int rowDepth = showRoots ? depth : depth - 1;
    if (!hidden) rows_.push_back({.depth = rowDepth, .key = node.id, .node = &node, .parent = parent});
    if (!isBranch(node) || !isExpanded(node)) continue;
    if (load_->loading.contains(node.id) || load_->errors.contains(node.id)) {
      rows_.push_back({.depth = hidden ? 0 : rowDepth, .key = node.id, .node = nullptr});
    }
    visit(childrenOf(node), depth + 1, &node, showRoots, isExpanded);
  }
}

const std::unordered_map<std::string_view, std::size_t>& TreeRows::index() const {
  if (!indexed_) {
    rowIndexById_.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].node) rowIndexById_.emplace(rows_[i].key, i);
    }
    indexed_ = true;
  }
  return rowIndexById_;
}

const CoreTreeNode* TreeRows::parentOf(std::string_view id) const {
  const std::optional<std::size_t> i = rowIndexOf(id);
  return i ? rows_[*i].parent : nullptr;
}

std::optional<std::size_t> TreeRows::rowIndexOf(std::string_view id) const {
  const auto& byId = index();
  const auto it = byId.find(id);
  if (it == byId.end()) return std::nullopt;
  return it->second;
}

std::span<const CoreTreeNode> TreeRows::childrenOf(const CoreTreeNode& node) const {
  if (!node.children.empty()) return node.children;
  if (load_) {
    if (const auto it = load_->loadedChildren.find(node.id); it != load_->loadedChildren.end()) return it->second;
  }
  return {};
}

std::optional<CoreTreeDropTarget> treeTargetAt(const TreeRows& rows, const CoreTreeNode& node, double y, double top,
                                               double height) {
  const std::optional<std::size_t> index = rows.rowIndexOf(node.id);
  if (!index) return std::nullopt;
  const CoreTreeNode* parent = rows.parentOf(node.id);
  const CoreTreeDropPosition position =
      CoreTreeDropRules::positionAt(parent != nullptr, TreeRows::isBranch(node), y, height, top);
  const int depth = rows.rows()[*index].depth;
  if (position == CoreTreeDropPosition::inside) {
    return CoreTreeDropTarget{.node = &node, .parent = &node, .position = position, .depth = depth + 1};
  }
  if (!parent) return std::nullopt;
  return CoreTreeDropTarget{.node = &node, .parent = parent, .position = position, .depth = depth};
}

bool treeAcceptsPlacement(const TreeRows& rows, const CoreTreeNode& dragged, const CoreTreeDropTarget& target) {
  return CoreTreeDropRules::acceptsPlacement(dragged, target,
                                             [&rows](const CoreTreeNode& n) { return rows.childrenOf(n); });
}

std::optional<std::size_t> treeInsertionIndex(const TreeRows& rows, const CoreTreeDropTarget& target) {
  if (!target.node) return std::nullopt;
  const std::optional<std::size_t> i = rows.rowIndexOf(target.node->id);
  if (!i) return std::nullopt;
  switch (target.position) {
    case CoreTreeDropPosition::before:
      return *i;
    case CoreTreeDropPosition::inside:
      return *i + 1;
    case CoreTreeDropPosition::after:
      break;
  }
  const auto& all = rows.rows();
  for (std::size_t j = *i + 1; j < all.size(); ++j) {
    if (all[j].depth <= all[*i].depth) return j;
  }
  return all.size();
}

double treePreviewHeight(const TreeRows& rows, const CoreTreeNode* dragged, double rowHeight, double rowGap) {
  const double slot = rowHeight + rowGap;
  if (!dragged) return slot;
  const std::optional<std::size_t> i = rows.rowIndexOf(dragged->id);
  if (!i) return slot;
  const auto& all = rows.rows();
  std::size_t count = 1;
  for (std::size_t j = *i + 1; j < all.size() && all[j].depth > all[*i].depth; ++j) ++count;
  return static_cast<double>(count) * slot;
}

}  // namespace tarvik::kit
