#include "app/design/core/styles/core_alert_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

using namespace style_rows;

const std::map<CoreAlertLayout, CoreAlertStyle>& CoreAlertStyle::defaultsByLayout() {
  static const std::map<CoreAlertLayout, CoreAlertStyle> rows{
      {CoreAlertLayout::stacked,
       {.titleColor = tokenColor(Token::onSurface),
        .padding = steb(16, 12, 12, 12),
        .minHeight = 64.0,
        .gap = mainGap(12),
        .titleStyle = defaultTitleStyle(),
        .iconStyle = icon(18)}},
      {CoreAlertLayout::inline_,
       {.titleColor = tokenColor(Token::onSurfaceVariant),
        .padding = hv(14, 10),
        .minHeight = 0.0,
        .gap = mainGap(10),
        .titleStyle = role(Role::bodySmall),
        .iconStyle = icon(16)}},
  };
  return rows;
}

const CoreTextStyle& CoreAlertStyle::defaultTitleStyle() {
  static const CoreTextStyle style = role(Role::labelLarge, 600);
  return style;
}

const std::map<CoreAlertVariant, CoreAlertVariantStyle>&
CoreAlertVariantStyle::defaultsByVariant() {
  using V = CoreAlertVariant;
  const auto row = [](Token fill, Token content) {
    return CoreAlertVariantStyle{.backgroundColor = tokenColor(fill),
                                 .foregroundColor = tokenColor(Token::onSurfaceVariant),
                                 .iconColor = tokenColor(content),
                                 .titleColor = tokenColor(content)};
  };
  static const std::map<V, CoreAlertVariantStyle> rows{
      {V::neutral,
       {.backgroundColor = tokenColor(Token::surfaceContainer),
        .foregroundColor = tokenColor(Token::onSurfaceVariant),
        .iconColor = tokenColor(Token::onSurfaceVariant)}},
      {V::info, row(Token::infoContainer, Token::onInfoContainer)},
      {V::success, row(Token::successContainer, Token::onSuccessContainer)},
      {V::warning, row(Token::warningContainer, Token::onWarningContainer)},
      {V::destructive, row(Token::errorContainer, Token::onErrorContainer)},
  };
  return rows;
}

}  // namespace tarvik
