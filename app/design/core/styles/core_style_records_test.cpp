// Rules and rows of particular style records beyond the family rules.

#include "app/design/core/component/contracts/mockup/mockup_device_style.hpp"
#include "app/design/core/styles/core_alert_style.hpp"
#include "app/design/core/styles/core_avatar_style.hpp"
#include "app/design/core/styles/core_badge_style.hpp"
#include "app/design/core/styles/core_banner_style.hpp"
#include "app/design/core/styles/core_button_style.hpp"
#include "app/design/core/styles/core_button_variant_style.hpp"
#include "app/design/core/styles/core_card_style.hpp"
#include "app/design/core/styles/core_chat_bubble_style.hpp"
#include "app/design/core/styles/core_chip_style.hpp"
#include "app/design/core/styles/core_command_style.hpp"
#include "app/design/core/styles/core_empty_state_style.hpp"
#include "app/design/core/styles/core_fieldless_styles.hpp"
#include "app/design/core/styles/core_filter_style.hpp"
#include "app/design/core/styles/core_loading_style.hpp"
#include "app/design/core/styles/core_menu_style.hpp"
#include "app/design/core/styles/core_menubar_style.hpp"
#include "app/design/core/styles/core_navigation_bar_style.hpp"
#include "app/design/core/styles/core_outlined_container_style.hpp"
#include "app/design/core/styles/core_progress_style.hpp"
#include "app/design/core/styles/core_radio_group_style.hpp"
#include "app/design/core/styles/core_select_style.hpp"
#include "app/design/core/styles/core_stat_style.hpp"
#include "app/design/core/styles/core_switch_field_style.hpp"
#include "app/design/core/styles/core_text_area_style.hpp"
#include "app/design/core/styles/core_text_field_style.hpp"
#include "app/design/core/styles/core_theme_controller_style.hpp"
#include "app/design/core/styles/core_toggle_group_style.hpp"
#include "app/design/core/styles/core_toggle_style.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarvik {
namespace {

using Size = CoreComponentSize;
using Token = CoreColorToken;
using Role = CoreTextStyleToken;

CoreColor token(CoreColorToken t, double opacity = 1.0) { return CoreColor(t, opacity); }
const CoreColor kTransparent(std::uint32_t{0});

TEST(CoreButtonStyle, ShadowListsAreReplacedWholeAndAnEmptyListWins) {
  const CoreShadowLayer one{.blurRadius = 1};
  const CoreShadowLayer two{.blurRadius = 2};
  const CoreButtonStyle a{.shadows = std::vector{one}};
  const CoreButtonStyle b{.shadows = std::vector{two, two}};
  EXPECT_EQ(a.merge(b).shadows, (std::vector{two, two}));
  EXPECT_EQ(b.merge(CoreButtonStyle{.shadows = std::vector<CoreShadowLayer>{}}).shadows,
            std::vector<CoreShadowLayer>{});
  EXPECT_NE(CoreButtonStyle{.shadows = std::vector<CoreShadowLayer>{}}, CoreButtonStyle{});
}

TEST(CoreButtonStyle, CopyWithSetsButNeverClears) {
  const CoreButtonStyle style{.height = 40.0};
  EXPECT_EQ(style.copyWith({.width = 10.0}), (CoreButtonStyle{.height = 40.0, .width = 10.0}));
  EXPECT_EQ(style.copyWith({}).height, 40.0);
}

TEST(CoreButtonStyle, SizeTableLookups) {
  EXPECT_EQ(CoreButtonStyle::paddingFor(20.0, Size::md), (CoreEdgeInsets{20, 8, 20, 8}));
  EXPECT_EQ(CoreButtonStyle::labelStyleFor(CoreTextStyle{.fontWeight = 700}, Size::lg),
            (CoreTextStyle{.token = Role::labelXl2, .fontWeight = 700}));
  const CoreIconStyle trailing10{.size = 10.0};
  const CoreIconStyle only30{.size = 30.0};
  struct Case {
    std::optional<CoreIconStyle> iconOnly, leading, trailing;
    bool isIconOnly;
    double want;
  };
  for (const Case& c : {Case{{}, {}, {}, true, 24}, Case{{}, {}, {}, false, 20},
                        Case{{}, {}, trailing10, false, 10}, Case{only30, {}, trailing10, true, 30},
                        Case{only30, {}, trailing10, false, 10}}) {
    EXPECT_EQ(
        CoreButtonStyle::iconSizeFor(c.iconOnly, c.leading, c.trailing, c.isIconOnly, Size::xl),
        c.want);
  }
}

TEST(CoreButtonVariantStyle, EveryVariantHasARow) {
  for (const auto variant : platform::enumValues<CoreButtonVariant>()) {
    EXPECT_NO_THROW(CoreButtonVariantStyle::of(variant)) << platform::enumToString(variant);
  }
  EXPECT_THROW(CoreButtonVariantStyle::of(static_cast<CoreButtonVariant>(42)),
               platform::ArgumentError);
  const auto& menu = CoreButtonVariantStyle::of(CoreButtonVariant::menu);
  EXPECT_TRUE(menu.selectable && menu.fillsOnFocus);
  ASSERT_EQ(menu.hoverBackgroundColor->fallbacks().size(), 1u);
  EXPECT_EQ(menu.hoverBackgroundColor->fallbacks()[0], Token::surfaceContainerHigh);
  EXPECT_EQ(menu.backgroundColor, token(Token::surfaceContainerHighest, 0));
  const auto& menubar = CoreButtonVariantStyle::of(CoreButtonVariant::menubar);
  EXPECT_EQ(menubar.selectedBackgroundColor, token(Token::surfaceContainerHigh));
  EXPECT_FALSE(menubar.selectedForegroundColor);
  const auto& plain = CoreButtonVariantStyle::of(CoreButtonVariant::plain);
  EXPECT_EQ(plain.backgroundColor, kTransparent);
  EXPECT_EQ(plain.horizontalPadding, 0.0);
  EXPECT_EQ(CoreButtonVariantStyle::of(CoreButtonVariant::outline).borderWidth, 1.0);
  EXPECT_EQ(CoreButtonVariantStyle::of(CoreButtonVariant::tonal).backgroundColor,
            token(Token::primaryContainer));
  for (const auto variant : platform::enumValues<CoreButtonVariant>()) {
    EXPECT_EQ(CoreButtonVariantStyle::of(variant).disabledForegroundColor,
              token(Token::disabledContent));
    EXPECT_EQ(CoreButtonVariantStyle::of(variant).selectable,
              variant == CoreButtonVariant::menu || variant == CoreButtonVariant::menubar);
  }
}

TEST(CoreThemeControllerStyle, MergeTakesTheLaterSizesAndRadiusAndMergesTheLabel) {
  const CoreThemeControllerStyle& md =
      CoreThemeControllerStyle::defaultsBySize().at(CoreThemeControllerSize::md);
  const CoreThemeControllerStyle later{.swatchSize = 10,
                                       .innerSize = 8,
                                       .iconSize = 6,
                                       .labelTextStyle = CoreTextStyle{.fontWeight = 700}};
  const CoreThemeControllerStyle merged = md.merge(later);
  EXPECT_EQ(merged.swatchSize, 10);
  EXPECT_EQ(merged.innerSize, 8);
  EXPECT_EQ(merged.iconSize, 6);
  EXPECT_FALSE(merged.borderRadius);
  EXPECT_EQ(merged.labelTextStyle, (CoreTextStyle{.token = Role::labelMedium, .fontWeight = 700}));
  EXPECT_EQ(merged.labelGap, md.labelGap);
  EXPECT_EQ(md.merge(std::nullopt), md);
}

TEST(CoreAvatarBadgeStyle, MergeAlwaysTakesTheLaterSize) {
  const CoreAvatarBadgeStyle a{.size = 12, .borderWidth = 1.0};
  EXPECT_EQ(a.merge(CoreAvatarBadgeStyle{.borderWidth = 2.0}),
            (CoreAvatarBadgeStyle{.size = 0, .borderWidth = 2.0}));
}

TEST(CoreOutlinedContainerStyle, ClearingFlagRemovesGradientsBelowUntilANewOne) {
  const CoreGradient g1{.colors = {token(Token::primary)}, .stops = {0}};
  const CoreGradient g2{.colors = {token(Token::secondary)}, .stops = {0}};
  const CoreOutlinedContainerStyle withGradient{.gradient = g1};
  const CoreOutlinedContainerStyle cleared =
      withGradient.merge(CoreOutlinedContainerStyle{.clearBackgroundGradient = true});
  EXPECT_FALSE(cleared.gradient);
  EXPECT_EQ(cleared.clearBackgroundGradient, true);
  const CoreOutlinedContainerStyle regained =
      cleared.merge(CoreOutlinedContainerStyle{.gradient = g2});
  EXPECT_EQ(regained.gradient, g2);
  EXPECT_EQ(regained.clearBackgroundGradient, false);
  // A layer that states the flag false without a gradient leaves the flag below alone.
  EXPECT_EQ(cleared.merge(CoreOutlinedContainerStyle{.clearBackgroundGradient = false})
                .clearBackgroundGradient,
            true);
  // Other fields follow the family rule.
  EXPECT_EQ(withGradient.merge(CoreOutlinedContainerStyle{.borderWidth = 2.0}),
            (CoreOutlinedContainerStyle{.gradient = g1, .borderWidth = 2.0}));

  const CoreOutlinedContainerStyle solid = withGradient.withSolidFill(token(Token::surface));
  EXPECT_EQ(solid.backgroundColor, token(Token::surface));
  EXPECT_FALSE(solid.gradient);
  EXPECT_EQ(solid.clearBackgroundGradient, true);
  EXPECT_EQ(withGradient.copyWith({.width = 3.0}).gradient, g1);

  EXPECT_EQ(
      CoreOutlinedContainerStyle::elevationShadows(CoreOutlinedContainerElevation::soft).size(),
      2u);
  EXPECT_TRUE(
      CoreOutlinedContainerStyle::elevationShadows(CoreOutlinedContainerElevation::none).empty());
}

TEST(CoreMockupDeviceStyle, FrameStylesMergeAsOutlinedContainers) {
  const CoreGradient gradient{.colors = {token(Token::primary)}, .stops = {0}};
  const CoreOutlinedContainerStyle lower{.gradient = gradient, .borderWidth = 1.0};
  const CoreOutlinedContainerStyle upper{.clearBackgroundGradient = true,
                                         .padding = CoreEdgeInsets::all(2)};
  EXPECT_EQ(CoreMockupDeviceStyle{}.merge(CoreMockupDeviceStyle{.frameStyle = upper}).frameStyle,
            upper);
  EXPECT_EQ(CoreMockupDeviceStyle{.frameStyle = lower}.merge(CoreMockupDeviceStyle{}).frameStyle,
            lower);
  const auto merged =
      CoreMockupDeviceStyle{.frameStyle = lower}.merge(CoreMockupDeviceStyle{.frameStyle = upper});
  EXPECT_EQ(merged.frameStyle, lower.merge(upper));
  EXPECT_FALSE(merged.frameStyle->gradient);
  EXPECT_EQ(merged.frameStyle->borderWidth, 1.0);
  const CoreMockupDeviceStyle a{.frameStyle = lower};
  const CoreMockupDeviceStyle b{.frameStyle = upper};
  EXPECT_NE(a, b);
  EXPECT_NE(std::hash<CoreMockupDeviceStyle>{}(a), std::hash<CoreMockupDeviceStyle>{}(b));
}

TEST(FieldlessStyles, AreAlwaysEqualAndMergeToTheEmptyRecord) {
  EXPECT_EQ(CoreTooltipStyle{}.merge(CoreTooltipStyle{}), CoreTooltipStyle{});
  EXPECT_EQ(CoreContextMenuStyle{}, CoreContextMenuStyle{});
  EXPECT_EQ(std::hash<CoreListingStyle>{}({}), std::hash<CoreListingStyle>{}({}));
  EXPECT_EQ(CoreMenubarStyle{}.merge(std::nullopt), CoreMenubarStyle{});
}

TEST(StaticTextStyles, AreBuiltOnceWithTheirRoleColourAndWeight) {
  struct Case {
    const CoreTextStyle& (*read)();
    CoreTextStyle want;
  };
  const Case cases[] = {
      {&CoreNavigationBarStyle::defaultSelectedLabelTextStyle,
       {.token = Role::labelSmall, .fontWeight = 700, .color = token(Token::onSurface)}},
      {&CoreNavigationBarStyle::defaultDisabledSelectedLabelTextStyle,
       {.token = Role::labelSmall, .fontWeight = 700, .color = token(Token::disabledContent)}},
      {&CoreNavigationBarStyle::defaultSectionLabelTextStyle,
       {.token = Role::labelSmall, .fontWeight = 600, .color = token(Token::onSurfaceSubtle)}},
      {&CoreMenubarStyle::defaultLabelTextStyle,
       {.token = Role::labelLarge, .fontWeight = 400, .color = token(Token::onSurface)}},
      {&CoreSwitchFieldStyle::defaultLabelTextStyle,
       {.token = Role::labelLarge, .fontWeight = 500, .color = token(Token::onSurface)}},
      {&CoreSwitchFieldStyle::defaultDisabledLabelTextStyle,
       {.token = Role::labelLarge, .fontWeight = 500, .color = token(Token::onSurfaceVariant)}},
      {&CoreProgressStyle::defaultValueLabelStyle,
       {.token = Role::labelMedium, .fontWeight = 400, .color = token(Token::onSurfaceVariant)}},
      {&CoreAlertStyle::defaultTitleStyle, {.token = Role::labelLarge, .fontWeight = 600}},
      {&CoreStatStyle::defaultUnitTextStyle, {.token = Role::titleMedium, .fontWeight = 500}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.read(), c.want);
    EXPECT_EQ(&c.read(), &c.read());
  }
}

TEST(CoreAlertStyle, LayoutAndVariantRows) {
  const auto& stacked = CoreAlertStyle::defaultsByLayout().at(CoreAlertLayout::stacked);
  EXPECT_EQ(stacked.padding, (CoreEdgeInsets{16, 12, 12, 12, true}));
  EXPECT_EQ(stacked.titleStyle, CoreAlertStyle::defaultTitleStyle());
  EXPECT_EQ(stacked.minHeight, 64.0);
  const auto& inlineRow = CoreAlertStyle::defaultsByLayout().at(CoreAlertLayout::inline_);
  EXPECT_EQ(inlineRow.padding, CoreEdgeInsets::symmetric(14, 10));
  EXPECT_EQ(inlineRow.titleColor, token(Token::onSurfaceVariant));
  EXPECT_EQ(inlineRow.iconStyle, CoreIconStyle{.size = 16.0});
  EXPECT_EQ(platform::enumToString(CoreAlertLayout::inline_), "CoreAlertLayout.inline");
  const auto& variants = CoreAlertVariantStyle::defaultsByVariant();
  EXPECT_FALSE(variants.at(CoreAlertVariant::neutral).titleColor);
  EXPECT_EQ(variants.at(CoreAlertVariant::warning).iconColor, token(Token::onWarningContainer));
  EXPECT_EQ(variants.size(), 5u);
}

TEST(CoreBannerVariantStyle, WeakAndSolidRows) {
  const auto& rows = CoreBannerVariantStyle::defaultsByVariant();
  const auto& weak = rows.at(CoreBannerVariant::info).at(CoreBannerEmphasis::weak);
  EXPECT_EQ(weak.backgroundColor, token(Token::infoContainer));
  EXPECT_EQ(weak.descriptionColor.fallbacks()[0], Token::onSurface);
  EXPECT_FALSE(weak.focusOutline);
  const auto& solid = rows.at(CoreBannerVariant::neutral).at(CoreBannerEmphasis::solid);
  EXPECT_EQ(solid.backgroundColor, token(Token::primary));
  EXPECT_EQ(solid.descriptionColor, token(Token::onPrimary));
  EXPECT_EQ(solid.focusOutline, CoreFocusOutlineStyle{.gapColor = token(Token::surface)});
}

TEST(CoreEmptyStateStyle, CompactFailureRows) {
  const auto& compact =
      CoreEmptyStateVariantStyle::defaultsByVariant().at(CoreEmptyStateVariant::compact);
  const auto& failure = CoreEmptyStateStyle::defaultsByTone().at(CoreEmptyStateTone::failure);
  EXPECT_EQ(compact.iconContainerSize, 48);
  EXPECT_EQ(compact.iconSize, 20);
  EXPECT_EQ(compact.padding, CoreEdgeInsets::all(24));
  EXPECT_EQ(compact.minHeight, 0);
  EXPECT_EQ(failure.iconContainerColor, token(Token::errorContainer));
  EXPECT_EQ(failure.iconStyle->color, token(Token::error));
  EXPECT_EQ(
      CoreEmptyStateVariantStyle::defaultsByVariant().at(CoreEmptyStateVariant::large).padding,
      CoreEdgeInsets::symmetric(32, 40));
}

TEST(CoreBadgeStyle, FormRowsAndRestingStyles) {
  const auto& tones = CoreBadgeToneStyle::defaultsByTone();
  EXPECT_EQ(tones.at(CoreBadgeTone::neutral).restingStyleFor(CoreBadgeForm::dot),
            CoreBadgeStyle{.backgroundColor = token(Token::outline)});
  EXPECT_EQ(tones.at(CoreBadgeTone::success).restingStyleFor(CoreBadgeForm::count),
            (CoreBadgeStyle{.backgroundColor = token(Token::successContainer),
                            .foregroundColor = token(Token::onSuccessContainer)}));
  EXPECT_FALSE(tones.at(CoreBadgeTone::primary).statusColor);
  EXPECT_EQ(tones.at(CoreBadgeTone::primary).outlineForegroundColor, token(Token::primaryText));
  const CoreBadgeStyle count = CoreBadgeStyle::defaultsBySize().at(Size::md).merge(
      CoreBadgeStyle::defaultsByForm().at(CoreBadgeForm::count));
  EXPECT_EQ(count.height, 24.0);
  EXPECT_EQ(count.borderRadius, CoreBorderRadius::circular(9999));
  EXPECT_EQ(count.textStyle, (CoreTextStyle{.token = Role::labelSmall, .fontWeight = 600}));
}

TEST(CoreAvatarStyle, BadgeAnchors) {
  const auto corner = CoreAvatarStyle::badgeAnchorFor(CoreAvatarBadgePlacement::corner, 40, 0);
  EXPECT_EQ(corner, (CoreAvatarBadgeAnchor{1.0, 0.0, 40, 0}));
  const auto outline = CoreAvatarStyle::badgeAnchorFor(CoreAvatarBadgePlacement::outline, 40, 0);
  EXPECT_EQ(outline.alignX, 0.5);
  EXPECT_EQ(outline.alignY, 0.5);
  EXPECT_NEAR(outline.x, 34.142, 1e-3);
  EXPECT_NEAR(outline.y, 5.858, 1e-3);
  EXPECT_EQ(CoreAvatarStyle::badgeAnchorFor(CoreAvatarBadgePlacement::corner, 40, 4),
            (CoreAvatarBadgeAnchor{1.0, 0.0, 36, 4}));
  EXPECT_EQ(CoreAvatarStyle::defaultsByShape().at(CoreAvatarShape::circle).badgePlacement,
            CoreAvatarBadgePlacement::outline);
}

TEST(CoreChipColorStyle, RowsAndTheNeutralFallback) {
  const auto& primary = CoreChipColorStyle::of(CoreChipColor::primary);
  EXPECT_EQ(primary.selectedContainerColor, token(Token::primaryContainer));
  EXPECT_EQ(primary.selectedOnContainerColor, token(Token::onPrimaryContainer));
  EXPECT_EQ(&CoreChipColorStyle::of(static_cast<CoreChipColor>(9)),
            &CoreChipColorStyle::of(CoreChipColor::neutral));
  EXPECT_EQ(CoreChipColorStyle::of(CoreChipColor::neutral).selectedBackgroundColor,
            token(Token::inverseSurface));
  EXPECT_EQ(primary.restingBackgroundColor, kTransparent);
  EXPECT_EQ(CoreChipStyle::defaultsByShape().at(CoreChipShape::pill).borderRadius,
            CoreBorderRadius::circular(9999));
  EXPECT_EQ(CoreChipStyle::defaultsByShape().at(CoreChipShape::rounded), CoreChipStyle{});
}

TEST(CoreCommandStyle, PresentationRows) {
  const auto& rows = CoreCommandStyle::defaultsByPresentation();
  const auto& inlineRow = rows.at(CoreCommandPresentation::inline_);
  EXPECT_EQ(inlineRow.maxWidth, std::numeric_limits<double>::infinity());
  EXPECT_EQ(inlineRow.listMaxHeight, 320.0);
  EXPECT_EQ(inlineRow.shadows, std::vector<CoreShadowLayer>{});
  const auto& dialog = rows.at(CoreCommandPresentation::dialog);
  EXPECT_EQ(dialog.shadows,
            (std::vector<CoreShadowLayer>{{.blurRadius = 40, .offsetY = 16, .opacity = 0.125}}));
  EXPECT_EQ(dialog.maxWidth, 640.0);
  EXPECT_EQ(rows.at(CoreCommandPresentation::fullscreen).borderColor, kTransparent);
}

TEST(CoreNavigationBarStyle, ModeDefaultsAndGlassRecords) {
  using M = CoreNavigationBarMode;
  struct Case {
    M mode;
    bool glass;
    CoreNavigationLabelMode label;
    CoreNavigationSelectionIndicator indicator;
  };
  using L = CoreNavigationLabelMode;
  using I = CoreNavigationSelectionIndicator;
  for (const Case& c :
       {Case{M::bar, false, L::all, I::color}, Case{M::rail, false, L::all, I::fill},
        Case{M::sidebar, false, L::all, I::fill}, Case{M::bar, true, L::all, I::color},
        Case{M::rail, true, L::none, I::color}, Case{M::sidebar, true, L::all, I::color}}) {
    EXPECT_EQ(defaultLabelModeFor(c.mode, c.glass), c.label);
    EXPECT_EQ(defaultIndicatorFor(c.mode, c.glass), c.indicator);
  }
  const auto& bar = CoreNavigationBarStyle::glassDefaultsFor(M::bar);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->compactScale, 0.84);
  EXPECT_EQ(bar->itemMaxWidth, std::numeric_limits<double>::infinity());
  EXPECT_EQ(bar->indicatorColor, token(Token::shadow, 0.2));
  const auto& rail = CoreNavigationBarStyle::glassDefaultsFor(M::rail);
  ASSERT_TRUE(rail);
  EXPECT_EQ(rail->iconOnlyItemMinWidth, 40.0);
  EXPECT_FALSE(rail->compactScale);
  EXPECT_FALSE(CoreNavigationBarStyle::glassDefaultsFor(M::sidebar));
  // The caller's set fields win over the glass record.
  EXPECT_EQ(bar->merge(CoreNavigationBarStyle{.compactScale = 1.0}).compactScale, 1.0);

