#include "app/design/core/styles/core_banner_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

const std::map<CoreBannerVariant, std::map<CoreBannerEmphasis, CoreBannerVariantStyle>>&
CoreBannerVariantStyle::defaultsByVariant() {
  using namespace style_rows;
  using V = CoreBannerVariant;
  using E = CoreBannerEmphasis;
  const auto rows = [](Token weakFill, Token weakContent, Token solidFill, Token solidContent) {
    return std::map<E, CoreBannerVariantStyle>{
        {E::weak,
         {.backgroundColor = tokenColor(weakFill),
          .iconColor = tokenColor(weakContent),
          .titleColor = tokenColor(weakContent),
          .descriptionColor = tokenColor(Token::onSurfaceVariant, Token::onSurface)}},
        {E::solid,
         {.backgroundColor = tokenColor(solidFill),
          .iconColor = tokenColor(solidContent),
          .titleColor = tokenColor(solidContent),
          .descriptionColor = tokenColor(solidContent),
          .focusOutline = CoreFocusOutlineStyle{.gapColor = tokenColor(Token::surface)}}},
    };
  };
  // variant: weak fill, weak icon and title, solid fill, solid content
  static const std::map<V, std::map<E, CoreBannerVariantStyle>> table{
      {V::neutral,
       rows(Token::surfaceContainerLow, Token::onSurface, Token::primary, Token::onPrimary)},
      {V::info, rows(Token::infoContainer, Token::onInfoContainer, Token::info, Token::onInfo)},
      {V::success,
       rows(Token::successContainer, Token::onSuccessContainer, Token::success, Token::onSuccess)},
      {V::warning,
       rows(Token::warningContainer, Token::onWarningContainer, Token::warning, Token::onWarning)},
      {V::destructive,
       rows(Token::errorContainer, Token::onErrorContainer, Token::error, Token::onError)},
  };
  return table;
}

}  // namespace tarvik
