#include "app/design/core/styles/core_text_field_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

namespace {

using namespace style_rows;

CoreTextFieldStyle textFieldRow(double r, double height, CoreEdgeInsets padding, double iconSize, Role text,
                       std::optional<CoreEdgeInsets> labelPadding,
                       std::optional<CoreEdgeInsets> errorPadding, std::optional<Role> helperRole) {
  CoreTextFieldStyle out{.borderRadius = radius(r),
                         .height = height,
                         .contentPadding = padding,
                         .labelPadding = labelPadding,
                         .errorPadding = errorPadding,
                         .iconStyle = icon(iconSize),
                         .textStyle = role(text),
                         .actionButtonStyle = CoreButtonStyle{.borderRadius = radius(r)}};
  if (helperRole) {
    out.helperTextStyle = role(*helperRole);
    out.errorTextStyle = role(*helperRole);
  }
  return out;
}

CoreTextFieldVariantStyle bordered(Token border, Token hoverBorder, Token focusBorder) {
  return {.fillColor = tokenColor(Token::surface),
          .textColor = tokenColor(Token::onSurface),
          .borderColor = tokenColor(border),
          .placeholderColor = tokenColor(Token::placeholder),
          .hoverBorderColor = tokenColor(hoverBorder),
          .focusBorderColor = tokenColor(focusBorder),
          .disabledFillColor = tokenColor(Token::disabledContainer),
          .disabledTextColor = tokenColor(Token::disabledContent),
          .disabledBorderColor = tokenColor(Token::disabledOutline)};
}

}  // namespace

CoreTextFieldVariant coreTextFieldVariantOf(bool enabled, bool hasError,
                                            std::optional<CoreTextFieldVariant> variant) {
  if (enabled && hasError) return CoreTextFieldVariant::error;
  return variant.value_or(CoreTextFieldVariant::defaultVariant);
}

const CoreSizeTable<CoreTextFieldStyle>& CoreTextFieldStyle::defaultsBySize() {
  static const CoreSizeTable<CoreTextFieldStyle> table{
      // size, borderRadius, height, contentPadding, icon size, text role, labelPadding,
      // errorPadding, helper and error role
      {CoreComponentSize::xs, textFieldRow(6, 24, ltrb(8, 4, 8, 4), 12, Role::bodyMedium, std::nullopt,
                                  std::nullopt, std::nullopt)},
      {CoreComponentSize::sm, textFieldRow(8, 32, ltrb(10, 6, 10, 6), 14, Role::bodyMedium, std::nullopt,
                                  std::nullopt, std::nullopt)},
      {CoreComponentSize::md, textFieldRow(10, 40, ltrb(12, 8, 12, 8), 16, Role::bodyMedium, std::nullopt,
                                  std::nullopt, std::nullopt)},
      {CoreComponentSize::lg, textFieldRow(12, 48, ltrb(14, 10, 14, 10), 18, Role::bodyMedium,
                                  ltrb(0, 0, 0, 8), ltrb(0, 8, 0, 0), Role::bodySmall)},
      {CoreComponentSize::xl, textFieldRow(14, 56, ltrb(16, 12, 16, 12), 20, Role::bodyLarge,
                                  ltrb(0, 0, 0, 8), ltrb(0, 8, 0, 0), Role::bodySmall)},
      {CoreComponentSize::xl2, textFieldRow(16, 64, ltrb(20, 14, 20, 14), 24, Role::bodyLarge,
                                   ltrb(0, 0, 0, 8), ltrb(0, 8, 0, 0), Role::bodySmall)},
  };
  return table;
}

CoreEdgeInsets CoreTextFieldStyle::contentPaddingFor(
    std::optional<double> minHeight, std::optional<double> height, const CoreEdgeInsets& rowPadding,
    bool singleLine, const std::optional<CoreEdgeInsets>& stylePadding) {
  if (stylePadding) return *stylePadding;
  if (singleLine && !minHeight && !height) {
    return rowPadding.copyWith({.top = 0.0, .bottom = 0.0});
  }
  return rowPadding;
}

const std::map<CoreTextFieldVariant, CoreTextFieldVariantStyle>&
CoreTextFieldVariantStyle::defaultsByVariant() {
  using V = CoreTextFieldVariant;
  static const std::map<V, CoreTextFieldVariantStyle> rows{
      {V::defaultVariant, bordered(Token::outlineVariant, Token::outline, Token::primary)},
      {V::error, bordered(Token::error, Token::error, Token::error)},
      {V::plain,
       {.fillColor = transparent(),
        .textColor = tokenColor(Token::onSurface),
        .borderColor = transparent(),
        .placeholderColor = tokenColor(Token::placeholder),
        .focusBorderColor = tokenColor(Token::primary),
        .stateLayer = layer(0.03, 0.08, 0.12),
        .disabledFillColor = transparent(),
        .disabledTextColor = tokenColor(Token::disabledContent),
        .disabledBorderColor = transparent(),
        .horizontalPadding = 0.0}},
      {V::filled,
       {.fillColor = tokenColor(Token::surfaceContainer),
        .textColor = tokenColor(Token::onSurface),
        .borderColor = tokenColor(Token::surfaceContainer),
        .placeholderColor = tokenColor(Token::placeholder),
        .hoverBorderColor = tokenColor(Token::surfaceContainerHigh),
        .hoverFillColor = tokenColor(Token::surfaceContainerHigh),
        .focusBorderColor = tokenColor(Token::primary),
        .disabledFillColor = tokenColor(Token::surfaceContainerLow),
        .disabledTextColor = tokenColor(Token::disabledContent),
        .disabledBorderColor = tokenColor(Token::surfaceContainerLow)}},
  };
  return rows;
}

}  // namespace tarvik