  EXPECT_EQ(CoreNavigationBarModeStyle::defaultsByMode().at(M::sidebar).iconStyle,
            CoreIconStyle{.size = 20.0});
  const auto& color = CoreNavigationBarIndicatorStyle::defaultsByIndicator().at(I::color);
  EXPECT_EQ(color.indicatorColor, kTransparent);
  EXPECT_EQ(color.stateLayer, (CoreStateLayer{0.0, 0.08, 0.08}));
  EXPECT_EQ(platform::enumToString(M::rail), "CoreNavigationBarMode.rail");
}

TEST(CoreMenuItemStyle, ToneRows) {
  const auto& critical = CoreMenuItemStyle::defaultsByTone().at(CoreMenuItemTone::critical);
  EXPECT_EQ(critical.foregroundColor, token(Token::error));
  EXPECT_EQ(critical.activeBackgroundColor, token(Token::errorContainer));
  EXPECT_FALSE(
      CoreMenuItemStyle::defaultsByTone().at(CoreMenuItemTone::neutral).activeBackgroundColor);
}

TEST(SelectionControls, SizeFallbacksAndCardRows) {
  EXPECT_EQ(&CoreToggleStyle::sizeDefaults(Size::xs),
            &CoreToggleStyle::defaultsBySize().at(Size::sm));
  EXPECT_EQ(&CoreToggleGroupStyle::sizeDefaults(Size::lg),
            &CoreToggleGroupStyle::defaultsBySize().at(Size::md));
  EXPECT_EQ(CoreToggleGroupStyle::sizeDefaults(Size::sm).itemHeight, 26.0);
  EXPECT_EQ(&CoreFilterStyle::sizeDefaults(Size::xl),
            &CoreFilterStyle::defaultsBySize().at(Size::md));

  const CoreRadioGroupStyle card =
      CoreRadioGroupStyle::sizeDefaultsFor(CoreRadioGroupVariant::card, Size::md);
  EXPECT_EQ(card.radioSize, 18.0);
  EXPECT_EQ(card.selectedBorderWidth, 5.0);
  EXPECT_EQ(card.labelGap, CoreGapStyle{.gap = 8.0});
  EXPECT_EQ(card.labelTextStyle, CoreTextStyle{.token = Role::labelLarge});
  EXPECT_EQ(card.descriptionTextStyle, CoreTextStyle{.token = Role::bodyXs});
  EXPECT_EQ(card.selectedDotSize, 0.0);
  EXPECT_EQ(CoreRadioGroupStyle::sizeDefaultsFor(CoreRadioGroupVariant::defaultVariant, Size::md),
            CoreRadioGroupStyle::defaultsBySize().at(Size::md));

  const CoreFilterStyle filter{.toggleGroupStyle = CoreToggleGroupStyle{.itemHeight = 30.0}};
  EXPECT_EQ(CoreFilterStyle::toggleGroupStyleFor(filter), CoreToggleGroupStyle{.itemHeight = 30.0});
  EXPECT_EQ(CoreFilterStyle::toggleGroupStyleFor({}), CoreToggleGroupStyle{});
}

