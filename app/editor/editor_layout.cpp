#include "app/editor/editor_layout.hpp"

#include "platform/base/errors.hpp"
#include "platform/base/overloaded.hpp"

#include <algorithm>
#include <numeric>
#include <sstream>

namespace tarvik {
namespace {

bool holdsLeaf(const EditorLayoutNode& node, int id) {
  return std::visit(platform::Overloaded{
                        [&](const EditorGroupLeaf& l) { return l.groupId == id; },
                        [&](const EditorSplit& s) {
                          return std::any_of(s.children.begin(), s.children.end(),
                                             [&](const EditorLayoutNode& c) { return holdsLeaf(c, id); });
                        },
                    },
                    node.node);
}

void collectIds(const EditorLayoutNode& node, std::vector<int>& out) {
  std::visit(platform::Overloaded{
                 [&](const EditorGroupLeaf& l) { out.push_back(l.groupId); },
                 [&](const EditorSplit& s) {
                   for (const auto& c : s.children) collectIds(c, out);
                 },
             },
             node.node);
}

std::optional<EditorLayoutNode> removeLeaf(const EditorLayoutNode& node, int id) {
  if (const auto* l = std::get_if<EditorGroupLeaf>(&node.node)) {
    if (l->groupId == id) return std::nullopt;
    return node;
  }
  const auto& s = std::get<EditorSplit>(node.node);
  std::vector<EditorLayoutNode> children;
  for (const auto& child : s.children) {
    auto kept = removeLeaf(child, id);
    if (!kept) continue;
    if (const auto* inner = std::get_if<EditorSplit>(&kept->node); inner && inner->axis == s.axis) {
      children.insert(children.end(), inner->children.begin(), inner->children.end());
    } else {
      children.push_back(std::move(*kept));
    }
  }
  if (children.empty()) return std::nullopt;
  if (children.size() == 1) return children.front();
  return split(s.axis, std::move(children));
}

EditorLayoutNode insertBeside(const EditorLayoutNode& node, int target, int newId, EditorSplitDirection direction) {
  const auto axis = axisOf(direction);
  const bool before = isBefore(direction);
  if (const auto* l = std::get_if<EditorGroupLeaf>(&node.node)) {
    if (l->groupId != target) return node;
    return before ? split(axis, {leaf(newId), node}) : split(axis, {node, leaf(newId)});
  }
  const auto& s = std::get<EditorSplit>(node.node);
  if (s.axis == axis) {
    for (std::size_t i = 0; i < s.children.size(); ++i) {
      const auto* l = std::get_if<EditorGroupLeaf>(&s.children[i].node);
      if (l && l->groupId == target) {
        auto children = s.children;
        children.insert(children.begin() + static_cast<std::ptrdiff_t>(before ? i : i + 1), leaf(newId));
        return split(s.axis, std::move(children));
      }
    }
  }
  std::vector<EditorLayoutNode> children;
  for (const auto& child : s.children) children.push_back(insertBeside(child, target, newId, direction));
  return split(s.axis, std::move(children));
}

std::string tabsText(const std::vector<EditorTabId>& tabs) {
  std::string out = "[";
  for (std::size_t i = 0; i < tabs.size(); ++i) out += (i ? ", " : "") + keyPartOf(tabs[i]);
  return out + "]";
}

}  // namespace

std::string keyPartOf(const EditorTabId& tab) {
  return std::visit(platform::Overloaded{
                        [](const EditorFileTabId& f) { return "file:" + f.pathKey; },
                        [](const EditorToolTabId& t) { return "tool:" + t.tool; },
                    },
                    tab);
}

std::ostream& operator<<(std::ostream& out, const EditorTabId& tab) { return out << keyPartOf(tab); }

EditorSplitAxis axisOf(EditorSplitDirection d) {
  return d == EditorSplitDirection::left || d == EditorSplitDirection::right ? EditorSplitAxis::horizontal
                                                                              : EditorSplitAxis::vertical;
}

bool isBefore(EditorSplitDirection d) { return d == EditorSplitDirection::left || d == EditorSplitDirection::up; }

bool EditorSplit::operator==(const EditorSplit& other) const {
  return axis == other.axis && children == other.children;
}

std::string EditorLayoutNode::toString() const {
  return std::visit(platform::Overloaded{
                        [](const EditorGroupLeaf& l) { return "Leaf(" + std::to_string(l.groupId) + ")"; },
                        [](const EditorSplit& s) {
                          std::string out = "Split(" + std::string(platform::enumValueName(s.axis)) + ", [";
                          for (std::size_t i = 0; i < s.children.size(); ++i) {
                            out += (i ? ", " : "") + s.children[i].toString();
                          }
                          return out + "])";
                        },
                    },
                    node);
}

bool EditorGroup::holds(const EditorTabId& tab) const { return std::find(tabs.begin(), tabs.end(), tab) != tabs.end(); }

// ---------------------------------------------------------------------------------------

void EditorTabMru::touch(const EditorTabId& tab) {
  forget(tab);
  history_.insert(history_.begin(), tab);
}

void EditorTabMru::forget(const EditorTabId& tab) { std::erase(history_, tab); }

void EditorTabMru::replace(const EditorTabId& from, const EditorTabId& to) {
  for (auto& entry : history_) {
    if (entry == from) entry = to;
  }
}

namespace {

std::optional<EditorTabId> nextActiveOf(const EditorTabMru* mru, const EditorTabId& closed,
                                        const std::vector<EditorTabId>& before) {
  std::vector<EditorTabId> candidates;
  for (const auto& t : before) {
    if (!(t == closed)) candidates.push_back(t);
  }
  if (candidates.empty()) return std::nullopt;
  if (mru) {
    for (const auto& entry : mru->history()) {
      if (!(entry == closed) && std::find(candidates.begin(), candidates.end(), entry) != candidates.end()) {
        return entry;
      }
    }
  }
  const auto it = std::find(before.begin(), before.end(), closed);
  if (it != before.end() && it != before.begin()) return *(it - 1);
  return candidates.front();
}

}  // namespace

std::optional<EditorTabId> EditorTabMru::nextActive(const EditorTabId& closed,
                                                    const std::vector<EditorTabId>& tabsBefore) const {
  return nextActiveOf(this, closed, tabsBefore);
}

// ---------------------------------------------------------------------------------------

EditorLayout::EditorLayout(EditorLayoutNode root, std::map<int, EditorGroup> groups, int activeGroupId, int nextGroupId)
    : root_(std::move(root)), groups_(std::move(groups)), activeGroupId_(activeGroupId), nextGroupId_(nextGroupId) {
  if (!groups_.contains(activeGroupId_)) throw platform::StateError("EDITOR_LAYOUT_ACTIVE_GROUP_MISSING");
}

EditorLayout EditorLayout::single(std::vector<EditorTabId> tabs) {
  return EditorLayout(leaf(1), {{1, EditorGroup{1, std::move(tabs), std::nullopt}}}, 1, 2);
}

std::vector<int> EditorLayout::groupIdsInOrder() const {
  std::vector<int> ids;
  collectIds(root_, ids);
  return ids;
}

std::vector<EditorGroup> EditorLayout::groupsInOrder() const {
  std::vector<EditorGroup> out;
  for (const int id : groupIdsInOrder()) out.push_back(groups_.at(id));
  return out;
}

std::optional<int> EditorLayout::groupOf(const EditorTabId& tab) const {
  if (activeGroup().holds(tab)) return activeGroupId_;
  for (const int id : groupIdsInOrder()) {
    if (groups_.at(id).holds(tab)) return id;
  }
  return std::nullopt;
}

std::vector<int> EditorLayout::groupsOf(const EditorTabId& tab) const {
  std::vector<int> out;
  for (const int id : groupIdsInOrder()) {
    if (groups_.at(id).holds(tab)) out.push_back(id);
  }
  return out;
}

EditorLayout EditorLayout::open(const EditorTabId& tab) const {
  if (activeGroup().holds(tab)) return activate(tab, activeGroupId_);
  auto groups = groups_;
  auto& group = groups.at(activeGroupId_);
  group.tabs.push_back(tab);
  group.active = tab;
  return EditorLayout(root_, std::move(groups), activeGroupId_, nextGroupId_);
}

EditorLayout EditorLayout::activate(const EditorTabId& tab, std::optional<int> inGroup) const {
  std::optional<int> target;
  if (inGroup && groups_.contains(*inGroup) && groups_.at(*inGroup).holds(tab)) {
    target = inGroup;
  } else {
    target = groupOf(tab);
  }
  if (!target) return *this;
  auto groups = groups_;
  groups.at(*target).active = tab;
  return EditorLayout(root_, std::move(groups), *target, nextGroupId_);
}

EditorLayout EditorLayout::activateGroup(int id) const {
  if (!groups_.contains(id) || id == activeGroupId_) return *this;
  return EditorLayout(root_, groups_, id, nextGroupId_);
}

EditorLayout EditorLayout::close(const EditorTabId& tab, const EditorTabMru* mru) const {
  EditorLayout layout = *this;
  for (const int id : groupsOf(tab)) layout = layout.drop(tab, id, mru);
  return layout;
}

EditorLayout EditorLayout::drop(const EditorTabId& tab, int groupId, const EditorTabMru* mru,
                                bool keepActiveGroup) const {
  const auto it = groups_.find(groupId);
  if (it == groups_.end() || !it->second.holds(tab)) return *this;
  const auto& group = it->second;
  std::vector<EditorTabId> remaining;
  for (const auto& t : group.tabs) {
    if (!(t == tab)) remaining.push_back(t);
  }
  auto active = group.active;
  if (active && *active == tab) active = nextActiveOf(mru, tab, group.tabs);

  if (remaining.empty() && groups_.size() > 1) {
    auto groups = groups_;
    groups.erase(groupId);
    int activeId = activeGroupId_;
    if (activeId == groupId) {
      std::optional<int> chosen;
      if (keepActiveGroup) {
        chosen = groups.begin()->first;
      } else {
        if (mru) {
          for (const auto& entry : mru->history()) {
            for (const auto& [id, g] : groups) {
              if (g.holds(entry)) {
                chosen = id;
                break;
              }
            }
            if (chosen) break;
          }
        }
        if (!chosen) {
          for (const int id : groupIdsInOrder()) {
            if (groups.contains(id)) {
              chosen = id;
              break;
            }
          }
        }
        if (!chosen) chosen = groups.begin()->first;
      }
      activeId = *chosen;
    }
    auto root = removeLeaf(root_, groupId).value_or(leaf(groups.begin()->first));
    return EditorLayout(std::move(root), std::move(groups), activeId, nextGroupId_);
  }
  auto groups = groups_;
  groups.at(groupId) = EditorGroup{groupId, std::move(remaining), active};
  return EditorLayout(root_, std::move(groups), activeGroupId_, nextGroupId_);
}

EditorLayout EditorLayout::split(const EditorTabId& tab, int targetGroupId, bool copy, EditorSplitDirection direction,
                                 int sourceGroupId, const EditorTabMru* mru) const {
  const auto source = groups_.find(sourceGroupId);
  if (source == groups_.end() || !source->second.holds(tab) || !groups_.contains(targetGroupId)) return *this;
  if (!copy && sourceGroupId == targetGroupId && source->second.tabs.size() == 1) return *this;
  const int newId = nextGroupId_;
  auto groups = groups_;
  groups.emplace(newId, EditorGroup{newId, {tab}, tab});
  EditorLayout layout(insertBeside(root_, targetGroupId, newId, direction), std::move(groups), activeGroupId_,
                      nextGroupId_ + 1);
  if (!copy) layout = layout.drop(tab, sourceGroupId, mru, true);
  return EditorLayout(layout.root_, layout.groups_, newId, layout.nextGroupId_);
}

EditorLayout EditorLayout::move(const EditorTabId& tab, bool copy, int sourceGroupId, std::optional<int> index,
                                const EditorTabMru* mru, int targetGroupId) const {
  const auto source = groups_.find(sourceGroupId);
  if (source == groups_.end() || !source->second.holds(tab) || !groups_.contains(targetGroupId)) return *this;
  EditorLayout layout = *this;
  if (sourceGroupId != targetGroupId) {
    if (!copy) layout = layout.drop(tab, sourceGroupId, mru, true);
    if (!layout.groups_.at(targetGroupId).holds(tab)) {
      auto groups = layout.groups_;
      auto& target = groups.at(targetGroupId);
      const auto at = std::clamp<int>(index.value_or(static_cast<int>(target.tabs.size())), 0,
                                      static_cast<int>(target.tabs.size()));
      target.tabs.insert(target.tabs.begin() + at, tab);
      target.active = tab;
      return EditorLayout(layout.root_, std::move(groups), targetGroupId, layout.nextGroupId_);
    }
  }
  auto groups = layout.groups_;
  auto& target = groups.at(targetGroupId);
  const int count = static_cast<int>(target.tabs.size());
  const int clamped = std::clamp<int>(index.value_or(count), 0, count);
  const int old = static_cast<int>(std::find(target.tabs.begin(), target.tabs.end(), tab) - target.tabs.begin());
  target.tabs.erase(target.tabs.begin() + old);
  const int at = old < clamped ? clamped - 1 : clamped;
  target.tabs.insert(target.tabs.begin() + std::clamp(at, 0, static_cast<int>(target.tabs.size())), tab);
  target.active = tab;
  return EditorLayout(layout.root_, std::move(groups), targetGroupId, layout.nextGroupId_);
}

EditorLayout EditorLayout::rename(const std::map<std::string, std::string>& moves) const {
  if (moves.empty()) return *this;
  auto renamed = [&](const EditorTabId& tab) -> EditorTabId {
    if (const auto* file = std::get_if<EditorFileTabId>(&tab)) {
      if (const auto it = moves.find(file->pathKey); it != moves.end()) return EditorFileTabId{it->second};
    }
    return tab;
  };
  auto groups = groups_;
  for (auto& [id, group] : groups) {
    for (auto& tab : group.tabs) tab = renamed(tab);
    if (group.active) group.active = renamed(*group.active);
  }
  return EditorLayout(root_, std::move(groups), activeGroupId_, nextGroupId_);
}

EditorLayout EditorLayout::reconcile(const std::vector<EditorTabId>& wanted) const {
  auto isWanted = [&](const EditorTabId& t) { return std::find(wanted.begin(), wanted.end(), t) != wanted.end(); };
  EditorLayout layout = *this;
  for (const auto& [id, group] : groups_) {
    for (const auto& tab : group.tabs) {
      if (!isWanted(tab)) layout = layout.drop(tab, id, nullptr);
    }
  }
  std::vector<EditorTabId> missing;
  for (const auto& tab : wanted) {
    const bool held = std::any_of(layout.groups_.begin(), layout.groups_.end(),
                                  [&](const auto& entry) { return entry.second.holds(tab); });
    if (!held && std::find(missing.begin(), missing.end(), tab) == missing.end()) missing.push_back(tab);
  }
  if (missing.empty()) return layout;
  auto groups = layout.groups_;
  auto& active = groups.at(layout.activeGroupId_);
  active.tabs.insert(active.tabs.end(), missing.begin(), missing.end());
  return EditorLayout(layout.root_, std::move(groups), layout.activeGroupId_, layout.nextGroupId_);
}

std::string EditorLayout::toString() const {
  std::string out = "EditorLayout(" + root_.toString();
  for (const auto& g : groupsInOrder()) {
    out += ", EditorGroup(" + std::to_string(g.id) + ", " + tabsText(g.tabs) +
           ", active: " + (g.active ? keyPartOf(*g.active) : std::string("null")) + ")";
  }
  return out + ", active: " + std::to_string(activeGroupId_) + ")";
}

// ---------------------------------------------------------------------------------------

namespace {

std::string keyOf(EditorSplitAxis axis, const std::vector<int>& ids) {
  std::string key = std::string(platform::enumValueName(axis)) + ":";
  for (std::size_t i = 0; i < ids.size(); ++i) key += (i ? "," : "") + std::to_string(ids[i]);
  return key;
}

std::vector<double> equalFractions(std::size_t n) { return std::vector<double>(n, 1.0 / static_cast<double>(n)); }

/// Whether `longer` is `shorter` with exactly one id added; the index of that id.
std::optional<std::size_t> insertedIndex(const std::vector<int>& shorter, const std::vector<int>& longer) {
  if (longer.size() != shorter.size() + 1) return std::nullopt;
  for (std::size_t skip = 0; skip < longer.size(); ++skip) {
    bool same = true;
    for (std::size_t i = 0, j = 0; i < longer.size(); ++i) {
      if (i == skip) continue;
      if (longer[i] != shorter[j++]) {
        same = false;
        break;
      }
    }
    if (same) return skip;
  }
  return std::nullopt;
}

}  // namespace

std::vector<double> EditorSplitRatios::of(EditorSplitAxis axis, const std::vector<int>& ids) {
  const auto key = keyOf(axis, ids);
  if (const auto it = cache_.find(key); it != cache_.end() && it->second.size() == ids.size()) {
    auto fractions = it->second;
    store(key, fractions);
    return fractions;
  }
  auto fractions = derive(axis, ids).value_or(equalFractions(ids.size()));
  store(key, fractions);
  return fractions;
}

void EditorSplitRatios::record(EditorSplitAxis axis, const std::vector<int>& ids, std::vector<double> fractions) {
  if (fractions.empty() || fractions.size() != ids.size()) return;
  const double sum = std::accumulate(fractions.begin(), fractions.end(), 0.0);
  if (sum > 0) {
    for (auto& f : fractions) f /= sum;
  } else {
    fractions = equalFractions(fractions.size());
  }
  store(keyOf(axis, ids), std::move(fractions));
}

void EditorSplitRatios::store(const std::string& key, std::vector<double> fractions) {
  cache_[key] = std::move(fractions);
  std::erase(order_, key);
  order_.push_back(key);
  while (order_.size() > kCapacity) {
    cache_.erase(order_.front());
    order_.erase(order_.begin());
  }
}

std::optional<std::vector<double>> EditorSplitRatios::derive(EditorSplitAxis axis, const std::vector<int>& ids) const {
  const std::string prefix = std::string(platform::enumValueName(axis)) + ":";
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    if (it->rfind(prefix, 0) != 0) continue;
    std::vector<int> old;
    std::stringstream parts(it->substr(prefix.size()));
    std::string part;
    while (std::getline(parts, part, ',')) old.push_back(std::stoi(part));
    const auto& fractions = cache_.at(*it);
    if (fractions.size() != old.size()) continue;
    if (const auto inserted = insertedIndex(old, ids)) {
      const double x = 1.0 / static_cast<double>(ids.size());
      std::vector<double> out;
      for (std::size_t i = 0, j = 0; i < ids.size(); ++i) {
        out.push_back(i == *inserted ? x : fractions[j++] * (1 - x));
      }
      return out;
    }
    if (const auto removed = insertedIndex(ids, old)) {
      std::vector<double> out;
      for (std::size_t j = 0; j < old.size(); ++j) {
        if (j != *removed) out.push_back(fractions[j]);
      }
      const double sum = std::accumulate(out.begin(), out.end(), 0.0);
      if (sum <= 0) return equalFractions(ids.size());
      for (auto& f : out) f /= sum;
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace tarvik
