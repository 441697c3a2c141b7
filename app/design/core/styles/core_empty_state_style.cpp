#include "app/design/core/styles/core_empty_state_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

using namespace style_rows;

const std::map<CoreEmptyStateTone, CoreEmptyStateStyle>& CoreEmptyStateStyle::defaultsByTone() {
  using T = CoreEmptyStateTone;
  const auto row = [](Token iconColour, Token disc) {
    return CoreEmptyStateStyle{.iconStyle = iconColor(iconColour),
                               .iconContainerColor = tokenColor(disc)};
  };
  static const std::map<T, CoreEmptyStateStyle> rows{
      {T::neutral, row(Token::onSurfaceVariant, Token::surfaceContainerHigh)},
      {T::failure, row(Token::error, Token::errorContainer)},
      {T::success, row(Token::success, Token::successContainer)},
  };
  return rows;
}

const std::map<CoreEmptyStateVariant, CoreEmptyStateVariantStyle>&
CoreEmptyStateVariantStyle::defaultsByVariant() {
  using V = CoreEmptyStateVariant;
  const auto row = [](CoreEdgeInsets padding, double minHeight, double iconSize, double disc,
                      double iconGap, double titleGap, double actionGap, CoreTextStyle title,
                      CoreTextStyle description) {
    return CoreEmptyStateVariantStyle{.padding = padding,
                                      .minHeight = minHeight,
                                      .iconSize = iconSize,
                                      .iconContainerSize = disc,
                                      .iconGap = mainGap(iconGap),
                                      .titleGap = mainGap(titleGap),
                                      .actionGap = mainGap(actionGap),
                                      .titleStyle = title,
                                      .descriptionStyle = description};
  };
  // variant: padding, minHeight, iconSize, iconContainerSize, iconGap, titleGap, actionGap,
  // title, description
  static const std::map<V, CoreEmptyStateVariantStyle> rows{
      {V::normal, row(all(32), 240, 28, 64, 16, 8, 24, role(Role::titleMedium),
                      role(Role::bodyMedium, Token::onSurfaceVariant))},
      {V::compact,
       row(all(24), 0, 20, 48, 12, 6, 16, role(Role::titleSmall), role(Role::bodySmall))},
      {V::large,
       row(hv(32, 40), 240, 32, 72, 20, 8, 24, role(Role::titleLarge), role(Role::bodyLarge))},
  };
  return rows;
}

}  // namespace tarvik
