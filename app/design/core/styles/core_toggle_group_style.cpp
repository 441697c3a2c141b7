#include "app/design/core/styles/core_toggle_group_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

const CoreSizeTable<CoreToggleGroupStyle>& CoreToggleGroupStyle::defaultsBySize() {
  using namespace style_rows;
  static const CoreSizeTable<CoreToggleGroupStyle> table{
      {CoreComponentSize::sm,
       {.borderRadius = radius(8),
        .padding = all(3),
        .itemPadding = all(0),
        .itemHeight = 26.0,
        .labelTextStyle = role(Role::labelMedium),
        .selectedLabelTextStyle = role(Role::labelMedium),
        .disabledLabelTextStyle = role(Role::labelMedium)}},
      {CoreComponentSize::md, {.itemHeight = 32.0}},
  };
  return table;
}

const CoreToggleGroupStyle& CoreToggleGroupStyle::sizeDefaults(CoreComponentSize size) {
  const auto& table = defaultsBySize();
  const auto at = table.find(size);
  return at != table.end() ? at->second : table.at(CoreComponentSize::md);
}

}  // namespace tarvik
