#pragma once

#include "engine/focus/focus_node.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace tarvik::engine {

class FocusManager;

enum class TraversalDirection { up, right, down, left };

/// Orders the members of a traversal group (focus nodes and nested groups, each with
/// its rectangle) for Tab traversal.
class FocusTraversalPolicy {
 public:
  struct Item {
    FocusNode* node = nullptr;
    Rect rect{};
    std::optional<double> order{};
    int treeIndex = 0;
  };
  virtual ~FocusTraversalPolicy() = default;
  virtual std::vector<Item> sort(std::vector<Item> items) const = 0;
};

/// Reading order: rows from top to bottom, left to right within a row (members whose
/// rectangles overlap vertically form a row).
class ReadingOrderTraversalPolicy final : public FocusTraversalPolicy {
 public:
  std::vector<Item> sort(std::vector<Item> items) const override;
};

/// The order of the widget tree.
class WidgetOrderTraversalPolicy final : public FocusTraversalPolicy {
 public:
  std::vector<Item> sort(std::vector<Item> items) const override;
};

/// Members with a `FocusTraversalOrder` first, by that order; the rest after them in
/// reading order.
class OrderedTraversalPolicy final : public FocusTraversalPolicy {
 public:
  std::vector<Item> sort(std::vector<Item> items) const override;
};

/// The Tab order of the focusable nodes under `scope`, groups kept together and each
/// ordered by its own policy (reading order where none is set).
std::vector<FocusNode*> traversalOrder(FocusNode& scope);

/// Moves focus to the next (or previous) node in Tab order within the primary focus's
/// scope, wrapping around at the ends. False when there is nowhere to go.
bool nextFocus(FocusManager& manager);
bool previousFocus(FocusManager& manager);
/// Moves focus to the nearest node in a direction (arrow-key navigation); false when
/// there is none.
bool focusInDirection(FocusManager& manager, TraversalDirection direction);

}  // namespace tarvik::engine
