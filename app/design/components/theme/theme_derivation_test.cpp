#include "app/design/components/app_scopes.hpp"
#include "app/design/components/theme/adaptive_scaling.hpp"
#include "app/design/components/theme/apply_surface_style.hpp"
#include "app/design/components/theme/brightness_scope.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/theme/typography_tier_scope.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "app/design/core/surface/core_surface_recipe.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/icon_theme.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace tarvik::kit {
namespace theme_derivation_test {

using engine::BuildContext;
using engine::WidgetRef;

ThemeData lightTheme() { return ThemeData::fromCore(CoreThemePresets::light()); }
ThemeData darkTheme() { return ThemeData::fromCore(CoreThemePresets::dark()); }

TEST(ApplySurfaceStyle, DefaultStyleOnlyAdaptsGeometryToBrightnessAndPixelRatio) {
  // A light theme on a fine screen at desktop width comes back as it was.
  EXPECT_EQ(applySurfaceStyle(lightTheme(), false, CoreBreakpointTier::desktop, 2), lightTheme());

  const ThemeData coarse = applySurfaceStyle(lightTheme(), false, CoreBreakpointTier::desktop, 1);
  EXPECT_EQ(coarse.geometry().hairline, 1);
  EXPECT_EQ(coarse.colorScheme(), lightTheme().colorScheme());

  const ThemeData dark = applySurfaceStyle(darkTheme(), false, CoreBreakpointTier::desktop, 2);
  EXPECT_EQ(dark.geometry().brightness, CoreBrightness::dark);
  // No material in the default recipe: every surface field stays as it was.
  const ThemeData translucent = lightTheme().copyWith({.surfaceOpacity = std::optional<double>(0.8)});
  const ThemeData kept = applySurfaceStyle(translucent, false, CoreBreakpointTier::desktop, 2);
  EXPECT_EQ(kept.surfaceOpacity(), 0.8);
  EXPECT_FALSE(kept.surfaceBlur().has_value());
  EXPECT_FALSE(kept.functionalSurface().has_value());
}

TEST(ApplySurfaceStyle, HighContrastDropsRefractionAndOwnEdgesButKeepsTheMaterial) {
  const CoreSurfaceRecipe& glass = CoreSurfaceRecipe::of(CoreSurfaceStyleId::liquidGlass);
  struct Case {
    ThemeData theme;
    bool highContrast;
    double opacity;
    double backdropBrightness;
  };
  for (const Case& c : {Case{lightTheme(), false, glass.material->opacity.light, glass.material->backdropBrightness.light},
                        Case{lightTheme(), true, glass.material->opacity.light, glass.material->backdropBrightness.light},
                        Case{darkTheme(), false, glass.material->opacity.dark, glass.material->backdropBrightness.dark},
                        Case{darkTheme(), true, glass.material->opacity.dark, glass.material->backdropBrightness.dark}}) {
    SCOPED_TRACE(testing::Message() << "high contrast " << c.highContrast << ", " << int(c.theme.coreBrightness()));
    const ThemeData t =
        applySurfaceStyle(c.theme, c.highContrast, CoreBreakpointTier::desktop, 2, CoreSurfaceStyleId::liquidGlass);
    EXPECT_EQ(t.surfaceBlur(), glass.material->blurRadius);
    EXPECT_EQ(t.surfaceOpacity(), c.opacity);
    EXPECT_EQ(t.surfaceSaturation(), glass.material->saturation);
    EXPECT_EQ(t.surfaceBackdropBrightness(), c.backdropBrightness);
    EXPECT_EQ(t.surfaceSheen(), glass.material->sheen);
    EXPECT_EQ(t.nestedSurfaces(), glass.nestedSurfaces);
    EXPECT_EQ(t.overlayMorph(), glass.overlayMorph);
    ASSERT_TRUE(t.functionalSurface().has_value());
    EXPECT_EQ(t.surfaceDrawsOwnEdge(), !c.highContrast);
    EXPECT_EQ(t.functionalSurface()->drawsOwnEdge, !c.highContrast);
    EXPECT_EQ(t.surfaceRefraction().has_value(), !c.highContrast);
  }
}

TEST(ApplySurfaceStyle, ColourConstraintOnlyWithoutHighContrastAndTypeConstraintAlways) {
  const CoreSurfaceRecipe& brutal = CoreSurfaceRecipe::of(CoreSurfaceStyleId::neoBrutalism);
  const ThemeData bent = applySurfaceStyle(lightTheme(), false, CoreBreakpointTier::desktop, 2,
                                           CoreSurfaceStyleId::neoBrutalism);
  EXPECT_EQ(bent.colorScheme(), lightTheme().copyWith({.colorScheme = brutal.color.apply(lightTheme().colorScheme())})
                                    .colorScheme());
  EXPECT_NE(bent.colorScheme(), lightTheme().colorScheme());
  const ThemeData contrast = applySurfaceStyle(lightTheme(), true, CoreBreakpointTier::desktop, 2,
                                               CoreSurfaceStyleId::neoBrutalism);
  EXPECT_EQ(contrast.colorScheme(), lightTheme().colorScheme());
  EXPECT_EQ(contrast.typography(), brutal.typography.apply(lightTheme().typography()));
  EXPECT_GE(contrast.typography().bodyMedium.fontWeight.value_or(0), 600);
}

TEST(ApplySurfaceStyle, TierRescalesTheTypographyBelowDesktop) {
  const ThemeData theme = lightTheme();
  EXPECT_EQ(applySurfaceStyle(theme, false, CoreBreakpointTier::desktop, 2).typography(), theme.typography());
  for (CoreBreakpointTier tier : {CoreBreakpointTier::mobile, CoreBreakpointTier::tablet}) {
    const CoreTypography t = applySurfaceStyle(theme, false, tier, 2).typography();
    EXPECT_EQ(t, theme.typography().atTier(tier));
    EXPECT_NE(t.headlineLarge.fontSize, theme.typography().headlineLarge.fontSize);
    EXPECT_EQ(t.bodyMedium, theme.typography().bodyMedium);
  }
}

TEST(AdaptiveScaling, NeutralChangesNothingAndFactorsMultiplyTheirFields) {
  const ThemeData theme = lightTheme();
  EXPECT_EQ(AdaptiveScaling{}.scale(theme), theme);
  EXPECT_EQ(AdaptiveScaler::defaultScaling(theme), AdaptiveScaling{});

  const double f = 1.2696;
  const ThemeData scaled = AdaptiveScaling{f, f, f}.scale(theme);
  EXPECT_DOUBLE_EQ(scaled.radiusScaling(), theme.radiusScaling() * f);
  EXPECT_DOUBLE_EQ(scaled.scaling(), theme.scaling() * f);
  EXPECT_EQ(scaled.typography(), theme.typography().scale(f));
  EXPECT_DOUBLE_EQ(*scaled.typography().bodyMedium.fontSize, *theme.typography().bodyMedium.fontSize * f);
  EXPECT_DOUBLE_EQ(*scaled.iconTheme().medium.size, 20 * f);
  EXPECT_EQ(scaled.colorScheme(), theme.colorScheme());

  // Only the factor that differs from 1 changes its field; a factor that is not a number
  // counts as differing.
  const ThemeData onlyRadius = AdaptiveScaling{2, 1, 1}.scale(theme);
  EXPECT_EQ(onlyRadius.typography(), theme.typography());
  EXPECT_EQ(onlyRadius.scaling(), theme.scaling());
  EXPECT_TRUE(std::isnan(AdaptiveScaling{1, std::nan(""), 1}.scale(theme).scaling()));
}

// Captures what a subtree sees.
struct Seen {
  std::optional<ThemeData> theme;
  std::optional<engine::TextStyle> textStyle;
  std::optional<engine::IconThemeData> icons;
  const AppTypographyTiers* tiers = nullptr;
};

WidgetRef probe(Seen& seen) {
  return engine::Builder({.builder = [&seen](BuildContext& context) -> WidgetRef {
    seen.theme = Theme::of(context);
    seen.textStyle = engine::DefaultTextStyle::of(context).props.style;
    seen.icons = engine::IconTheme::of(context);
    seen.tiers = AppTypographyTiers::maybeOf(context);
    return engine::SizedBox::shrink();
  }});
}

TEST(AdaptiveScaler, ScalesTheThemeAndEachPublishedTierTypography) {
  engine::WidgetTester tester;
  Seen seen;
  const ThemeData theme = lightTheme();
  const CoreTypography& desktop = theme.typography();
  tester.pumpWidget(Theme({.data = theme,
                           .child = AppTypographyTiers({.mobile = desktop.atTier(CoreBreakpointTier::mobile),
                                                        .tablet = desktop.atTier(CoreBreakpointTier::tablet),
                                                        .desktop = desktop,
                                                        .child = AdaptiveScaler({.scaling = {1.2696, 1.2696, 1.2696},
                                                                                 .child = probe(seen)})})}));
  ASSERT_TRUE(seen.tiers);
  EXPECT_EQ(seen.theme->typography(), desktop.scale(1.2696));
  EXPECT_EQ(seen.tiers->props.mobile, desktop.atTier(CoreBreakpointTier::mobile).scale(1.2696));
  EXPECT_EQ(seen.tiers->props.tablet, desktop.atTier(CoreBreakpointTier::tablet).scale(1.2696));
  EXPECT_EQ(seen.tiers->props.desktop, desktop.scale(1.2696));
  // Scaled type still finds its tier.
  EXPECT_EQ(seen.tiers->tierOf(seen.theme->typography()), CoreBreakpointTier::desktop);
}

TEST(AppTypographyTiers, TierOfMatchesRoleSizesOrNothing) {
  const CoreTypography desktop = lightTheme().typography();
  const AppTypographyTiers tiers({.mobile = desktop.atTier(CoreBreakpointTier::mobile),
                                  .tablet = desktop.atTier(CoreBreakpointTier::tablet),
                                  .desktop = desktop});
  EXPECT_EQ(tiers.tierOf(desktop.atTier(CoreBreakpointTier::mobile)), CoreBreakpointTier::mobile);
  EXPECT_EQ(tiers.tierOf(desktop.atTier(CoreBreakpointTier::tablet)), CoreBreakpointTier::tablet);
  EXPECT_EQ(tiers.tierOf(desktop), CoreBreakpointTier::desktop);
  // Only sizes count: another colour still matches; another size matches nothing.
  CoreTypography recoloured = desktop;
  recoloured.bodyMedium.color = CoreColor(0xFF112233);
  EXPECT_EQ(tiers.tierOf(recoloured), CoreBreakpointTier::desktop);
  EXPECT_EQ(tiers.tierOf(desktop.scale(1.1)), std::nullopt);
}

TEST(AppScopes, DependantsRebuildOnlyForRealChanges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(PixelSnap({.devicePixelRatio = 2}).updateShouldNotify(PixelSnap({.devicePixelRatio = 2})));
  EXPECT_TRUE(PixelSnap({.devicePixelRatio = 2}).updateShouldNotify(PixelSnap({.devicePixelRatio = 1})));
  EXPECT_TRUE(PixelSnap({.devicePixelRatio = nan}).updateShouldNotify(PixelSnap({.devicePixelRatio = nan})));
  const ThemeData light = lightTheme();
  EXPECT_FALSE(AppBrightnessThemes({.light = light, .dark = darkTheme()})
                   .updateShouldNotify(AppBrightnessThemes({.light = lightTheme(), .dark = darkTheme()})));
  EXPECT_TRUE(AppBrightnessThemes({.light = light.copyWith({.scaling = 2.0}), .dark = darkTheme()})
                  .updateShouldNotify(AppBrightnessThemes({.light = light, .dark = darkTheme()})));
}

TEST(AppTypographyTiers, FollowsContentShownElsewhere) {
  engine::WidgetTester tester;
  const CoreTypography desktop = lightTheme().typography();
  const AppTypographyTiers* inside = nullptr;
  WidgetRef insideWrap, outsideWrap;
  const WidgetRef content = engine::SizedBox::shrink();
  tester.pumpWidget(engine::Column({.children = {
      AppTypographyTiers({.mobile = desktop.scale(0.5), .tablet = desktop.scale(0.75), .desktop = desktop,
                          .child = engine::Builder({.builder = [&](BuildContext& context) -> WidgetRef {
                            inside = AppTypographyTiers::maybeOf(context);
                            insideWrap = inside->wrap(context, content);
                            return engine::SizedBox::shrink();
                          }})}),
      engine::Builder({.builder = [&](BuildContext& context) -> WidgetRef {
        // Built after the first child, so `inside` is known.
        if (inside) outsideWrap = inside->wrap(context, content);
        return engine::SizedBox::shrink();
      }}),
  }}));
  ASSERT_TRUE(inside && outsideWrap);
  EXPECT_EQ(insideWrap, content);
  const auto* moved = outsideWrap.as<AppTypographyTiers>();
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->props.mobile, desktop.scale(0.5));
  EXPECT_EQ(moved->props.tablet, desktop.scale(0.75));
  EXPECT_EQ(moved->props.child, content);
}

