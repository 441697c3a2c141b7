#pragma once

// The entries that the kit's list-like components take from pages: command palette, filter
// bar, toggle group, select, menubar, menu and tabs. Callbacks compare by identity.

#include "app/design/core/styles/core_menu_style.hpp"

#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

using CoreItemCallback = std::shared_ptr<const std::function<void()>>;
using CoreItemToggleCallback = std::shared_ptr<const std::function<void(bool)>>;

/// True when `query`, without surrounding white space and lower-cased, is empty or occurs in
/// `label` lower-cased.
bool coreLabelMatchesQuery(const std::string& label, const std::string& query);

/// One command of a command palette; only `label` is searched and `value` is reported when
/// the command is chosen.
template <class W>
struct CoreCommandItem {
  std::string value;
  std::string label;
  std::vector<std::string> keywords{};
  bool enabled = true;
  std::optional<W> leading{};
  std::optional<std::string> shortcut{};
  std::optional<std::string> description{};

  bool matchesQuery(const std::string& query) const { return coreLabelMatchesQuery(label, query); }

  /// Equal `value` and `label`.
  friend bool operator==(const CoreCommandItem& a, const CoreCommandItem& b) {
    return a.value == b.value && a.label == b.label;
  }
};

/// A titled group of commands.
template <class W>
struct CoreCommandGroup {
  std::string heading;
  std::optional<W> leading{};
  std::vector<CoreCommandItem<W>> items{};

  friend bool operator==(const CoreCommandGroup& a, const CoreCommandGroup& b) {
    return a.heading == b.heading && a.items == b.items;
  }
};

/// One segment of a filter bar.
template <class V, class W>
struct CoreFilterItem {
  V value;
  std::string label;
  std::optional<W> child{};  ///< custom content, for example an icon in a tooltip
  bool enabled = true;
  bool showLabel = true;  ///< false: only `child` is shown

  bool operator==(const CoreFilterItem&) const = default;
};

/// One segment of a toggle group.
template <class V, class W>
struct CoreToggleGroupItem {
  V value;
  std::string label;
  std::optional<W> child{};  ///< the segment's icon
  bool enabled = true;
  bool showLabel = true;  ///< false: only `child` is shown

  bool operator==(const CoreToggleGroupItem&) const = default;
};

/// One option of a select; the select shows the label of the option whose value is its own.
template <class V>
struct CoreSelectItem {
  V value;
  std::string label;
  std::optional<std::string> description{};
  bool enabled = true;

  bool operator==(const CoreSelectItem&) const = default;
};

enum class CoreMenubarEntryKind { action };

/// One entry of a menubar menu, shown as an action row (disabled when `enabled` is false).
struct CoreMenubarEntry {
  CoreMenubarEntryKind kind = CoreMenubarEntryKind::action;
  std::string label;
  std::optional<std::string> shortcut{};
  std::optional<std::string> description{};
  bool enabled = true;
  CoreItemCallback onSelected{};  ///< absent when the command is not registered

  /// Equal label, enablement and callback.
  friend bool operator==(const CoreMenubarEntry& a, const CoreMenubarEntry& b) {
    return a.label == b.label && a.enabled == b.enabled && a.onSelected == b.onSelected;
  }
};

/// One top-level menu of the menubar.
struct CoreMenubarMenu {
  std::string title;
  std::vector<CoreMenubarEntry> entries{};

  bool operator==(const CoreMenubarMenu&) const = default;
};

/// One row of a menu or context menu. An action row with children carries a submenu; a
/// checkbox or radio row toggles only through `onChanged`.
template <class W>
struct CoreMenuItem {
  std::string label;
  CoreMenuItemKind kind = CoreMenuItemKind::action;
  std::optional<std::string> description{};
  CoreMenuItemTone tone = CoreMenuItemTone::neutral;
  std::optional<W> icon{};
  std::optional<std::string> trailing{};
  std::optional<std::vector<CoreMenuItem>> children{};
  CoreItemCallback onSelected{};
  CoreItemToggleCallback onChanged{};
  bool highlighted = false;  ///< marks an action row as current
  bool checked = false;      ///< a checkbox row's state
  bool selected = false;     ///< a radio row's state
  CoreMenuRadioMark radioMark = CoreMenuRadioMark::check;
  bool disabled = false;
  std::optional<std::string> shortcut{};
  std::optional<W> trailingIcon{};
  std::optional<std::string> tooltip{};
  int indent = 0;
};

/// One tab.
template <class W>
struct CoreTabItem {
  std::string label;
  bool enabled = true;
  std::optional<W> icon{};
  std::optional<W> badge{};  ///< shown beside the label
};

}  // namespace tarvik

template <class W>
struct std::hash<tarvik::CoreCommandItem<W>> {
  std::size_t operator()(const tarvik::CoreCommandItem<W>& v) const {
    return tarvik::platform::hashOf(v.value, v.label, v.leading, v.shortcut, v.description,
                                    v.enabled, v.keywords);
  }
};

template <class W>
struct std::hash<tarvik::CoreCommandGroup<W>> {
  std::size_t operator()(const tarvik::CoreCommandGroup<W>& v) const {
    return tarvik::platform::hashOf(v.heading, v.leading, v.items);
  }
};

template <>
struct std::hash<tarvik::CoreMenubarEntry> {
  std::size_t operator()(const tarvik::CoreMenubarEntry& v) const {
    return tarvik::platform::hashOf(v.kind, v.label, v.shortcut, v.description, v.enabled,
                                    v.onSelected);
  }
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreMenubarEntryKind> {
  static constexpr std::string_view type = "CoreMenubarEntryKind";
  static constexpr std::array<std::string_view, 1> values{"action"};
};