TEST(CoreSelectStyle, EffectiveStyles) {
  const CoreSelectStyle select{.triggerStyle = CoreTextFieldStyle{.borderWidth = 2.0}};
  const CoreTextFieldStyle trigger = select.effectiveTriggerStyle();
  EXPECT_EQ(trigger.stateLayer, (CoreStateLayer{0, 0, 0.12}));
  EXPECT_EQ(trigger.placeholderTextStyle, CoreTextStyle{.color = token(Token::placeholder)});
  EXPECT_EQ(trigger.valueTextStyle, CoreTextStyle{.color = token(Token::onSurface)});
  EXPECT_EQ(trigger.borderWidth, 2.0);
  EXPECT_FALSE(select.effectiveDisabledTriggerStyle().valueTextStyle);
  EXPECT_EQ(select.effectiveOptionStyle().borderRadius, CoreBorderRadius::circular(6));
  EXPECT_EQ(CoreSelectStyle::iconSizeFor(CoreSelectSize::lg), 18.0);
}

TEST(CoreTextFieldStyle, VariantChoiceAndContentPadding) {
  using V = CoreTextFieldVariant;
  EXPECT_EQ(coreTextFieldVariantOf(false, true, std::nullopt), V::defaultVariant);
  EXPECT_EQ(coreTextFieldVariantOf(true, true, V::filled), V::error);
  EXPECT_EQ(coreTextFieldVariantOf(true, false, V::filled), V::filled);
  EXPECT_EQ(coreTextAreaVariantOf(true), CoreTextAreaVariant::error);

  const CoreEdgeInsets row = *CoreTextFieldStyle::defaultsBySize().at(Size::md).contentPadding;
  EXPECT_EQ(CoreTextFieldStyle::contentPaddingFor({}, {}, row, true, {}),
            (CoreEdgeInsets{12, 0, 12, 0}));
  EXPECT_EQ(CoreTextFieldStyle::contentPaddingFor(30.0, {}, row, true, {}), row);
  EXPECT_EQ(CoreTextFieldStyle::contentPaddingFor({}, {}, row, false, {}), row);
  EXPECT_EQ(CoreTextFieldStyle::contentPaddingFor({}, {}, row, true, CoreEdgeInsets::all(1)),
            CoreEdgeInsets::all(1));

  const auto& variants = CoreTextFieldVariantStyle::defaultsByVariant();
  EXPECT_FALSE(variants.at(V::plain).hoverBorderColor);
  EXPECT_EQ(variants.at(V::plain).horizontalPadding, 0.0);
  EXPECT_EQ(variants.at(V::filled).hoverFillColor, token(Token::surfaceContainerHigh));
  EXPECT_FALSE(variants.at(V::defaultVariant).hoverFillColor);
  EXPECT_EQ(variants.at(V::error).focusBorderColor, token(Token::error));
  EXPECT_EQ(
      CoreTextAreaVariantStyle::defaultsByVariant().at(CoreTextAreaVariant::filled).hoverFillColor,
      token(Token::surfaceContainerHigh));
}

