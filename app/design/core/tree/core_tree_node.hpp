#pragma once

#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// One node of the kit's tree view. Nodes are compared by `id` throughout the tree rules.
struct CoreTreeNode {
  std::string label;  ///< for files: the last path segment
  std::vector<CoreTreeNode> children{};
  bool expanded = false;  ///< for a tree that follows its nodes' own expansion state
  std::string id;         ///< unique in the tree; for files the full path ("" for the root)
  bool disabled = false;
  bool isFolder = false;  ///< a container even without children

  bool operator==(const CoreTreeNode&) const = default;
};

/// Where a dragged node lands relative to the row under the pointer.
enum class CoreTreeDropPosition { before, inside, after };

/// One candidate placement. `node` and `parent` point into the tree the view shows and are
/// valid while that tree is. Targets compare by the two ids, the position and the depth.
struct CoreTreeDropTarget {
  const CoreTreeNode* node = nullptr;    ///< the row under the pointer
  const CoreTreeNode* parent = nullptr;  ///< the row's parent, or the row itself for `inside`
  CoreTreeDropPosition position = CoreTreeDropPosition::inside;
  int depth = 0;  ///< where the dropped node lands; top-level rows have depth 0

  friend bool operator==(const CoreTreeDropTarget& a, const CoreTreeDropTarget& b) {
    return idOf(a.node) == idOf(b.node) && idOf(a.parent) == idOf(b.parent) &&
           a.position == b.position && a.depth == b.depth;
  }

  static std::string_view idOf(const CoreTreeNode* node) {
    return node ? std::string_view(node->id) : std::string_view();
  }
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreTreeDropTarget> {
  std::size_t operator()(const tarvik::CoreTreeDropTarget& v) const {
    return tarvik::platform::hashOf(std::string(tarvik::CoreTreeDropTarget::idOf(v.node)),
                                    std::string(tarvik::CoreTreeDropTarget::idOf(v.parent)),
                                    v.position, v.depth);
  }
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreTreeDropPosition> {
  static constexpr std::string_view type = "CoreTreeDropPosition";
  static constexpr std::array<std::string_view, 3> values{"before", "inside", "after"};
};
