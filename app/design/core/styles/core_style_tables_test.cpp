// The kit's per-size default rows against the tables they come from, written here as the
// tables print them: numbers, and text roles by name.

#include "app/design/core/styles/core_avatar_style.hpp"
#include "app/design/core/styles/core_badge_style.hpp"
#include "app/design/core/styles/core_button_style.hpp"
#include "app/design/core/styles/core_checkbox_style.hpp"
#include "app/design/core/styles/core_chip_style.hpp"
#include "app/design/core/styles/core_command_style.hpp"
#include "app/design/core/styles/core_menu_style.hpp"
#include "app/design/core/styles/core_radio_group_style.hpp"
#include "app/design/core/styles/core_text_area_style.hpp"
#include "app/design/core/styles/core_text_field_style.hpp"
#include "app/design/core/styles/core_theme_controller_style.hpp"
#include "app/design/core/styles/core_toggle_style.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace tarvik {
namespace {

using Size = CoreComponentSize;
using Insets = std::array<double, 4>;

std::string roleName(const std::optional<CoreTextStyle>& style) {
  return style && style->token ? std::string(style->token->name()) : std::string("(none)");
}
Insets sides(const std::optional<CoreEdgeInsets>& insets) {
  if (!insets) return {-1, -1, -1, -1};
  return {insets->left, insets->top, insets->right, insets->bottom};
}
Insets hv(double h, double v) { return {h, v, h, v}; }
CoreBorderRadius radius(double r) { return CoreBorderRadius::circular(r); }
std::optional<double> iconSize(const std::optional<CoreIconStyle>& icon) {
  return icon ? icon->size : std::nullopt;
}
std::optional<double> gapOf(const std::optional<CoreGapStyle>& gap) {
  return gap ? gap->gap : std::nullopt;
}

TEST(DefaultRows, Button) {
  struct Row {
    Size size;
    double height, radius, padH, padV, gap;
    const char* label;
    double sideIcon, iconOnly;
  };
  const Row rows[] = {
      {Size::xs, 24, 6, 8, 2, 4, "label-small", 12, 14},
      {Size::sm, 32, 8, 12, 4, 6, "label-medium", 14, 16},
      {Size::md, 40, 10, 16, 8, 6, "label-large", 16, 18},
      {Size::lg, 48, 12, 20, 10, 6, "label-xl2", 18, 20},
      {Size::xl, 56, 14, 24, 12, 8, "label-xl2", 20, 24},
      {Size::xl2, 64, 16, 28, 14, 8, "label-xl2", 24, 28},
  };
  ASSERT_EQ(CoreButtonStyle::sizeTable().size(), std::size(rows));
  for (const Row& r : rows) {
    SCOPED_TRACE(platform::enumToString(r.size));
    const CoreButtonStyle& row = CoreButtonStyle::sizeTable().at(r.size);
    EXPECT_EQ(row.height, r.height);
    EXPECT_EQ(CoreButtonStyle::borderRadiusForSize(r.size), radius(r.radius));
    EXPECT_EQ(sides(CoreButtonStyle::paddingFor(std::nullopt, r.size)), hv(r.padH, r.padV));
    EXPECT_EQ(row.gap, CoreGapStyle{.gap = r.gap});
    EXPECT_EQ(roleName(CoreButtonStyle::labelStyleFor(std::nullopt, r.size)), r.label);
    EXPECT_EQ(CoreButtonStyle::iconSizeFor({}, {}, {}, false, r.size), r.sideIcon);
    EXPECT_EQ(iconSize(row.trailingIconStyle), r.sideIcon);
    EXPECT_EQ(CoreButtonStyle::iconSizeFor({}, {}, {}, true, r.size), r.iconOnly);
  }
}

TEST(DefaultRows, Badge) {
  struct Row {
    Size size;
    double radius, padH, height, gap;
    const char* text;
    double icon, dot, indicator;
  };
  const Row rows[] = {
      {Size::xs, 4, 6, 18, 4, "label-xs", 10, 4, 4},
      {Size::sm, 4, 6, 20, 4, "label-xs", 12, 6, 4},
      {Size::md, 6, 8, 24, 4, "label-small", 14, 8, 6},
      {Size::lg, 6, 10, 28, 4, "label-medium", 16, 12, 6},
      {Size::xl, 8, 12, 32, 6, "label-large", 16, 16, 6},
      {Size::xl2, 8, 12, 36, 6, "label-xl", 18, 16, 8},
  };
  ASSERT_EQ(CoreBadgeStyle::defaultsBySize().size(), std::size(rows));
  for (const Row& r : rows) {
    SCOPED_TRACE(platform::enumToString(r.size));
    const CoreBadgeStyle& row = CoreBadgeStyle::defaultsBySize().at(r.size);
    EXPECT_EQ(row.borderRadius, radius(r.radius));
    EXPECT_EQ(sides(row.padding), hv(r.padH, 0));
    EXPECT_EQ(row.height, r.height);
    EXPECT_EQ(gapOf(row.gap), r.gap);
    EXPECT_EQ(roleName(row.textStyle), r.text);
    EXPECT_EQ(iconSize(row.iconStyle), r.icon);
    EXPECT_EQ(row.dotSize, r.dot);
    EXPECT_EQ(row.indicatorSize, r.indicator);
  }
}

TEST(DefaultRows, Avatar) {
  struct Row {
    Size size;
    double diameter, radius;
    const char* initials;
    double badge;
    std::optional<double> badgeBorder;
    double icon;
  };
  const Row rows[] = {
      {Size::xs, 24, 6, "label-xs", 8, 1, 12},
      {Size::sm, 32, 8, "label-medium", 10, 1, 16},
      {Size::md, 40, 10, "label-xl", 12, std::nullopt, 20},
      {Size::lg, 48, 12, "title-medium", 14, std::nullopt, 24},
      {Size::xl, 64, 16, "headline-small", 16, std::nullopt, 32},
      {Size::xl2, 96, 24, "headline-large", 20, std::nullopt, 48},
  };
  ASSERT_EQ(CoreAvatarStyle::defaultsBySize().size(), std::size(rows));
  for (const Row& r : rows) {
    SCOPED_TRACE(platform::enumToString(r.size));
    EXPECT_EQ(CoreAvatarStyle::diameterFor(r.size), r.diameter);
    EXPECT_EQ(CoreAvatarStyle::defaultsBySize().at(r.size).borderRadius, radius(r.radius));
    EXPECT_EQ(roleName(CoreAvatarStyle::fallbackRoleFor(r.size)), r.initials);
    EXPECT_EQ(CoreAvatarStyle::badgeStyleFor(r.size),
              (CoreAvatarBadgeStyle{.size = r.badge, .borderWidth = r.badgeBorder}));
    EXPECT_EQ(CoreAvatarStyle::childIconStyleFor(r.size).size, r.icon);
  }
}

TEST(DefaultRows, Checkbox) {
  struct Row {
    Size size;
    double box, check, indeterminate, gap, label, description;
  };
  const Row rows[] = {
      {Size::xs, 12, 8, 6, 6, 12, 11},    {Size::sm, 14, 10, 6, 8, 13, 12},
      {Size::md, 16, 10, 8, 8, 14, 13},   {Size::lg, 18, 12, 8, 8, 16, 14},
      {Size::xl, 20, 14, 10, 10, 16, 14}, {Size::xl2, 24, 16, 12, 12, 16, 14},
  };
  ASSERT_EQ(CoreCheckboxStyle::defaultsBySize().size(), std::size(rows));
  for (const Row& r : rows) {
    SCOPED_TRACE(platform::enumToString(r.size));
    const CoreCheckboxStyle& row = CoreCheckboxStyle::defaultsBySize().at(r.size);
    EXPECT_EQ(row.boxSize, r.box);
    EXPECT_EQ(row.checkSize, r.check);
    EXPECT_EQ(row.indeterminateWidth, r.indeterminate);
    EXPECT_EQ(gapOf(row.gap), r.gap);
    EXPECT_EQ(row.labelStyle->fontSize, r.label);
    EXPECT_EQ(row.descriptionStyle->fontSize, r.description);
  }
}

TEST(DefaultRows, Chip) {
  struct Row {
    CoreChipSize size;
    double radius, padH, padV, height, gap;
    const char* label;
    const char* secondary;
    double icon, removeEdge;
  };
  const Row rows[] = {
      {CoreChipSize::sm, 6, 10, 2, 28, 4, "label-small", "label-xs", 12, 16},
      {CoreChipSize::md, 8, 12, 2, 32, 4, "label-medium", "label-small", 14, 18},
      {CoreChipSize::lg, 10, 14, 2, 40, 6, "label-large", "label-medium", 16, 20},
  };
  ASSERT_EQ(CoreChipStyle::defaultsBySize().size(), std::size(rows));
  for (const Row& r : rows) {
    SCOPED_TRACE(platform::enumToString(r.size));
    const CoreChipStyle& row = CoreChipStyle::defaultsBySize().at(r.size);
    EXPECT_EQ(row.borderRadius, radius(r.radius));
    EXPECT_EQ(sides(row.padding), hv(r.padH, r.padV));
    EXPECT_EQ(row.height, r.height);
    EXPECT_EQ(gapOf(row.gap), r.gap);
    EXPECT_EQ(roleName(row.labelStyle), r.label);
    EXPECT_EQ(roleName(row.secondaryLabelStyle), r.secondary);
    EXPECT_EQ(iconSize(row.iconStyle), r.icon);
    EXPECT_EQ(iconSize(row.leadingIconStyle), r.icon);
    EXPECT_EQ(iconSize(row.trailingIconStyle), r.icon);
    EXPECT_EQ(row.closeButtonStyle->height, r.removeEdge);
    EXPECT_EQ(row.closeButtonStyle->width, r.removeEdge);
  }
  EXPECT_EQ(CoreChipStyle::defaultsBySize().at(CoreChipSize::sm).closeButtonStyle->borderRadius,
            radius(6));
  EXPECT_FALSE(CoreChipStyle::defaultsBySize().at(CoreChipSize::md).closeButtonStyle->borderRadius);
}

TEST(DefaultRows, CommandPalette) {
  struct Row {
    CoreCommandSize size;
    double searchH, searchV, searchIcon, searchHeight;
    Insets heading;
    double itemH, itemV, itemHeight, footerH, footerV;
    const char* label;
  };
  const Row rows[] = {
      {CoreCommandSize::sm, 12, 0, 16, 32, 10, 6, 8, 6, 10, 4, 32, 12, 6, "body-small"},
      {CoreCommandSize::md, 12, 0, 20, 40, 10, 6, 12, 6, 10, 8, 40, 20, 8, "body-medium"},
      {CoreCommandSize::lg, 12, 0, 24, 48, 10, 6, 16, 6, 12, 10, 48, 24, 12, "body-medium"},
  };
  ASSERT_EQ(CoreCommandStyle::defaultsBySize().size(), std::size(rows));
  for (const Row& r : rows) {
    SCOPED_TRACE(platform::enumToString(r.size));
    const CoreCommandStyle& row = CoreCommandStyle::defaultsBySize().at(r.size);
    EXPECT_EQ(sides(row.searchPadding), hv(r.searchH, r.searchV));
    EXPECT_EQ(row.searchGap, (CoreGapStyle{.gap = 10.0, .crossGap = 0.0}));
    EXPECT_EQ(iconSize(row.searchIconStyle), r.searchIcon);
    EXPECT_EQ(row.searchHeight, r.searchHeight);
    EXPECT_EQ(sides(row.groupHeadingPadding), r.heading);
    EXPECT_TRUE(row.groupHeadingPadding->directional);
    EXPECT_EQ(sides(row.itemPadding), hv(r.itemH, r.itemV));
    EXPECT_EQ(row.itemHeight, r.itemHeight);
    EXPECT_EQ(sides(row.footerPadding), hv(r.footerH, r.footerV));
    EXPECT_EQ(roleName(row.itemLabelStyle), r.label);
  }
}

TEST(DefaultRows, CommandSearch) {
  struct Row {
    CoreCommandSize size;
    double height;
    Insets padding;
    double gap, radius, icon;
    const char* text;
  };
  const Row rows[] = {
      {CoreCommandSize::sm, 32, 12, 0, 8, 0, 8, 8, 16, "body-small"},
      {CoreCommandSize::md, 40, 12, 0, 10, 0, 8, 10, 18, "body-medium"},
      {CoreCommandSize::lg, 48, 16, 0, 12, 0, 12, 12, 20, "body-large"},
  };
  ASSERT_EQ(CoreCommandSearchStyle::defaultsBySize().size(), std::size(rows));
  for (const Row& r : rows) {
    SCOPED_TRACE(platform::enumToString(r.size));
    const CoreCommandSearchStyle& row = CoreCommandSearchStyle::defaultsBySize().at(r.size);
    EXPECT_EQ(row.height, r.height);
    EXPECT_EQ(sides(row.padding), r.padding);
    EXPECT_TRUE(row.padding->directional);
    EXPECT_EQ(row.gap, (CoreGapStyle{.gap = r.gap, .crossGap = 0.0}));
    EXPECT_EQ(row.borderRadius, radius(r.radius));
    EXPECT_EQ(iconSize(row.iconStyle), r.icon);
    EXPECT_EQ(roleName(row.textStyle), r.text);
  }
}

TEST(DefaultRows, MenuItem) {
  struct Row {
    CoreMenuItemSize size;
    double height;
    Insets padding;
    double gap, radius, icon;
    const char* label;
    const char* description;
  };
  const Row rows[] = {
      {CoreMenuItemSize::sm, 32, 8, 6, 8, 6, 8, 8, 16, "label-large", "body-xs"},
      {CoreMenuItemSize::md, 36, 10, 8, 10, 8, 10, 8, 18, "label-large", "body-small"},
      {CoreMenuItemSize::lg, 48, 16, 12, 16, 12, 12, 12, 24, "label-xl", "body-medium"},
  };
  ASSERT_EQ(CoreMenuItemStyle::defaultsBySize().size(), std::size(rows));
  for (const Row& r : rows) {
    SCOPED_TRACE(platform::enumToString(r.size));
    const CoreMenuItemStyle& row = CoreMenuItemStyle::defaultsBySize().at(r.size);
    EXPECT_EQ(row.height, r.height);
    EXPECT_EQ(sides(row.padding), r.padding);
    EXPECT_EQ(row.gap, (CoreGapStyle{.gap = r.gap, .crossGap = 0.0}));
    EXPECT_EQ(row.borderRadius, radius(r.radius));
    EXPECT_EQ(iconSize(row.iconStyle), r.icon);
    EXPECT_EQ(roleName(row.labelTextStyle), r.label);
    EXPECT_EQ(roleName(row.descriptionTextStyle), r.description);
    EXPECT_EQ(row.descriptionTextStyle->color, CoreColor(CoreColorToken::onSurfaceVariant));
    EXPECT_EQ(roleName(row.trailingTextStyle),
              r.size == CoreMenuItemSize::lg ? "body-small" : "body-xs");
  }
}

TEST(DefaultRows, RadioGroup) {
  struct Row {
    Size size;
    double border, selectedBorder, radio, dot, labelGap, optionSpacing, labelFontSize;
    const char* description;
  };
  const Row rows[] = {
      {Size::xs, 1, 3, 12, 0, 6, 6, 12, "body-xs"},
      {Size::sm, 1, 4, 14, 0, 8, 8, 13, "body-xs"},
      {Size::md, 1, 4, 16, 0, 8, 8, 14, "body-small"},
      {Size::lg, 1, 5, 18, 0, 8, 10, 16, "body-medium"},
      {Size::xl, 1, 5, 20, 0, 10, 12, 16, "body-medium"},
      {Size::xl2, 1, 6, 24, 0, 12, 14, 16, "body-medium"},
  };
  ASSERT_EQ(CoreRadioGroupStyle::defaultsBySize().size(), std::size(rows));
  for (const Row& r : rows) {
    SCOPED_TRACE(platform::enumToString(r.size));
    const CoreRadioGroupStyle& row = CoreRadioGroupStyle::defaultsBySize().at(r.size);
    EXPECT_EQ(row.borderWidth, r.border);
    EXPECT_EQ(row.selectedBorderWidth, r.selectedBorder);
    EXPECT_EQ(row.radioSize, r.radio);
    EXPECT_EQ(row.selectedDotSize, r.dot);
    EXPECT_EQ(gapOf(row.labelGap), r.labelGap);
    EXPECT_EQ(row.optionSpacing, r.optionSpacing);
    EXPECT_EQ(row.labelTextStyle, CoreTextStyle{.fontSize = r.labelFontSize});
    EXPECT_EQ(roleName(row.descriptionTextStyle), r.description);
  }
}

TEST(DefaultRows, RadioCard) {
  struct Row {
    Size size;
    double labelGap, optionSpacing;
    const char* label;
    const char* description;
    double textGap;
    Insets padding;
    double radius;
  };
  const Row rows[] = {
      {Size::xs, 8, 8, "label-large", "body-xs", 4, 12, 10, 12, 10, 10},
      {Size::sm, 8, 8, "label-large", "body-xs", 4, 12, 10, 12, 10, 10},
      {Size::md, 8, 8, "label-large", "body-xs", 4, 12, 10, 12, 10, 10},
      {Size::lg, 12, 12, "label-xl", "body-small", 4, 14, 12, 14, 12, 12},
      {Size::xl, 12, 12, "title-small", "body-small", 2, 16, 16, 16, 16, 16},
      {Size::xl2, 12, 12, "title-medium", "body-medium", 2, 20, 20, 20, 20, 20},
  };
  ASSERT_EQ(CoreRadioGroupStyle::cardDefaultsBySize().size(), std::size(rows));
  for (const Row& r : rows) {
    SCOPED_TRACE(platform::enumToString(r.size));
    const CoreRadioGroupStyle& row = CoreRadioGroupStyle::cardDefaultsBySize().at(r.size);
    EXPECT_EQ(row.borderWidth, 1.0);
    EXPECT_EQ(row.selectedBorderWidth, 5.0);
    EXPECT_EQ(row.radioSize, 18.0);
    EXPECT_FALSE(row.selectedDotSize);
    EXPECT_EQ(gapOf(row.labelGap), r.labelGap);
    EXPECT_EQ(row.optionSpacing, r.optionSpacing);
    EXPECT_EQ(row.labelTextStyle, CoreTextStyle{.token = *row.labelTextStyle->token});
    EXPECT_EQ(roleName(row.labelTextStyle), r.label);
    EXPECT_EQ(roleName(row.descriptionTextStyle), r.description);
    EXPECT_EQ(gapOf(row.textGap), r.textGap);
    EXPECT_EQ(sides(row.cardPadding), r.padding);
    EXPECT_EQ(row.cardRadius, radius(r.radius));
  }
}

TEST(DefaultRows, Switch) {
  struct Row {
    Size size;
    double trackWidth, trackHeight, thumb, labelGap;
    const char* label;
  };
  const Row rows[] = {
      {Size::sm, 32, 16, 12, 6, "body-small"},   {Size::md, 36, 20, 16, 8, "body-medium"},
      {Size::lg, 40, 24, 20, 8, "body-large"},   {Size::xl, 44, 28, 24, 10, "body-large"},
      {Size::xl2, 48, 32, 28, 10, "body-large"},
  };
  ASSERT_EQ(CoreToggleStyle::defaultsBySize().size(), std::size(rows));
  for (const Row& r : rows) {
    SCOPED_TRACE(platform::enumToString(r.size));
    const CoreToggleStyle& row = CoreToggleStyle::defaultsBySize().at(r.size);
    EXPECT_EQ(row.trackWidth, r.trackWidth);
    EXPECT_EQ(row.trackHeight, r.trackHeight);
    EXPECT_EQ(row.thumbSize, r.thumb);
    EXPECT_EQ(gapOf(row.labelGap), r.labelGap);
    EXPECT_EQ(roleName(row.labelTextStyle), r.label);
    EXPECT_EQ(row.trackRadius, radius(9999));
    EXPECT_EQ(row.thumbTravel, 16.0);
    EXPECT_EQ(row.trackPadding, CoreEdgeInsets::all(2));
  }
}

TEST(DefaultRows, TextField) {
  struct Row {
    Size size;
    double radius, height;
    Insets padding;
    double icon;
    const char* text;
    std::optional<Insets> labelPadding, errorPadding;
    std::optional<const char*> helper;
  };
  const Row rows[] = {
      {Size::xs, 6, 24, 8, 4, 8, 4, 12, "body-medium", std::nullopt, std::nullopt, std::nullopt},
      {Size::sm, 8, 32, 10, 6, 10, 6, 14, "body-medium", std::nullopt, std::nullopt, std::nullopt},
      {Size::md, 10, 40, 12, 8, 12, 8, 16, "body-medium", std::nullopt, std::nullopt, std::nullopt},
      {Size::lg,
       12,
       48,
       14,
       10,
       14,
       10,
       18,
       "body-medium",
       {{0, 0, 0, 8}},
       {{0, 8, 0, 0}},
       "body-small"},
      {Size::xl,
       14,
       56,
       16,
       12,
       16,
       12,
       20,
       "body-large",
       {{0, 0, 0, 8}},
       {{0, 8, 0, 0}},
       "body-small"},
      {Size::xl2,
       16,
       64,
       20,
       14,
       20,
       14,
       24,
       "body-large",
       {{0, 0, 0, 8}},
       {{0, 8, 0, 0}},
       "body-small"},
  };
  ASSERT_EQ(CoreTextFieldStyle::defaultsBySize().size(), std::size(rows));
  for (const Row& r : rows) {
    SCOPED_TRACE(platform::enumToString(r.size));
    const CoreTextFieldStyle& row = CoreTextFieldStyle::defaultsBySize().at(r.size);
    EXPECT_EQ(row.borderRadius, radius(r.radius));
    EXPECT_EQ(row.actionButtonStyle->borderRadius, radius(r.radius));
    EXPECT_EQ(row.height, r.height);
    EXPECT_EQ(sides(row.contentPadding), r.padding);
    EXPECT_EQ(iconSize(row.iconStyle), r.icon);
    EXPECT_EQ(roleName(row.textStyle), r.text);
    EXPECT_EQ(row.labelPadding ? std::optional(sides(row.labelPadding)) : std::nullopt,
              r.labelPadding);
    EXPECT_EQ(row.errorPadding ? std::optional(sides(row.errorPadding)) : std::nullopt,
              r.errorPadding);
    EXPECT_EQ(roleName(row.helperTextStyle), r.helper.value_or("(none)"));
    EXPECT_EQ(roleName(row.errorTextStyle), r.helper.value_or("(none)"));
  }
}

TEST(DefaultRows, TextArea) {
  struct Row {
    Size size;
    double radius, minHeight, padding, icon;
    const char* text;
    std::optional<double> gaps;
    std::optional<const char*> helper;
  };
  const Row rows[] = {
      {Size::xs, 6, 100, 8, 12, "body-medium", std::nullopt, std::nullopt},
      {Size::sm, 8, 104, 10, 14, "body-medium", std::nullopt, std::nullopt},
      {Size::md, 10, 108, 12, 16, "body-medium", std::nullopt, std::nullopt},
      {Size::lg, 12, 112, 14, 18, "body-medium", 8, "body-small"},
      {Size::xl, 14, 122, 16, 20, "body-large", 8, "body-small"},
      {Size::xl2, 16, 130, 20, 24, "body-large", 8, "body-small"},
  };
  ASSERT_EQ(CoreTextAreaStyle::defaultsBySize().size(), std::size(rows));
  for (const Row& r : rows) {
    SCOPED_TRACE(platform::enumToString(r.size));
    const CoreTextAreaStyle& row = CoreTextAreaStyle::defaultsBySize().at(r.size);
    EXPECT_EQ(row.borderRadius, radius(r.radius));
    EXPECT_EQ(row.minHeight, r.minHeight);
    EXPECT_EQ(row.contentPadding, CoreEdgeInsets::all(r.padding));
    EXPECT_EQ(iconSize(row.iconStyle), r.icon);
    EXPECT_EQ(roleName(row.textStyle), r.text);
    EXPECT_EQ(gapOf(row.labelGap), r.gaps);
    EXPECT_EQ(gapOf(row.helperGap), r.gaps);
    EXPECT_EQ(roleName(row.helperTextStyle), r.helper.value_or("(none)"));
  }
}

TEST(DefaultRows, ThemeController) {
  struct Row {
    CoreThemeControllerSize size;
    double swatch, inner, icon, radius;
    const char* label;
    double labelGap;
  };
  const Row rows[] = {
      {CoreThemeControllerSize::sm, 32, 24, 12, 16, "label-small", 6},
      {CoreThemeControllerSize::md, 40, 32, 12, 20, "label-medium", 6},
      {CoreThemeControllerSize::lg, 48, 40, 12, 24, "label-large", 6},
  };
  ASSERT_EQ(CoreThemeControllerStyle::defaultsBySize().size(), std::size(rows));
  for (const Row& r : rows) {
    SCOPED_TRACE(platform::enumToString(r.size));
    const CoreThemeControllerStyle& row = CoreThemeControllerStyle::defaultsBySize().at(r.size);
    EXPECT_EQ(row.swatchSize, r.swatch);
    EXPECT_EQ(row.innerSize, r.inner);
    EXPECT_EQ(row.iconSize, r.icon);
    EXPECT_EQ(row.borderRadius, radius(r.radius));
    EXPECT_EQ(roleName(row.labelTextStyle), r.label);
    EXPECT_EQ(gapOf(row.labelGap), r.labelGap);
  }
}

}  // namespace
}  // namespace tarvik
