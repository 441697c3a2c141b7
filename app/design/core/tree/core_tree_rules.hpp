#pragma once

#include "app/design/core/styles/core_text_field_style.hpp"
#include "app/design/core/tree/core_tree_node.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace tarvik {

/// Where a dragged node may land.
struct CoreTreeDropRules {
  /// The children of a node, as the tree shows them; the span stays valid during a call.
  using ChildrenOf = std::function<std::span<const CoreTreeNode>(const CoreTreeNode&)>;

  /// `inside` for a top-level node; else by where the pointer is in the row: the top quarter
  /// is `before`, the bottom quarter `after`, and the middle `inside` for a branch or the
  /// nearer half for a leaf. A row without height counts as hit in its middle.
  static CoreTreeDropPosition positionAt(bool hasParent, bool isBranch, double pointer,
                                         double rowHeight, double rowTop);

  /// Whether `dragged` may become a child of `parent`: not itself, not a leaf without
  /// children, and not anywhere below itself.
  static bool accepts(const CoreTreeNode& dragged, const CoreTreeNode& parent,
                      const ChildrenOf& childrenOf);

  /// `accepts` for the target's parent, refusing a drop onto the dragged node itself and an
  /// `inside` target whose parent is not its node.
  static bool acceptsPlacement(const CoreTreeNode& dragged, const CoreTreeDropTarget& target,
                               const ChildrenOf& childrenOf);

  /// The children stored in the node itself.
  static std::span<const CoreTreeNode> ownChildren(const CoreTreeNode& node) {
    return node.children;
  }
};

/// In-place renaming of a tree node.
struct CoreTreeRenameRules {
  /// The end (a byte offset in `label`) of the text selected when the rename field opens:
  /// a leaf's name without its last extension, otherwise the whole label.
  static std::size_t selectionEnd(const std::string& label, bool isBranch);

  /// The new label to commit: the typed text without surrounding white space. Nothing when
  /// that is empty, equal to the node's label, or not a single safe name: "." and ".." as
  /// the whole label, and a label holding "/", a control character or malformed UTF-8, are
  /// refused.
  static std::optional<std::string> committedLabel(const CoreTreeNode& node,
                                                   const std::string& typed);

  /// The inline rename field: radius 6, at least 24 high, 4 left and right, and the row's
  /// text in "on-surface".
  static CoreTextFieldStyle fieldStyle(const CoreTextStyle& rowTextStyle);
};

}  // namespace tarvik
