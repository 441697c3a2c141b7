#include "app/design/core/styles/core_text_area_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

namespace {

using namespace style_rows;

CoreTextAreaStyle textAreaRow(double r, double minHeight, CoreEdgeInsets padding, double iconSize,
                      Role text, std::optional<double> labelGap, std::optional<double> helperGap,
                      std::optional<Role> helperRole) {
  CoreTextAreaStyle out{.borderRadius = radius(r),
                        .minHeight = minHeight,
                        .contentPadding = padding,
                        .iconStyle = icon(iconSize),
                        .textStyle = role(text)};
  if (labelGap) out.labelGap = mainGap(*labelGap);
  if (helperGap) out.helperGap = mainGap(*helperGap);
  if (helperRole) out.helperTextStyle = role(*helperRole);
  return out;
}

CoreTextAreaVariantStyle variant(Token fill, Token border, Token focusBorder, Token hoverBorder,
                                 std::optional<Token> hoverFill, Token disabledFill,
                                 Token disabledBorder) {
  return {.fillColor = tokenColor(fill),
          .textColor = tokenColor(Token::onSurface),
          .borderColor = tokenColor(border),
          .placeholderColor = tokenColor(Token::placeholder),
          .focusBorderColor = tokenColor(focusBorder),
          .hoverBorderColor = tokenColor(hoverBorder),
          .hoverFillColor = hoverFill ? std::optional(tokenColor(*hoverFill)) : std::nullopt,
          .disabledFillColor = tokenColor(disabledFill),
          .disabledTextColor = tokenColor(Token::disabledContent),
          .disabledBorderColor = tokenColor(disabledBorder)};
}

}  // namespace

const CoreSizeTable<CoreTextAreaStyle>& CoreTextAreaStyle::defaultsBySize() {
  static const CoreSizeTable<CoreTextAreaStyle> table{
      // size, borderRadius, minHeight, contentPadding (every side), icon size, text role,
      // labelGap / helperGap, helper role
      {CoreComponentSize::xs,
       textAreaRow(6, 100, all(8), 12, Role::bodyMedium, std::nullopt, std::nullopt, std::nullopt)},
      {CoreComponentSize::sm,
       textAreaRow(8, 104, all(10), 14, Role::bodyMedium, std::nullopt, std::nullopt, std::nullopt)},
      {CoreComponentSize::md,
       textAreaRow(10, 108, all(12), 16, Role::bodyMedium, std::nullopt, std::nullopt, std::nullopt)},
      {CoreComponentSize::lg, textAreaRow(12, 112, all(14), 18, Role::bodyMedium, 8, 8, Role::bodySmall)},
      {CoreComponentSize::xl, textAreaRow(14, 122, all(16), 20, Role::bodyLarge, 8, 8, Role::bodySmall)},
      {CoreComponentSize::xl2, textAreaRow(16, 130, all(20), 24, Role::bodyLarge, 8, 8, Role::bodySmall)},
  };
  return table;
}

const std::map<CoreTextAreaVariant, CoreTextAreaVariantStyle>&
CoreTextAreaVariantStyle::defaultsByVariant() {
  using V = CoreTextAreaVariant;
  // variant: fill, border, focus border, hover border, hover fill, disabled fill, disabled
  // border (text "on-surface", placeholder "placeholder", disabled text "disabled-content")
  static const std::map<V, CoreTextAreaVariantStyle> rows{
      {V::defaultVariant,
       variant(Token::surface, Token::outlineVariant, Token::primary, Token::outline, std::nullopt,
               Token::disabledContainer, Token::disabledOutline)},
      {V::error, variant(Token::surface, Token::error, Token::error, Token::error, std::nullopt,
                         Token::disabledContainer, Token::disabledOutline)},
      {V::filled, variant(Token::surfaceContainer, Token::surfaceContainer, Token::primary,
                          Token::surfaceContainerHigh, Token::surfaceContainerHigh,
                          Token::surfaceContainerLow, Token::surfaceContainerLow)},
  };
  return rows;
}

}  // namespace tarvik
