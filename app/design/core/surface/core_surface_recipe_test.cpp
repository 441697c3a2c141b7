#include "app/design/core/surface/core_surface_recipe.hpp"

#include "app/design/core/color/core_color_conversion.hpp"
#include "app/design/core/color/scheme_resolution.hpp"
#include "app/design/core/quality/core_quality_ladder.hpp"
#include "app/design/core/surface/core_surface_backdrop_pass.hpp"
#include "app/design/core/surface/core_surface_dissolve.hpp"
#include "app/design/core/surface/core_surface_tuning.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace tarvik {
namespace {

using Id = CoreSurfaceStyleId;

const CoreSurfaceToken& glass() { return *CoreSurfaceRecipe::of(Id::liquidGlass).material; }

TEST(CoreSurfaceRecipe, EachStyleHasItsRow) {
  const CoreSurfaceRecipe& plain = CoreSurfaceRecipe::of(Id::defaultStyle);
  EXPECT_EQ(&plain, &CoreSurfaceRecipe::of(Id::defaultStyle));
  EXPECT_EQ(&CoreSurfaceRecipe::of(static_cast<Id>(42)), &plain);
  EXPECT_FALSE(plain.material || plain.functionalSurface || plain.nestedSurfaces ||
               plain.overlayMorph || plain.refraction);
  EXPECT_EQ(plain.accessibility, CoreSurfaceA11yContract{});
  EXPECT_TRUE(plain.geometry.isIdentity());
  EXPECT_EQ(resolveThemeRecipe(), plain);

  for (const auto id : platform::enumValues<Id>()) {
    EXPECT_EQ(CoreSurfaceRecipe::of(id).id, id);
    EXPECT_EQ(CoreSurfaceRecipe::of(id).refraction.has_value(), id == Id::liquidGlass);
  }

  const CoreSurfaceRecipe& glassRecipe = CoreSurfaceRecipe::of(Id::liquidGlass);
  EXPECT_EQ(glassRecipe.material, glassRecipe.functionalSurface);
  for (const auto role : {CoreSurfaceRole::content, CoreSurfaceRole::functional}) {
    const auto& nested = glassRecipe.nestedSurfaces->at(role);
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_FALSE(nested[0].blurRadius);
    EXPECT_EQ(nested[0].backdropBrightness, (CoreBackdropBrightness{1.0, 1.0}));
    EXPECT_EQ(nested[0].sheen, glass().sheen);
  }
  EXPECT_EQ(glassRecipe.overlayMorph, CoreMorphSpring{CoreMorphSpeed::fast});
  EXPECT_EQ(glassRecipe.accessibility.focusOutline.width, 3);
  EXPECT_EQ(glassRecipe.accessibility.focusOutline.gapColor, CoreColor(0x00000000u));
  EXPECT_EQ(glassRecipe.accessibility.boundaryStrength, 1.0);
  EXPECT_TRUE(glassRecipe.accessibility.translucent);

  const CoreSurfaceRecipe& brutal = CoreSurfaceRecipe::of(Id::neoBrutalism);
  EXPECT_EQ(brutal.accessibility.focusOutline.gapColor, CoreColor(CoreColorToken::surface));
  EXPECT_EQ(brutal.typography.minFontWeight, 600);
  EXPECT_EQ(brutal.geometry.borderWidth, 4);
  EXPECT_EQ(CoreSurfaceRecipe::of(Id::claymorphism).geometry.minRadius, 16);
  EXPECT_TRUE(CoreSurfaceRecipe::of(Id::neumorphism).color.unifyContainers);
  EXPECT_TRUE(CoreSurfaceRecipe::of(Id::neumorphism).geometry.mirrorShadows);

  // Equality and hashing tell every style apart.
  for (const auto a : platform::enumValues<Id>()) {
    for (const auto b : platform::enumValues<Id>()) {
      EXPECT_EQ(CoreSurfaceRecipe::of(a) == CoreSurfaceRecipe::of(b), a == b);
    }
  }
  CoreSurfaceRecipe copy = glassRecipe;
  EXPECT_EQ(std::hash<CoreSurfaceRecipe>{}(copy), std::hash<CoreSurfaceRecipe>{}(glassRecipe));
  copy.nestedSurfaces->at(CoreSurfaceRole::content).push_back(glass());
  EXPECT_NE(copy, glassRecipe);
  EXPECT_EQ(CoreSurfaceTuning{}.applyTo(glassRecipe), glassRecipe);
}

TEST(CoreSurfaceToken, GlassTokenJsonAndTextForms) {
  const nlohmann::ordered_json expected = nlohmann::ordered_json::parse(R"({
    "type": "glass", "elevation": 0, "opacity": {"light": 0.5, "dark": 0.6},
    "blurRadius": 4.0, "saturation": 1.6, "backdropBrightness": {"light": 0.92, "dark": 0.6},
    "sheen": {"width": 1.0, "lightColor": "outline/16", "darkColor": "outline/25", "fade": 0.18,
              "bevel": {"thickness": 2.0, "lightAngle": -45.0, "lightIntensity": 0.8,
                        "glowSpread": 12.0, "rimWidth": 2.0, "rimIntensity": 1.0}},
    "drawsOwnEdge": true})");
  EXPECT_EQ(glass().toJson().dump(), expected.dump());
  EXPECT_EQ(glass().toString(),
            "Surface.glass(opacity: SurfaceOpacity(light: 0.5, dark: 0.6), blur: 4.0)");
  EXPECT_EQ(glass().sheen->toString(),
            "CoreSurfaceEdgeSheen(width: 1.0, fade: 0.18, bevel: CoreSurfaceEdgeBevel(thickness: "
            "2.0, light: -45.0° at 0.8, glow: 12.0, rim: 2.0 at 1.0))");
  EXPECT_EQ((CoreSurfaceOpacity{1, 1}).toString(), "SurfaceOpacity.same(1.0)");
  EXPECT_EQ((CoreBackdropBrightness{0.92, 0.6}).toString(),
            "BackdropBrightness(light: 0.92, dark: 0.6)");
  EXPECT_EQ(CoreSurfaceToken{}.toString(), "Surface.flat");
  EXPECT_EQ((CoreSurfaceToken{.type = SurfaceType::tonal}).toString(),
            "Surface.tonal(elevation: 0.0)");

