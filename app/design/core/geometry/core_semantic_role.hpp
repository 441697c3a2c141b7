#pragma once

#include "platform/base/enum_names.hpp"

#include <array>
#include <string_view>

namespace tarvik {

/// The level at which the platform's accessibility layer expresses a role. Descriptive
/// only: no behaviour reads it.
enum class CoreSemanticRoleSupport { mapped, flagged, absent, deferred };

/// The accessibility roles a kit component announces.
enum class CoreSemanticRole {
  tabList,
  tab,
  tabPanel,
  dialog,
  menu,
  menuBar,
  menuItem,
  menuItemCheckbox,
  menuItemRadio,
  list,
  listItem,
  radioGroup,
  progressBar,
  table,
  grid,
  row,
  cell,
  gridCell,
  columnHeader,
  main,
  navigation,
  region,
  contentInfo,
  button,
  link,
  image,
  checkbox,
  radio,
  toggleSwitch,
  textbox,
  slider,
  separator,
  scrollbar,
  banner,
  group,
  presentation,
  application,
  listBox,
  option,
  tree,
  treeItem,
  toolbar,
  tooltip,
  comboBox,
  status,
  alert,
};

CoreSemanticRoleSupport supportOf(CoreSemanticRole role);

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::CoreSemanticRoleSupport> {
  static constexpr std::string_view type = "CoreSemanticRoleSupport";
  static constexpr std::array<std::string_view, 4> values{"mapped", "flagged", "absent",
                                                          "deferred"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreSemanticRole> {
  static constexpr std::string_view type = "CoreSemanticRole";
  static constexpr std::array<std::string_view, 46> values{
      "tabList",       "tab",      "tabPanel",     "dialog",
      "menu",          "menuBar",  "menuItem",     "menuItemCheckbox",
      "menuItemRadio", "list",     "listItem",     "radioGroup",
      "progressBar",   "table",    "grid",         "row",
      "cell",          "gridCell", "columnHeader", "main",
      "navigation",    "region",   "contentInfo",  "button",
      "link",          "image",    "checkbox",     "radio",
      "toggleSwitch",  "textbox",  "slider",       "separator",
      "scrollbar",     "banner",   "group",        "presentation",
      "application",   "listBox",  "option",       "tree",
      "treeItem",      "toolbar",  "tooltip",      "comboBox",
      "status",        "alert",
  };
};
