#include "app/design/core/styles/core_sidebar_item_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

const std::map<CoreSidebarItemLevel, CoreSidebarItemStyle>&
CoreSidebarItemStyle::defaultsByLevel() {
  using namespace style_rows;
  static const std::map<CoreSidebarItemLevel, CoreSidebarItemStyle> rows{
      {CoreSidebarItemLevel::top, {.height = 36.0, .labelTextStyle = role(Role::labelLarge)}},
      {CoreSidebarItemLevel::nested, {.height = 32.0, .labelTextStyle = role(Role::labelMedium)}},
  };
  return rows;
}

}  // namespace tarvik