  const CoreSurfaceRefraction& lens = *CoreSurfaceRecipe::of(Id::liquidGlass).refraction;
  EXPECT_EQ(
      lens.toJson().dump(),
      R"({"bezel":0.27,"strength":0.8,"refractiveIndex":1.5,"dispersion":0.5,"lens":0.08,"fallbackBlurAdd":4.0})");
  EXPECT_EQ(lens.toString(),
            "CoreSurfaceRefraction(bezel: 0.27, strength: 0.8, index: 1.5, dispersion: 0.5, "
            "lens: 0.08, fallbackBlurAdd: 4.0, model: snell)");
  const CoreSurfaceRefraction softer = lens.copyWith({.lens = 0.1});
  EXPECT_EQ(softer.lens, 0.1);
  EXPECT_EQ(softer.bezel, lens.bezel);
}

TEST(CoreSurfaceToken, TransparencyAndSheenFade) {
  const CoreSurfaceToken nested =
      CoreSurfaceRecipe::of(Id::liquidGlass).nestedSurfaces->at(CoreSurfaceRole::content)[0];
  EXPECT_TRUE(glass().usesTransparency());
  EXPECT_TRUE(nested.usesTransparency());
  const CoreSurfaceToken opaque = glass().withoutTransparency();
  EXPECT_FALSE(opaque.usesTransparency());
  EXPECT_EQ(opaque.sheen, glass().sheen);
  EXPECT_TRUE(opaque.drawsOwnEdge);
  EXPECT_TRUE((CoreSurfaceToken{.opacity = {std::nan(""), 1}}).usesTransparency());
  EXPECT_FALSE(glass().statesByMode());
  // Elevation takes no part in equality.
  CoreSurfaceToken raised = glass();
  raised.elevation = 3;
  EXPECT_EQ(raised, glass());
  EXPECT_EQ(glass().copyWith({.drawsOwnEdge = false}).drawsOwnEdge, false);

  CoreSurfaceEdgeSheen sheen = *glass().sheen;
  for (const auto& [fade, effective] : {std::pair{0.7, 0.5}, {-1.0, 0.0}, {0.18, 0.18}}) {
    sheen.fade = fade;
    EXPECT_EQ(sheen.effectiveFade(), effective);
  }
}