TEST(CoreLoadingStyle, DotOpacityAndWavePhase) {
  struct Case {
    double t, want;
  };
  for (const Case& c : {Case{0, 1.0}, Case{1.0 / 6, 0.65}, Case{0.5, 0.45}, Case{5.0 / 6, 0.8},
                        Case{1, 1.0}, Case{-0.5, 0.45}}) {
    EXPECT_NEAR(CoreLoadingStyle::dotOpacityAt(c.t), c.want, 1e-12) << c.t;
  }
  EXPECT_NEAR(CoreLoadingStyle::dotWavePhase(2, 0.1), 0.1 - 2.0 / 3 + 1, 1e-12);
  EXPECT_EQ(CoreLoadingStyle::dotWavePhase(0, 0.25), 0.25);
  EXPECT_EQ(CoreLoadingStyle::defaultsByTone().at(CoreLoadingTone::inverse).trackOpacity, 0.25);
  EXPECT_EQ(CoreLoadingStyle::cycleTimeFor(CoreLoadingVariant::bar),
            std::chrono::milliseconds(1500));
}

TEST(VariantRows, CardChatBubbleAndProgress) {
  const auto& outlined = CoreCardVariantStyle::defaultsByVariant().at(CoreCardVariant::outlined);
  EXPECT_EQ(outlined.backgroundColor.fallbacks()[0], Token::surfaceContainerLowest);
  EXPECT_EQ(outlined.borderWidth, 1);
  const auto& plain =
      CoreChatBubbleVariantStyle::defaultsByVariant().at(CoreChatBubbleVariant::plain);
  EXPECT_EQ(plain.padding, CoreEdgeInsets::all(0));
  EXPECT_EQ(plain.maxWidthFactor, 1.0);
  EXPECT_EQ(CoreChatBubbleStyle::defaultVariantFor(CoreChatAlignment::end),
            CoreChatBubbleVariant::primary);
  EXPECT_EQ(CoreChatBubbleVariantStyle::defaultsByVariant()
                .at(CoreChatBubbleVariant::primary)
                .foregroundColor,
            token(Token::onPrimary));
  EXPECT_EQ(withTailCorner(CoreChatBubbleTailEdge::top, CoreChatAlignment::end),
            CoreBorderRadius::circular(14));
  EXPECT_EQ(CoreProgressStyle::defaultsBySize().at(CoreProgressSize::sm).thickness, 6.0);
  EXPECT_EQ(CoreProgressStyle::defaultsByTone().at(CoreProgressTone::destructive).indicatorColor,
            token(Token::error));
}

}  // namespace
}  // namespace tarvik