TEST(BrightnessScope, OutsideAKitAppADarkThemeFallsBackToTheLightPreset) {
  engine::WidgetTester tester;
  Seen seen;
  tester.pumpWidget(Theme({.data = darkTheme(),
                           .child = BrightnessScope({.brightness = CoreBrightness::light, .child = probe(seen)})}));
  const ResolvedColorScheme lightScheme = lightTheme().colorScheme();
  EXPECT_EQ(seen.theme->colorScheme(), lightScheme);
  EXPECT_EQ(seen.theme->geometry().brightness, CoreBrightness::light);
  EXPECT_EQ(seen.textStyle->color, CoreColorToToolkit::toValue(lightScheme.onSurface()));
  EXPECT_EQ(seen.icons->color, CoreColorToToolkit::toValue(lightScheme.onSurface()));

  // A light theme keeps its own colours.
  const ThemeData custom = lightTheme().copyWith({.scaling = 2.0});
  tester.pumpWidget(Theme({.data = custom,
                           .child = BrightnessScope({.brightness = CoreBrightness::light, .child = probe(seen)})}));
  EXPECT_EQ(*seen.theme, custom);
}

TEST(BrightnessScope, InsideAKitAppTakesThePublishedThemeOfThatBrightness) {
  engine::WidgetTester tester;
  Seen seen;
  const ThemeData publishedLight = lightTheme().copyWith({.surfaceOpacity = std::optional<double>(0.7),
                                                          .surfaceBackdropBrightness = std::optional<double>(0.9)});
  const ThemeData current = darkTheme().copyWith({.surfaceOpacity = std::optional<double>(0.4),
                                                  .surfaceBackdropBrightness = std::optional<double>(0.5)});
  tester.pumpWidget(AppBrightnessThemes(
      {.light = publishedLight,
       .dark = current,
       .child = Theme({.data = current,
                       .child = BrightnessScope({.brightness = CoreBrightness::light, .child = probe(seen)})})}));
  EXPECT_EQ(seen.theme->colorScheme(), publishedLight.colorScheme());
  EXPECT_EQ(seen.theme->geometry().brightness, CoreBrightness::light);
  EXPECT_EQ(seen.theme->surfaceOpacity(), 0.7);
  EXPECT_EQ(seen.theme->surfaceBackdropBrightness(), 0.9);
  EXPECT_EQ(seen.theme->typography(), current.typography());
  EXPECT_EQ(seen.textStyle->color, CoreColorToToolkit::toValue(publishedLight.colorScheme().onSurface()));
}