TEST(CoreSurfaceEdgeBevel, LayersAndRim) {
  const CoreSurfaceEdgeBevel& bevel = glass().sheen->bevel;
  const auto layers = bevel.toLayers();
  ASSERT_EQ(layers.size(), 3u);
  EXPECT_EQ(layers[0].blurRadius, 1.34);
  EXPECT_TRUE(layers[0].inset);
  EXPECT_NEAR(layers[0].offsetX, 1.41421, 1e-5);
  EXPECT_NEAR(layers[0].offsetY, 1.41421, 1e-5);
  EXPECT_EQ(layers[0].opacity, 0.8);
  EXPECT_EQ(layers[0].spreadRadius, -0.6666666666666666);
  EXPECT_NEAR(layers[1].offsetX, -1.41421, 1e-5);
  EXPECT_EQ(layers[1].opacity, 0.32000000000000006);
  EXPECT_EQ(layers[2], (CoreShadowLayer{12, true, 0, 0, 0.584, -4}));

  EXPECT_TRUE(bevel.drawsRim());
  EXPECT_NEAR(bevel.rimAlphaAt(315), 1, 1e-12);
  EXPECT_NEAR(bevel.rimAlphaAt(135), 0.4, 1e-12);
  EXPECT_NEAR(bevel.rimAlphaAt(45), 0, 1e-12);
  EXPECT_NEAR(bevel.rimAlphaAt(225), 0, 1e-12);

  EXPECT_TRUE(bevel.rimSweep(0, 40, 8).empty());
  EXPECT_EQ(bevel.rimSweep(100, 40, 60), bevel.rimSweep(100, 40, 20));
  const auto sweep = bevel.rimSweep(100, 40, 12);
  EXPECT_GE(sweep.size(), 37u);
  EXPECT_LE(sweep.size(), 38u);
  EXPECT_EQ(sweep.front().angle, 0);
  EXPECT_EQ(sweep.back().angle, 360);
  for (std::size_t i = 1; i < sweep.size(); ++i) EXPECT_GE(sweep[i].angle, sweep[i - 1].angle);

  // Square corners: each corner's nine stops sit at the corner's own angle.
  const auto square = bevel.rimSweep(40, 40, 0);
  ASSERT_EQ(square.size(), 38u);
  const double corners[] = {45, 135, 225, 315};
  for (int c = 0; c < 4; ++c) {
    for (int j = 0; j < 9; ++j) EXPECT_NEAR(square[1 + c * 9 + j].angle, corners[c], 1e-9);
  }
}

TEST(CoreSurfaceGeometryConstraint, RadiiSnapIntoTheStylesBand) {
  const CoreSurfaceGeometryConstraint neutral;
  const CoreSurfaceGeometryConstraint& clay = CoreSurfaceRecipe::of(Id::claymorphism).geometry;
  const CoreSurfaceGeometryConstraint& brutal = CoreSurfaceRecipe::of(Id::neoBrutalism).geometry;
  CoreSurfaceGeometryConstraint square;
  square.maxRadius = 0;
  struct Case {
    const CoreSurfaceGeometryConstraint* constraint;
    double in;
    double out;
  };
  for (const Case& c : {Case{&neutral, 7, 7},
                        {&neutral, 0, 0},
                        {&neutral, 10000, 9999},
                        {&clay, 8, 20},
                        {&clay, 64, 32},
                        {&clay, 0, 0},
                        {&clay, 10000, 9999},
                        {&brutal, 8, 2},
                        {&brutal, 12, 4},
                        {&brutal, 64, 6},
                        {&brutal, -3, 0},
                        {&square, 12, 0},
                        {&square, 10000, 0}}) {
    EXPECT_EQ(c.constraint->radius(c.in), c.out) << c.in;
  }
  EXPECT_EQ(clay.borderRadius({8, 8, 0, 64}), (CoreBorderRadius{20, 20, 0, 32}));
  EXPECT_EQ(neutral.borderRadius({3, 5, 7, 9}), (CoreBorderRadius{3, 5, 7, 9}));
}

