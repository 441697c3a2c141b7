#include "engine/focus/traversal.hpp"

#include "engine/focus/focus_manager.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvik::engine {

std::vector<FocusTraversalPolicy::Item> ReadingOrderTraversalPolicy::sort(std::vector<Item> items) const {
  std::vector<Item> out;
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.treeIndex < b.treeIndex; });
  while (!items.empty()) {
    auto topmost = std::min_element(items.begin(), items.end(), [](const Item& a, const Item& b) {
      if (a.rect.top != b.rect.top) return a.rect.top < b.rect.top;
      return a.rect.left < b.rect.left;
    });
    const Rect band = topmost->rect.deflate(0.1);
    std::vector<std::size_t> row;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Rect& r = items[i].rect;
      if (r.top < band.bottom && band.top < r.bottom) row.push_back(i);
    }
    if (row.empty()) row.push_back(std::size_t(topmost - items.begin()));
    const std::size_t pick = *std::min_element(row.begin(), row.end(), [&](std::size_t a, std::size_t b) {
      if (items[a].rect.left != items[b].rect.left) return items[a].rect.left < items[b].rect.left;
      return items[a].treeIndex < items[b].treeIndex;
    });
    out.push_back(items[pick]);
    items.erase(items.begin() + long(pick));
  }
  return out;
}

std::vector<FocusTraversalPolicy::Item> WidgetOrderTraversalPolicy::sort(std::vector<Item> items) const {
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.treeIndex < b.treeIndex; });
  return items;
}

std::vector<FocusTraversalPolicy::Item> OrderedTraversalPolicy::sort(std::vector<Item> items) const {
  std::vector<Item> ordered, rest;
  for (auto& i : items) (i.order ? ordered : rest).push_back(i);
  std::stable_sort(ordered.begin(), ordered.end(), [](const Item& a, const Item& b) {
    if (*a.order != *b.order) return *a.order < *b.order;
    return a.treeIndex < b.treeIndex;
  });
  rest = ReadingOrderTraversalPolicy().sort(std::move(rest));
  ordered.insert(ordered.end(), rest.begin(), rest.end());
  return ordered;
}

namespace {

struct Unit {
  FocusNode* node = nullptr;  // a focusable node, or a group node
  bool isGroup = false;
  std::vector<Unit> members;
};

bool isGroupNode(const FocusNode& n) { return n.traversalPolicy != nullptr; }

// Collects the traversable nodes under `node` into `into`, opening a sub-unit for
// every nested group.
void collect(FocusNode& node, std::vector<Unit>& into) {
  if (!node.descendantsAreFocusable() || !node.descendantsAreTraversable()) return;
  for (FocusNode* c : node.children()) {
    const bool focusable = c->canRequestFocus() && !c->skipTraversal();
    if (isGroupNode(*c)) {
      Unit group{c, true, {}};
      if (focusable) group.members.push_back(Unit{c, false, {}});
      collect(*c, group.members);
      if (!group.members.empty()) into.push_back(std::move(group));
      continue;
    }
    if (focusable) into.push_back(Unit{c, false, {}});
    collect(*c, into);
  }
}

Rect unitRect(const Unit& u) {
  if (!u.isGroup) return u.node->rect();
  Rect r{};
  for (const Unit& m : u.members) r = r.unite(unitRect(m));
  return r;
}

void flatten(std::vector<Unit>& units, const FocusTraversalPolicy& policy, std::vector<FocusNode*>& out) {
  std::vector<FocusTraversalPolicy::Item> items;
  for (std::size_t i = 0; i < units.size(); ++i)
    items.push_back({&*units[i].node, unitRect(units[i]), units[i].node->traversalOrder, int(i)});
  for (const auto& item : policy.sort(std::move(items))) {
    Unit& u = units[std::size_t(item.treeIndex)];
    if (!u.isGroup) {
      out.push_back(u.node);
    } else {
      flatten(u.members, *u.node->traversalPolicy, out);
    }
  }
}

FocusNode* scopeOf(FocusManager& manager) {
  FocusNode* primary = manager.primaryFocus();
  if (!primary) return &manager.rootScope();
  if (primary->isScope()) return primary;
  FocusNode* scope = primary->enclosingScope();
  return scope ? scope : &manager.rootScope();
}

bool move(FocusManager& manager, int step) {
  FocusNode* scope = scopeOf(manager);
  const auto order = traversalOrder(*scope);
  if (order.empty()) return false;
  FocusNode* primary = manager.primaryFocus();
  auto it = std::find(order.begin(), order.end(), primary);
  FocusNode* next;
  if (it == order.end()) {
    next = step > 0 ? order.front() : order.back();
  } else {
    const long n = long(order.size());
    const long i = ((it - order.begin()) + step + n) % n;
    next = order[std::size_t(i)];
  }
  next->requestFocus();
  manager.revealForTraversal(*next, step > 0);
  return true;
}

}  // namespace

std::vector<FocusNode*> traversalOrder(FocusNode& scope) {
  std::vector<Unit> units;
  collect(scope, units);
  std::vector<FocusNode*> out;
  static const ReadingOrderTraversalPolicy readingOrder;
  flatten(units, scope.traversalPolicy ? *scope.traversalPolicy : static_cast<const FocusTraversalPolicy&>(readingOrder),
          out);
  return out;
}

bool nextFocus(FocusManager& manager) { return move(manager, 1); }
bool previousFocus(FocusManager& manager) { return move(manager, -1); }

bool focusInDirection(FocusManager& manager, TraversalDirection direction) {
  FocusNode* primary = manager.primaryFocus();
  FocusNode* scope = scopeOf(manager);
  const auto candidates = traversalOrder(*scope);
  if (candidates.empty()) return false;
  if (!primary || primary == scope) {
    candidates.front()->requestFocus();
    return true;
  }
  const Rect from = primary->rect();
  const bool vertical = direction == TraversalDirection::up || direction == TraversalDirection::down;
  FocusNode* best = nullptr;
  double bestScore = std::numeric_limits<double>::infinity();
  for (FocusNode* c : candidates) {
    if (c == primary) continue;
    const Rect r = c->rect();
    if (r.isEmpty()) continue;
    double along = 0;
    switch (direction) {
      case TraversalDirection::down: along = r.top - from.bottom; if (r.center().dy <= from.center().dy) continue; break;
      case TraversalDirection::up: along = from.top - r.bottom; if (r.center().dy >= from.center().dy) continue; break;
      case TraversalDirection::right: along = r.left - from.right; if (r.center().dx <= from.center().dx) continue; break;
      case TraversalDirection::left: along = from.left - r.right; if (r.center().dx >= from.center().dx) continue; break;
    }
    along = std::max(0.0, along);
    const bool inBand = vertical ? (r.left < from.right && from.left < r.right) : (r.top < from.bottom && from.top < r.bottom);
    const double across = vertical ? std::abs(r.center().dx - from.center().dx) : std::abs(r.center().dy - from.center().dy);
    // Nodes in line with the current one come first, then the nearest along the way.
    const double score = (inBand ? 0 : 1e7) + along * 1000 + across;
    if (score < bestScore) {
      bestScore = score;
      best = c;
    }
  }
  if (!best) return false;
  best->requestFocus();
  manager.revealForTraversal(*best, direction == TraversalDirection::down || direction == TraversalDirection::right);
  return true;
}

}  // namespace tarvik::engine
