#include "app/design/core/tree/core_tree_rules.hpp"

#include "app/design/core/typography/core_white_space.hpp"

#include "platform/text/utf8.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tarvik {

namespace {

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

CoreTreeDropPosition CoreTreeDropRules::positionAt(bool hasParent, bool isBranch, double pointer,
                                                   double rowHeight, double rowTop) {
  if (!hasParent) return CoreTreeDropPosition::inside;
  const double fraction =
      rowHeight > 0 ? std::clamp((pointer - rowTop) / rowHeight, 0.0, 1.0) : 0.5;
  if (fraction < 0.25) return CoreTreeDropPosition::before;
  if (fraction > 0.75) return CoreTreeDropPosition::after;
  if (isBranch) return CoreTreeDropPosition::inside;
  return fraction < 0.5 ? CoreTreeDropPosition::before : CoreTreeDropPosition::after;
}

bool CoreTreeDropRules::accepts(const CoreTreeNode& dragged, const CoreTreeNode& parent,
                                const ChildrenOf& childrenOf) {
  if (dragged.id == parent.id) return false;
  if (!parent.isFolder && childrenOf(parent).empty()) return false;
  // Walk everything below the dragged node, each id once, so a cycle still ends.
  std::unordered_set<std::string> seen{dragged.id};
  std::vector<const CoreTreeNode*> pending{&dragged};
  while (!pending.empty()) {
    const CoreTreeNode* node = pending.back();
    pending.pop_back();
    const std::span<const CoreTreeNode> children = childrenOf(*node);
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      if (child->id == parent.id) return false;
      if (seen.insert(child->id).second) pending.push_back(&*child);
    }
  }
  return true;
}

bool CoreTreeDropRules::acceptsPlacement(const CoreTreeNode& dragged,
                                         const CoreTreeDropTarget& target,
                                         const ChildrenOf& childrenOf) {
  if (!target.node || !target.parent) return false;
  if (dragged.id == target.node->id) return false;
  if (target.position == CoreTreeDropPosition::inside && target.node->id != target.parent->id) {
    return false;
  }
  return accepts(dragged, *target.parent, childrenOf);
}

std::size_t CoreTreeRenameRules::selectionEnd(const std::string& label, bool isBranch) {
  if (isBranch) return label.size();
  const std::size_t dot = label.rfind('.');
  return dot != std::string::npos && dot > 0 ? dot : label.size();
}

std::optional<std::string> CoreTreeRenameRules::committedLabel(const CoreTreeNode& node,
                                                               const std::string& typed) {
  if (!platform::isValidUtf8(typed)) return std::nullopt;
  const std::u32string points = platform::toCodePoints(typed);
  std::size_t first = 0;
  std::size_t last = points.size();
  while (first < last && coreIsWhiteSpace(points[first])) ++first;
  while (last > first && coreIsWhiteSpace(points[last - 1])) --last;
  std::string trimmed;
  for (std::size_t i = first; i < last; ++i) {
    // A new name is one segment: it may not lead elsewhere or hide characters.
    if (points[i] == U'/' || isControl(points[i])) return std::nullopt;
    platform::appendUtf8(trimmed, points[i]);
  }
  if (trimmed.empty() || trimmed == node.label) return std::nullopt;
  // "." and ".." name the folder itself and its parent; "a..b.txt" is an ordinary name.
  if (trimmed == "." || trimmed == "..") return std::nullopt;
  return trimmed;
}

CoreTextFieldStyle CoreTreeRenameRules::fieldStyle(const CoreTextStyle& rowTextStyle) {
  return {.borderRadius = CoreBorderRadius::circular(6),
          .minHeight = 24.0,
          .contentPadding = CoreEdgeInsets{4, 0, 4, 0, false},
          .textStyle = rowTextStyle.copyWith({.color = CoreColor(CoreColorToken::onSurface)})};
}

}  // namespace tarvik
