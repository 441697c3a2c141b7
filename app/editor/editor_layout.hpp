#pragma once

#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace tarvik {

/// The tab of an open file.
struct EditorFileTabId {
  std::string pathKey{};
  bool operator==(const EditorFileTabId&) const = default;
  auto operator<=>(const EditorFileTabId&) const = default;
};

/// The tab of a tool view; the only one is "preview" (the live preview shown as a tab).
/// Any two tool tabs are equal.
struct EditorToolTabId {
  std::string tool = "preview";
  bool operator==(const EditorToolTabId&) const { return true; }
};

using EditorTabId = std::variant<EditorFileTabId, EditorToolTabId>;

/// "file:" and the path key, or "tool:" and the tool name.
std::string keyPartOf(const EditorTabId& tab);
std::ostream& operator<<(std::ostream& out, const EditorTabId& tab);

enum class EditorSplitAxis { horizontal, vertical };

/// Where a new group goes beside its target: left and up place it before.
enum class EditorSplitDirection { left, right, up, down };
EditorSplitAxis axisOf(EditorSplitDirection direction);
bool isBefore(EditorSplitDirection direction);

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::EditorSplitAxis> {
  static constexpr std::string_view type = "EditorSplitAxis";
  static constexpr std::array<std::string_view, 2> values{"horizontal", "vertical"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::EditorSplitDirection> {
  static constexpr std::string_view type = "EditorSplitDirection";
  static constexpr std::array<std::string_view, 4> values{"left", "right", "up", "down"};
};

namespace tarvik {

struct EditorGroupLeaf {
  int groupId = 0;
  bool operator==(const EditorGroupLeaf&) const = default;
};

struct EditorLayoutNode;

struct EditorSplit {
  EditorSplitAxis axis = EditorSplitAxis::horizontal;
  std::vector<EditorLayoutNode> children;
  bool operator==(const EditorSplit& other) const;
};

/// A node of the split tree: a group's leaf, or a split of two or more children.
struct EditorLayoutNode {
  std::variant<EditorGroupLeaf, EditorSplit> node;
  bool operator==(const EditorLayoutNode&) const = default;
  /// "Leaf(" id ")" or "Split(" axis ", [" children "])".
  std::string toString() const;
};

inline EditorLayoutNode leaf(int groupId) { return {EditorGroupLeaf{groupId}}; }
inline EditorLayoutNode split(EditorSplitAxis axis, std::vector<EditorLayoutNode> children) {
  return {EditorSplit{axis, std::move(children)}};
}

struct EditorGroup {
  int id = 0;
  std::vector<EditorTabId> tabs{};
  std::optional<EditorTabId> active{};
  bool operator==(const EditorGroup&) const = default;
  bool holds(const EditorTabId& tab) const;
};

/// The most recently used tabs, most recent first. Decides which tab or group becomes
/// active when one goes away.
class EditorTabMru {
 public:
  void touch(const EditorTabId& tab);
  void forget(const EditorTabId& tab);
  /// Replaces `from` in place by `to`.
  void replace(const EditorTabId& from, const EditorTabId& to);
  const std::vector<EditorTabId>& history() const { return history_; }
  /// The tab to activate after `closed` left a group whose tabs were `tabsBefore`.
  std::optional<EditorTabId> nextActive(const EditorTabId& closed, const std::vector<EditorTabId>& tabsBefore) const;

 private:
  std::vector<EditorTabId> history_;
};

/// The editor area: a tree of splits whose leaves name groups, the groups with their tabs
/// and active tab, and the active group. Every operation returns the next layout, or an
/// equal one when it does not apply.
class EditorLayout {
 public:
  EditorLayout(EditorLayoutNode root, std::map<int, EditorGroup> groups, int activeGroupId, int nextGroupId);

  /// One group (id 1) holding `tabs`, none active.
  static EditorLayout single(std::vector<EditorTabId> tabs = {});

  const EditorLayoutNode& root() const { return root_; }
  const std::map<int, EditorGroup>& groups() const { return groups_; }
  int activeGroupId() const { return activeGroupId_; }
  int nextGroupId() const { return nextGroupId_; }

  const EditorGroup& activeGroup() const { return groups_.at(activeGroupId_); }
  const std::optional<EditorTabId>& activeTab() const { return activeGroup().active; }
  bool isSplit() const { return groups_.size() > 1; }
  std::vector<int> groupIdsInOrder() const;
  std::vector<EditorGroup> groupsInOrder() const;
  /// The active group when it holds the tab, else the first in tree order that does.
  std::optional<int> groupOf(const EditorTabId& tab) const;
  std::vector<int> groupsOf(const EditorTabId& tab) const;

  EditorLayout open(const EditorTabId& tab) const;
  EditorLayout activate(const EditorTabId& tab, std::optional<int> inGroup = std::nullopt) const;
  EditorLayout activateGroup(int id) const;
  /// Drops the tab from every group that holds it.
  EditorLayout close(const EditorTabId& tab, const EditorTabMru* mru) const;
  /// Drops the tab from one group.
  EditorLayout drop(const EditorTabId& tab, int groupId, const EditorTabMru* mru, bool keepActiveGroup = false) const;
  EditorLayout split(const EditorTabId& tab, int targetGroupId, bool copy, EditorSplitDirection direction,
                     int sourceGroupId, const EditorTabMru* mru) const;
  EditorLayout move(const EditorTabId& tab, bool copy, int sourceGroupId, std::optional<int> index,
                    const EditorTabMru* mru, int targetGroupId) const;
  EditorLayout rename(const std::map<std::string, std::string>& moves) const;
  EditorLayout reconcile(const std::vector<EditorTabId>& wanted) const;

  bool operator==(const EditorLayout&) const = default;
  std::string toString() const;

 private:
  EditorLayoutNode root_;
  std::map<int, EditorGroup> groups_;
  int activeGroupId_;
  int nextGroupId_;
};

inline std::ostream& operator<<(std::ostream& out, const EditorLayout& l) { return out << l.toString(); }

/// The pane fractions the user dragged, per split, remembered for the 32 splits used
/// most recently; a split that gained or lost one child derives its fractions from a
/// remembered neighbour. Memory only.
class EditorSplitRatios {
 public:
  static constexpr std::size_t kCapacity = 32;
  /// Fractions (summing to 1) for a split of `ids` (each child named by its first group).
  std::vector<double> of(EditorSplitAxis axis, const std::vector<int>& ids);
  void record(EditorSplitAxis axis, const std::vector<int>& ids, std::vector<double> fractions);

 private:
  void store(const std::string& key, std::vector<double> fractions);
  std::optional<std::vector<double>> derive(EditorSplitAxis axis, const std::vector<int>& ids) const;
  std::map<std::string, std::vector<double>> cache_;
  /// Least recently used first.
  std::vector<std::string> order_;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::EditorFileTabId> {
  std::size_t operator()(const tarvik::EditorFileTabId& t) const { return tarvik::platform::hashOf(t.pathKey); }
};
template <>
struct std::hash<tarvik::EditorToolTabId> {
  std::size_t operator()(const tarvik::EditorToolTabId&) const {
    return tarvik::platform::hashOf(std::string("EditorToolTabId"), std::string("preview"));
  }
};