TEST(TypographyTierScope, ReexpressesTypeAtTheRequestedTier) {
  const CoreTypography desktop = lightTheme().typography();
  const CoreTypography mobile = desktop.atTier(CoreBreakpointTier::mobile);
  const ThemeData mobileTheme = lightTheme().copyWith({.typography = mobile});
  auto tiers = [&](WidgetRef child) {
    return AppTypographyTiers({.mobile = mobile,
                               .tablet = desktop.atTier(CoreBreakpointTier::tablet),
                               .desktop = desktop,
                               .child = std::move(child)});
  };
  engine::WidgetTester tester;
  Seen seen;
  // The published desktop typography, inside a kit app at the mobile tier.
  tester.pumpWidget(tiers(Theme({.data = mobileTheme,
                                 .child = TypographyTierScope({.tier = CoreBreakpointTier::desktop,
                                                               .child = probe(seen)})})));
  EXPECT_EQ(seen.theme->typography(), desktop);

  // Without published tiers the theme's type is taken as desktop type.
  tester.pumpWidget(Theme({.data = lightTheme(),
                           .child = TypographyTierScope({.tier = CoreBreakpointTier::mobile, .child = probe(seen)})}));
  EXPECT_EQ(seen.theme->typography(), mobile);

  // Type that is a tier's but recoloured is re-sized from that tier.
  CoreTypography recoloured = mobile;
  recoloured.bodyMedium.color = CoreColor(0xFF112233);
  tester.pumpWidget(tiers(Theme({.data = lightTheme().copyWith({.typography = recoloured}),
                                 .child = TypographyTierScope({.tier = CoreBreakpointTier::desktop,
                                                               .child = probe(seen)})})));
  EXPECT_EQ(seen.theme->typography(), recoloured.atTier(CoreBreakpointTier::desktop, CoreBreakpointTier::mobile));
}

}  // namespace theme_derivation_test
}  // namespace tarvik::kit
