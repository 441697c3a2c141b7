#include "app/design/core/styles/core_form_label_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

const CoreSizeTable<CoreFormLabelStyle>& CoreFormLabelStyle::defaultsBySize() {
  using namespace style_rows;
  using S = CoreComponentSize;
  const auto row = [](Role r) {
    return CoreFormLabelStyle{.textStyle = role(r, Token::onSurfaceVariant)};
  };
  static const CoreSizeTable<CoreFormLabelStyle> table{
      {S::xs, row(Role::labelMedium)}, {S::sm, row(Role::labelMedium)},
      {S::md, row(Role::labelMedium)}, {S::lg, row(Role::labelLarge)},
      {S::xl, row(Role::labelLarge)},  {S::xl2, row(Role::labelLarge)},
  };
  return table;
}

}  // namespace tarvik
