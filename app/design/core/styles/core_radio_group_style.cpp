#include "app/design/core/styles/core_radio_group_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

namespace {

using namespace style_rows;

CoreRadioGroupStyle radioGroupRow(double border, double selectedBorder, double radioSize, double dot,
                        double labelGap, double optionSpacing, double labelFontSize,
                        Role description) {
  return {.borderWidth = border,
          .selectedBorderWidth = selectedBorder,
          .radioSize = radioSize,
          .selectedDotSize = dot,
          .labelGap = mainGap(labelGap),
          .optionSpacing = optionSpacing,
          .labelTextStyle = fontSize(labelFontSize),
          .descriptionTextStyle = role(description)};
}

CoreRadioGroupStyle card(double labelGap, double optionSpacing, Role label, Role description,
                         double textGap, CoreEdgeInsets padding, double r) {
  return {.borderWidth = 1.0,
          .selectedBorderWidth = 5.0,
          .radioSize = 18.0,
          .labelGap = mainGap(labelGap),
          .optionSpacing = optionSpacing,
          .labelTextStyle = role(label),
          .descriptionTextStyle = role(description),
          .textGap = mainGap(textGap),
          .cardPadding = padding,
          .cardRadius = radius(r)};
}

}  // namespace

const CoreSizeTable<CoreRadioGroupStyle>& CoreRadioGroupStyle::defaultsBySize() {
  static const CoreSizeTable<CoreRadioGroupStyle> table{
      // size, borderWidth, selectedBorderWidth, radioSize, selectedDotSize, labelGap,
      // optionSpacing, label font size, description role
      {CoreComponentSize::xs, radioGroupRow(1, 3, 12, 0, 6, 6, 12, Role::bodyXs)},
      {CoreComponentSize::sm, radioGroupRow(1, 4, 14, 0, 8, 8, 13, Role::bodyXs)},
      {CoreComponentSize::md, radioGroupRow(1, 4, 16, 0, 8, 8, 14, Role::bodySmall)},
      {CoreComponentSize::lg, radioGroupRow(1, 5, 18, 0, 8, 10, 16, Role::bodyMedium)},
      {CoreComponentSize::xl, radioGroupRow(1, 5, 20, 0, 10, 12, 16, Role::bodyMedium)},
      {CoreComponentSize::xl2, radioGroupRow(1, 6, 24, 0, 12, 14, 16, Role::bodyMedium)},
  };
  return table;
}

const CoreSizeTable<CoreRadioGroupStyle>& CoreRadioGroupStyle::cardDefaultsBySize() {
  static const CoreSizeTable<CoreRadioGroupStyle> table{
      // size, labelGap, optionSpacing, label role, description role, textGap, cardPadding,
      // cardRadius (each row: borderWidth 1, selectedBorderWidth 5, radioSize 18)
      {CoreComponentSize::xs,
       card(8, 8, Role::labelLarge, Role::bodyXs, 4, ltrb(12, 10, 12, 10), 10)},
      {CoreComponentSize::sm,
       card(8, 8, Role::labelLarge, Role::bodyXs, 4, ltrb(12, 10, 12, 10), 10)},
      {CoreComponentSize::md,
       card(8, 8, Role::labelLarge, Role::bodyXs, 4, ltrb(12, 10, 12, 10), 10)},
      {CoreComponentSize::lg,
       card(12, 12, Role::labelXl, Role::bodySmall, 4, ltrb(14, 12, 14, 12), 12)},
      {CoreComponentSize::xl, card(12, 12, Role::titleSmall, Role::bodySmall, 2, all(16), 16)},
      {CoreComponentSize::xl2, card(12, 12, Role::titleMedium, Role::bodyMedium, 2, all(20), 20)},
  };
  return table;
}

CoreRadioGroupStyle CoreRadioGroupStyle::sizeDefaultsFor(CoreRadioGroupVariant variant,
                                                         CoreComponentSize size) {
  const CoreRadioGroupStyle& radioGroupRow = resolveSizeRow(defaultsBySize(), size);
  if (variant != CoreRadioGroupVariant::card) return radioGroupRow;
  const CoreRadioGroupStyle& cardRow = resolveSizeRow(cardDefaultsBySize(), size);
  return radioGroupRow.merge(cardRow).copyWith({.labelTextStyle = cardRow.labelTextStyle,
                                      .descriptionTextStyle = cardRow.descriptionTextStyle});
}

const std::map<CoreRadioGroupVariant, CoreRadioGroupVariantStyle>&
CoreRadioGroupVariantStyle::defaultsByVariant() {
  const CoreRadioGroupVariantStyle colours{
      .selectedColor = tokenColor(Token::primary),
      .ringColor = tokenColor(Token::outline),
      .fillColor = transparent(),
      .disabledSelectedColor = tokenColor(Token::disabledContent),
      .disabledRingColor = tokenColor(Token::disabledOutline),
      .disabledFillColor = tokenColor(Token::disabledContainer),
      .disabledTextColor = tokenColor(Token::disabledContent)};
  static const std::map<CoreRadioGroupVariant, CoreRadioGroupVariantStyle> rows{
      {CoreRadioGroupVariant::defaultVariant, colours},
      {CoreRadioGroupVariant::card, colours},
  };
  return rows;
}

}  // namespace tarvik