TEST(CoreSurfaceGeometryConstraint, ShadowsAndStrokes) {
  const CoreSurfaceGeometryConstraint neutral;
  const std::vector<CoreShadowLayer> layers{{24, false, 0, 8, 0.1, 0}};
  EXPECT_EQ(neutral.shadow(layers), layers);
  const auto dark = neutral.atBrightness(CoreBrightness::dark);
  EXPECT_EQ(dark.shadow({{4, false, 0, 2, 0.3, 0}, {4, false, 0, 2, 0.125, 0}})[0].opacity, 1.0);
  EXPECT_EQ(dark.shadow({{4, false, 0, 2, 0.125, 0}})[0].opacity, 0.5);
  EXPECT_EQ(dark.strengthen({{4, false, 0, 2, 0.125, 0}})[0].opacity, 0.5);
  EXPECT_EQ(neutral.strengthen(layers), layers);

  const auto& soft = CoreSurfaceRecipe::of(Id::neumorphism).geometry;
  const auto mirrored = soft.shadow({{4, false, 0, 4, 0.2, 0}, {2, true, 0, 1, 0.2, 0}});
  ASSERT_EQ(mirrored.size(), 3u);
  EXPECT_EQ(mirrored[0].offsetY, 4);
  EXPECT_EQ(mirrored[1].offsetY, -4);
  EXPECT_EQ(mirrored[0].blurRadius, 8);
  EXPECT_TRUE(mirrored[2].inset);

  const auto& brutal = CoreSurfaceRecipe::of(Id::neoBrutalism).geometry;
  EXPECT_EQ(brutal.shadow(layers), (std::vector<CoreShadowLayer>{{0, false, 4, 12, 1, 0}}));

  EXPECT_TRUE(neutral.atDevicePixelRatio(2).isIdentity());
  const auto coarse = neutral.atDevicePixelRatio(1.5);
  EXPECT_EQ(coarse.hairline, 1);
  EXPECT_EQ(coarse.activeBoundary, 1);
  EXPECT_FALSE(coarse.isIdentity());
  EXPECT_EQ(coarse.atDevicePixelRatio(std::nan("")), neutral);
  EXPECT_FALSE(dark.isIdentity());
  EXPECT_EQ(neutral.copyWith({.hairline = 1}).hairline, 1);
}

TEST(CoreSurfaceConstraints, ColourAndTypeBending) {
  const ResolvedColorScheme& scheme = CoreThemePresets::lightColorScheme();
  EXPECT_EQ(CoreSurfaceRecipe::of(Id::defaultStyle).color.apply(scheme), scheme);

  const CoreColorScheme brutal = CoreSurfaceRecipe::of(Id::neoBrutalism).color.apply(scheme);
  const double text = CoreColorConversion::colorToOKLch(scheme.onSurface()).lightness;
  for (const auto& outline : {brutal.outline(), brutal.outlineVariant(), brutal.outlineSubtle()}) {
    EXPECT_NEAR(CoreColorConversion::colorToOKLch(*outline).lightness, text, 0.01);
  }
  EXPECT_EQ(brutal.surface(), scheme.surface());

  const CoreColorScheme unified = CoreSurfaceRecipe::of(Id::neumorphism).color.apply(scheme);
  for (const auto& container : {unified.surfaceContainerLow(), unified.surfaceContainer(),
                                unified.surfaceContainerHigh()}) {
    EXPECT_EQ(container->value(), scheme.surface().value());
  }
  EXPECT_EQ(unified.surfaceContainerHighest(), scheme.surfaceContainerHighest());

  CoreTypography typography = defaultTypography();
  typography.bodyXs.fontWeight.reset();
  const CoreTypography heavy = CoreSurfaceRecipe::of(Id::neoBrutalism).typography.apply(typography);
  EXPECT_EQ(heavy.bodyMedium.fontWeight, 600);
  EXPECT_EQ(heavy.displayLarge.fontWeight, 700);
  EXPECT_FALSE(heavy.bodyXs.fontWeight);
  EXPECT_EQ(CoreSurfaceTypographyConstraint{}.apply(typography), typography);
}

