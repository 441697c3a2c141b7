#include "app/design/core/styles/core_badge_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

namespace {

using namespace style_rows;

CoreBadgeStyle badgeRow(double r, double horizontalPadding, double height, double g, Role text,
                   double iconSize, double dotSize, double indicatorSize) {
  return {.borderRadius = radius(r),
          .padding = hv(horizontalPadding, 0),
          .height = height,
          .gap = mainGap(g),
          .textStyle = role(text),
          .iconStyle = icon(iconSize),
          .dotSize = dotSize,
          .indicatorSize = indicatorSize};
}

}  // namespace

const CoreSizeTable<CoreBadgeStyle>& CoreBadgeStyle::defaultsBySize() {
  static const CoreSizeTable<CoreBadgeStyle> table{
      // size, radius, padding (horizontal), height, gap, text role, icon, dotSize, indicatorSize
      {CoreComponentSize::xs, badgeRow(4, 6, 18, 4, Role::labelXs, 10, 4, 4)},
      {CoreComponentSize::sm, badgeRow(4, 6, 20, 4, Role::labelXs, 12, 6, 4)},
      {CoreComponentSize::md, badgeRow(6, 8, 24, 4, Role::labelSmall, 14, 8, 6)},
      {CoreComponentSize::lg, badgeRow(6, 10, 28, 4, Role::labelMedium, 16, 12, 6)},
      {CoreComponentSize::xl, badgeRow(8, 12, 32, 6, Role::labelLarge, 16, 16, 6)},
      {CoreComponentSize::xl2, badgeRow(8, 12, 36, 6, Role::labelXl, 18, 16, 8)},
  };
  return table;
}

const std::map<CoreBadgeForm, CoreBadgeStyle>& CoreBadgeStyle::defaultsByForm() {
  static const std::map<CoreBadgeForm, CoreBadgeStyle> rows{
      {CoreBadgeForm::label, {}},
      {CoreBadgeForm::count, {.borderRadius = pill(), .textStyle = fontWeight(600)}},
      {CoreBadgeForm::dot, {.borderRadius = pill()}},
  };
  return rows;
}

CoreBadgeStyle CoreBadgeToneStyle::restingStyleFor(CoreBadgeForm form) const {
  if (form == CoreBadgeForm::dot) return {.backgroundColor = dotColor};
  return {.backgroundColor = tonalBackgroundColor, .foregroundColor = tonalForegroundColor};
}

const std::map<CoreBadgeTone, CoreBadgeToneStyle>& CoreBadgeToneStyle::defaultsByTone() {
  using T = CoreBadgeTone;
  const auto badgeRow = [](Token solid, Token onSolid, Token tonal, Token onTonal, Token outline,
                      Token onOutline, std::optional<Token> status, Token dot) {
    return CoreBadgeToneStyle{
        .solidBackgroundColor = tokenColor(solid),
        .solidForegroundColor = tokenColor(onSolid),
        .tonalBackgroundColor = tokenColor(tonal),
        .tonalForegroundColor = tokenColor(onTonal),
        .outlineColor = tokenColor(outline),
        .outlineForegroundColor = tokenColor(onOutline),
        .statusColor = status ? std::optional(tokenColor(*status)) : std::nullopt,
        .dotColor = tokenColor(dot)};
  };
  // tone: solid fill / content, tonal fill / content, outline / outline content, status, dot
  static const std::map<T, CoreBadgeToneStyle> rows{
      {T::neutral, badgeRow(Token::surfaceContainerHighest, Token::onSurfaceVariant,
                       Token::surfaceContainerHigh, Token::onSurfaceVariant, Token::outline,
                       Token::onSurface, std::nullopt, Token::outline)},
      {T::primary,
       badgeRow(Token::primary, Token::onPrimary, Token::primaryContainer, Token::onPrimaryContainer,
           Token::primary, Token::primaryText, std::nullopt, Token::primary)},
      {T::info, badgeRow(Token::info, Token::onInfo, Token::infoContainer, Token::onInfoContainer,
                    Token::info, Token::onInfoContainer, Token::info, Token::info)},
      {T::success,
       badgeRow(Token::success, Token::onSuccess, Token::successContainer, Token::onSuccessContainer,
           Token::success, Token::onSuccessContainer, Token::success, Token::success)},
      {T::warning,
       badgeRow(Token::warning, Token::onWarning, Token::warningContainer, Token::onWarningContainer,
           Token::warning, Token::onWarningContainer, Token::warning, Token::warning)},
      {T::destructive,
       badgeRow(Token::error, Token::onError, Token::errorContainer, Token::onErrorContainer,
           Token::error, Token::onErrorContainer, Token::error, Token::error)},
  };
  return rows;
}

}  // namespace tarvik
