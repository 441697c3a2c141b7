#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::platform {

/// Roles as the desktop's accessibility service numbers them (the ones we publish).
enum class AtspiRole : std::uint32_t {
  alert = 2,
  checkBox = 7,
  checkMenuItem = 8,
  columnHeader = 10,
  dialog = 16,
  frame = 23,
  image = 27,
  label = 29,
  list = 31,
  listItem = 32,
  menu = 33,
  menuBar = 34,
  menuItem = 35,
  pageTab = 37,
  pageTabList = 38,
  panel = 39,
  passwordText = 40,
  progressBar = 42,
  pushButton = 43,
  radioButton = 44,
  radioMenuItem = 45,
  scrollBar = 48,
  scrollPane = 49,
  slider = 51,
  statusBar = 54,
  table = 55,
  tableCell = 56,
  /// Text of many lines, as a text view.
  text = 61,
  toggleButton = 62,
  tree = 65,
  application = 75,
  entry = 79,
  heading = 83,
  link = 88,
  tableRow = 90,
  treeItem = 91,
  grouping = 99,
  notification = 101,
  landmark = 110,
};

/// States as the service numbers them: bit `n` of `AccessibleNode::states`.
enum class AtspiState : std::uint32_t {
  active = 1,
  checked = 4,
  collapsed = 5,
  /// An object that is gone.
  defunct = 6,
  editable = 7,
  enabled = 8,
  expandable = 9,
  expanded = 10,
  focusable = 11,
  focused = 12,
  modal = 16,
  multiLine = 17,
  selectable = 22,
  selected = 23,
  sensitive = 24,
  showing = 25,
  singleLine = 26,
  visible = 30,
  checkable = 41,
  readOnly = 43,
};

constexpr std::uint64_t stateBit(AtspiState s) { return std::uint64_t(1) << std::uint32_t(s); }

/// Relations as the service numbers them (the ones we publish).
enum class AtspiRelation : std::uint32_t {
  labelFor = 1,
  labelledBy = 2,
  /// A tree item's parent item (or the tree, at the top).
  nodeChildOf = 7,
};

/// A node's relation to other nodes of the same tree.
struct AccessibleRelation {
  AtspiRelation type = AtspiRelation::labelledBy;
  std::vector<int> targets{};
  bool operator==(const AccessibleRelation&) const = default;
};

/// A rectangle in screen pixels.
struct AccessibleRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
  bool operator==(const AccessibleRect&) const = default;
};

/// An action a reader may run, named as the service names actions ("click").
struct AccessibleAction {
  std::string name;
  std::string description;
  bool operator==(const AccessibleAction&) const = default;
};

/// A text field's content; offsets count characters (code points).
struct AccessibleText {
  std::string text;
  int selectionStart = 0;
  int selectionEnd = 0;
  bool editable = false;
  bool operator==(const AccessibleText&) const = default;
};

/// A value in a range (a slider, a scroll bar, progress).
struct AccessibleValue {
  double current = 0;
  double minimum = 0;
  double maximum = 100;
  double step = 0;
  std::string text;
  bool operator==(const AccessibleValue&) const = default;
};

/// One published object. `children` lists ids of other nodes of the same tree, in order.
///
/// A table is a node of role `table`, or any node holding rows or cells itself; its
/// children are its rows (role `tableRow`, their cells below them) or directly its cells in
/// reading order, a row ending where the next cell starts lower. A first row of
/// `columnHeader` cells heads the columns and is not counted among the rows.
struct AccessibleNode {
  int id = 0;
  AtspiRole role = AtspiRole::panel;
  std::string name;
  std::string description;
  std::uint64_t states = 0;
  AccessibleRect bounds{};
  std::vector<int> children{};
  std::vector<AccessibleAction> actions{};
  std::optional<AccessibleText> text{};
  std::optional<AccessibleValue> value{};
  std::vector<AccessibleRelation> relations{};
  /// A tree item's depth, 1 at the top; 0 for other nodes.
  int level = 0;
  bool has(AtspiState s) const { return (states & stateBit(s)) != 0; }
  bool operator==(const AccessibleNode&) const = default;
};

/// What the application shows, as one snapshot: `root` is the top-level window (a frame),
/// the application object's only child.
struct AccessibleTree {
  int root = 0;
  std::map<int, AccessibleNode> nodes;
  bool operator==(const AccessibleTree&) const = default;
};

}  // namespace tarvik::platform
