#include "app/design/core/styles/core_filter_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

const CoreSizeTable<CoreFilterStyle>& CoreFilterStyle::defaultsBySize() {
  using namespace style_rows;
  static const CoreSizeTable<CoreFilterStyle> table{
      {CoreComponentSize::sm,
       {.buttonStyle = CoreButtonStyle{.borderRadius = radius(6),
                                       .height = 26.0,
                                       .width = 26.0,
                                       .leadingIconStyle = icon(14)}}},
      {CoreComponentSize::md, {}},
  };
  return table;
}

const CoreFilterStyle& CoreFilterStyle::sizeDefaults(CoreComponentSize size) {
  const auto& table = defaultsBySize();
  const auto at = table.find(size);
  return at != table.end() ? at->second : table.at(CoreComponentSize::md);
}

}  // namespace tarvik
