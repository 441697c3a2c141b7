#include "app/design/core/styles/core_chip_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

namespace {

using namespace style_rows;

CoreChipStyle chipRow(double r, CoreEdgeInsets padding, double height, double g, Role label,
                  Role secondary, double iconSize, double removeEdge,
                  std::optional<double> removeRadius) {
  CoreButtonStyle remove{.height = removeEdge, .width = removeEdge};
  if (removeRadius) remove.borderRadius = radius(*removeRadius);
  return {.borderRadius = radius(r),
          .padding = padding,
          .height = height,
          .gap = mainGap(g),
          .iconStyle = icon(iconSize),
          .labelStyle = role(label),
          .secondaryLabelStyle = role(secondary),
          .leadingIconStyle = icon(iconSize),
          .trailingIconStyle = icon(iconSize),
          .closeButtonStyle = remove};
}

CoreChipColorStyle colours(Token selected, Token onSelected, Token container, Token onContainer) {
  return {.selectedBackgroundColor = tokenColor(selected),
          .selectedForegroundColor = tokenColor(onSelected),
          .selectedContainerColor = tokenColor(container),
          .selectedOnContainerColor = tokenColor(onContainer),
          .restingBackgroundColor = transparent(),
          .restingForegroundColor = tokenColor(Token::onSurface),
          .secondaryLabelColor = tokenColor(Token::onSurfaceVariant),
          .restingBorderColor = tokenColor(Token::outlineVariant),
          .iconColor = tokenColor(Token::onSurfaceVariant),
          .disabledBackgroundColor = tokenColor(Token::surface),
          .disabledSelectedBackgroundColor = tokenColor(Token::disabledContainer),
          .disabledForegroundColor = tokenColor(Token::disabledContent),
          .disabledBorderColor = tokenColor(Token::disabledOutline)};
}

}  // namespace

const std::map<CoreChipSize, CoreChipStyle>& CoreChipStyle::defaultsBySize() {
  static const std::map<CoreChipSize, CoreChipStyle> table{
      // size, radius, padding h / v, height, gap, label role, secondary role, icon (also leading
      // and trailing),
      // remove button edge and radius
      {CoreChipSize::sm, chipRow(6, hv(10, 2), 28, 4, Role::labelSmall, Role::labelXs, 12, 16, 6)},
      {CoreChipSize::md,
       chipRow(8, hv(12, 2), 32, 4, Role::labelMedium, Role::labelSmall, 14, 18, std::nullopt)},
      {CoreChipSize::lg,
       chipRow(10, hv(14, 2), 40, 6, Role::labelLarge, Role::labelMedium, 16, 20, std::nullopt)},
  };
  return table;
}

const std::map<CoreChipShape, CoreChipStyle>& CoreChipStyle::defaultsByShape() {
  static const std::map<CoreChipShape, CoreChipStyle> rows{
      {CoreChipShape::rounded, {}},
      {CoreChipShape::pill, {.borderRadius = pill()}},
  };
  return rows;
}

const std::map<CoreChipColor, CoreChipColorStyle>& CoreChipColorStyle::defaultsByColor() {
  static const std::map<CoreChipColor, CoreChipColorStyle> rows{
      {CoreChipColor::neutral, colours(Token::inverseSurface, Token::inverseOnSurface,
                                       Token::surfaceContainerHighest, Token::onSurface)},
      {CoreChipColor::primary, colours(Token::primary, Token::onPrimary, Token::primaryContainer,
                                       Token::onPrimaryContainer)},
  };
  return rows;
}

const CoreChipColorStyle& CoreChipColorStyle::of(CoreChipColor color) {
  const auto& rows = defaultsByColor();
  const auto at = rows.find(color);
  return at != rows.end() ? at->second : rows.at(CoreChipColor::neutral);
}

}  // namespace tarvik