TEST(CoreQualityLadder, TiersWithholdEffectsCumulatively) {
  const CoreQualityLadder& ladder = CoreQualityLadder::kit();
  using Tier = CoreQualityTier;
  using Effect = CoreQualityEffect;
  EXPECT_TRUE(ladder.withheldAt(Tier::full).empty());
  EXPECT_EQ(ladder.withheldAt(Tier::noRefraction), std::set<Effect>{Effect::refraction});
  EXPECT_EQ(ladder.withheldAt(Tier::solid),
            (std::set<Effect>{Effect::refraction, Effect::backdropPass}));
  EXPECT_EQ(ladder.tiers(), (std::vector<Tier>{Tier::full, Tier::noRefraction, Tier::solid}));

  EXPECT_EQ(ladder.settle(glass()), glass());
  EXPECT_EQ(ladder.settle(glass(), Tier::noRefraction), glass());
  EXPECT_EQ(ladder.settle(glass(), Tier::solid), glass().withoutTransparency());
  EXPECT_FALSE(ladder.settle(std::nullopt, Tier::solid));
  const CoreSurfaceToken opaque{.type = SurfaceType::glass};
  for (const auto tier : platform::enumValues<Tier>())
    EXPECT_EQ(ladder.settle(opaque, tier), opaque);

  const auto& lens = CoreSurfaceRecipe::of(Id::liquidGlass).refraction;
  EXPECT_EQ(ladder.settleRefraction(lens), lens);
  EXPECT_FALSE(ladder.settleRefraction(lens, Tier::noRefraction));

  EXPECT_EQ(ladder.steps()[1].toString(),
            "CoreQualityStep(CoreQualityTier.noRefraction, drops: {CoreQualityEffect.refraction})");
  EXPECT_EQ(ladder.toString(),
            "CoreQualityLadder([CoreQualityTier.full, CoreQualityTier.noRefraction, "
            "CoreQualityTier.solid])");
  EXPECT_EQ(std::hash<CoreQualityLadder>{}(ladder),
            std::hash<CoreQualityLadder>{}(CoreQualityLadder(ladder.steps())));
}

TEST(CoreSurfaceDissolve, FadingGlassFadesItsEffects) {
  const CoreSurfaceBackdropPass pass{
      .blur = 8,
      .saturation = 1.6,
      .brightness = 0.6,
      .refraction = CoreSurfaceRecipe::of(Id::liquidGlass).refraction,
      .bodyShade = 0.4};
  EXPECT_EQ(pass.dissolvedAt(1), pass);
  EXPECT_EQ(pass.dissolvedAt(2), pass);
  const CoreSurfaceBackdropPass gone = pass.dissolvedAt(0);
  EXPECT_EQ(gone.blur, 0);
  EXPECT_EQ(gone.bodyShade, 0);
  EXPECT_EQ(gone.saturation, 1);
  EXPECT_EQ(gone.brightness, 1);
  EXPECT_EQ(gone.refraction->strength, 0);
  EXPECT_EQ(gone.refraction->lens, 0);
  EXPECT_EQ(gone.refraction->bezel, pass.refraction->bezel);
  EXPECT_EQ(pass.dissolvedAt(-1), gone);
  const CoreSurfaceBackdropPass half = pass.dissolvedAt(0.5);
  EXPECT_EQ(half.blur, 4);
  EXPECT_DOUBLE_EQ(*half.saturation, 1.3);
  EXPECT_FALSE((CoreSurfaceBackdropPass{.blur = 2}).dissolvedAt(0.5).saturation);
  EXPECT_TRUE(std::isnan(CoreSurfaceDissolve::share(std::nan(""))));
  EXPECT_EQ((CoreSurfaceBackdropPass{.blur = 2}).toString(),
            "CoreSurfaceBackdropPass(blur: 2.0, saturation: null, brightness: null, frost: null, "
            "refraction: null, bodyShade: 0.0)");
}

}  // namespace
}  // namespace tarvik
