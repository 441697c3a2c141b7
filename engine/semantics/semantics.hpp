#pragma once

#include "engine/foundation/geometry.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvik::engine {

/// What a node is, for assistive technology.
enum class SemanticsRole {
  none, button, link, image, header, textField, slider, checkbox, radio, toggle, tab, tabList, list, listItem, option,
  menu, menuItem, dialog, alert, status, progressBar, scrollView, tree, treeItem, main, navigation, group, text,
  tabPanel, menuBar, menuItemCheckbox, menuItemRadio, radioGroup, table, row, cell, columnHeader, region, contentInfo
};

enum class SemanticsAction { tap, longPress, increase, decrease, dismiss, focus, scrollUp, scrollDown, scrollLeft, scrollRight, copy, setText };

/// A selection in a text field's value as UTF-8 byte offsets; collapsed it is the caret.
struct SemanticsTextSelection {
  int base = 0;
  int extent = 0;
  bool operator==(const SemanticsTextSelection&) const = default;
};

/// A text field's new value as assistive technology asks for it, with the selection after
/// the change.
struct SemanticsTextEdit {
  std::string text;
  SemanticsTextSelection selection{};
  bool operator==(const SemanticsTextEdit&) const = default;
};
using SemanticsTextEditHandler = std::function<void(const SemanticsTextEdit&)>;

/// What a `Semantics` annotation says about its part of the screen. Unset flags are left to
/// others (a merged child or the defaults).
struct SemanticsProperties {
  SemanticsRole role = SemanticsRole::none;
  std::optional<std::string> label{};
  std::optional<std::string> value{};
  std::optional<std::string> increasedValue{};
  std::optional<std::string> decreasedValue{};
  std::optional<std::string> hint{};
  std::optional<std::string> tooltip{};
  std::optional<bool> enabled{};
  std::optional<bool> checked{};
  std::optional<bool> selected{};
  std::optional<bool> expanded{};
  std::optional<bool> toggled{};
  std::optional<bool> focusable{};
  std::optional<bool> focused{};
  std::optional<bool> readOnly{};
  std::optional<bool> obscured{};
  /// A text field of many lines (Enter starts a new line).
  std::optional<bool> multiline{};
  /// A tree item's depth, 1 at the top.
  std::optional<int> level{};
  /// A text field's selection in `value`.
  std::optional<SemanticsTextSelection> textSelection{};
  bool button = false;
  bool link = false;
  bool header = false;
  bool image = false;
  bool slider = false;
  bool textField = false;
  bool liveRegion = false;
  bool inMutuallyExclusiveGroup = false;
  bool hidden = false;
  bool operator==(const SemanticsProperties&) const = default;
};

using SemanticsActionHandlers = std::map<SemanticsAction, std::function<void()>>;

/// One node of the semantics tree as built for a query: its role and flags, label and
/// value, the actions it offers, its rectangle in the window and its children.
struct SemanticsNode {
  int id = 0;
  Rect rect{};
  SemanticsProperties properties{};
  std::set<SemanticsAction> actions{};
  std::vector<SemanticsNode> children{};

  bool operator==(const SemanticsNode&) const = default;

  const std::string& label() const;
  bool hasAction(SemanticsAction a) const { return actions.count(a) != 0; }
  /// This node and its descendants, depth first.
  void visit(const std::function<void(const SemanticsNode&)>& visitor) const;
};

}  // namespace tarvik::engine
