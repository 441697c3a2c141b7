#include "app/design/core/styles/core_stat_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

namespace {

using namespace style_rows;

CoreStatStyle statRow(CoreEdgeInsets padding, double g, Role label, Role value, CoreTextStyle unit,
                  Role trend, Role caption) {
  return {.padding = padding,
          .gap = mainGap(g),
          .labelTextStyle = role(label),
          .valueTextStyle = role(value),
          .unitTextStyle = unit,
          .trendTextStyle = role(trend),
          .captionTextStyle = role(caption)};
}

}  // namespace

const CoreSizeTable<CoreStatStyle>& CoreStatStyle::defaultsBySize() {
  // size: padding, gap, label role, value role, unit style, trend role, caption role
  static const CoreSizeTable<CoreStatStyle> table{
      {CoreComponentSize::md, statRow(ltrb(24, 20, 24, 20), 10, Role::bodyMedium, Role::headlineLarge,
                                  defaultUnitTextStyle(), Role::labelMedium, Role::bodySmall)},
      {CoreComponentSize::sm, statRow(ltrb(16, 14, 16, 14), 4, Role::bodySmall, Role::titleLarge,
                                  role(Role::labelXl), Role::labelSmall, Role::bodyXs)},
  };
  return table;
}

const CoreTextStyle& CoreStatStyle::defaultUnitTextStyle() {
  static const CoreTextStyle style = role(Role::titleMedium, 500);
  return style;
}

const std::map<CoreStatVariant, CoreStatVariantStyle>& CoreStatVariantStyle::defaultsByVariant() {
  static const std::map<CoreStatVariant, CoreStatVariantStyle> rows{
      {CoreStatVariant::outlined,
       {.backgroundColor = tokenColor(Token::surface),
        .borderColor = tokenColor(Token::outlineVariant),
        .borderWidth = 1}},
      {CoreStatVariant::filled,
       {.backgroundColor = tokenColor(Token::surfaceContainerLow, Token::surface),
        .borderColor = transparent(),
        .borderWidth = 0}},
  };
  return rows;
}

}  // namespace tarvik
