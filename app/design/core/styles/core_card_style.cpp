#include "app/design/core/styles/core_card_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

const std::map<CoreCardVariant, CoreCardVariantStyle>& CoreCardVariantStyle::defaultsByVariant() {
  using namespace style_rows;
  static const std::map<CoreCardVariant, CoreCardVariantStyle> rows{
      {CoreCardVariant::outlined,
       {.backgroundColor = tokenColor(Token::surface, Token::surfaceContainerLowest),
        .borderColor = tokenColor(Token::outlineVariant, Token::outline),
        .borderWidth = 1}},
      {CoreCardVariant::filled,
       {.backgroundColor = tokenColor(Token::surfaceContainer, Token::surface),
        .borderColor = transparent(),
        .borderWidth = 0}},
  };
  return rows;
}

}  // namespace tarvik
