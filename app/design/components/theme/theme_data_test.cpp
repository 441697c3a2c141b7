#include "app/design/components/theme/theme_data.hpp"

#include "app/design/core/theme/core_theme_presets.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tarvik::kit {
namespace theme_data_test {

ThemeData light() { return ThemeData::fromCore(CoreThemePresets::light()); }
ThemeData dark() { return ThemeData::fromCore(CoreThemePresets::dark()); }

CoreSurfaceEdgeSheen sheen(double width) {
  return {.width = width, .lightColor = CoreColor(0xFFFFFFFF), .darkColor = CoreColor(0xFF000000)};
}

TEST(ThemeData, FromCoreScalesTypeAndIconsOnlyWhenTextScalingDiffersFromOne) {
  const CoreThemeData& core = CoreThemePresets::light();
  const ThemeData same = ThemeData::fromCore(core);
  EXPECT_EQ(same.typography(), core.typography);
  EXPECT_EQ(same.iconTheme(), IconThemeProperties{});
  EXPECT_EQ(same.scaling(), 1.0);
  EXPECT_EQ(same.radiusScaling(), core.radiusScaling);
  EXPECT_EQ(same.surfaceFor(CoreSurfaceRole::content), std::nullopt);

  const ThemeData larger = ThemeData::fromCore(core.copyWith({.radiusScaling = 1.5, .textScaling = 1.1}));
  EXPECT_DOUBLE_EQ(*larger.typography().bodyMedium.fontSize, *core.typography.bodyMedium.fontSize * 1.1);
  EXPECT_DOUBLE_EQ(*larger.iconTheme().medium.size, 22.0);
  EXPECT_DOUBLE_EQ(*larger.iconTheme().x4Large.size, 56 * 1.1);
  EXPECT_EQ(larger.radiusScaling(), 1.5);
  EXPECT_EQ(larger.scaling(), 1.0);
}

TEST(ThemeData, BrightnessComesFromTheSurfaceLuminance) {
  EXPECT_EQ(light().brightness(), engine::Brightness::light);
  EXPECT_EQ(light().coreBrightness(), CoreBrightness::light);
  EXPECT_EQ(dark().brightness(), engine::Brightness::dark);
  EXPECT_EQ(dark().coreBrightness(), CoreBrightness::dark);
}

TEST(ThemeData, ContentMaterialCases) {
  struct Case {
    const char* name;
    ThemeData::Changes changes;
    std::optional<SurfaceType> type;
    double opacity = 1;
    bool ownEdge = false;
  };
  const std::vector<Case> cases{
      {"nothing set", {}, std::nullopt},
      {"only a sheen", {.surfaceSheen = sheen(1)}, SurfaceType::flat, 1, false},
      {"sheen drawing its edge", {.surfaceSheen = sheen(1), .surfaceDrawsOwnEdge = true}, SurfaceType::flat, 1, true},
      {"own edge without sheen", {.surfaceOpacity = 1.0, .surfaceDrawsOwnEdge = true}, SurfaceType::flat, 1, false},
      {"translucent without blur", {.surfaceOpacity = 0.8}, SurfaceType::glass, 0.8, false},
      {"blurred and opaque", {.surfaceOpacity = 1.0, .surfaceBlur = 12.0}, SurfaceType::glass, 1, false},
      {"zero blur and opaque", {.surfaceOpacity = 1.0, .surfaceBlur = 0.0}, SurfaceType::flat, 1, false},
  };
  for (const auto& c : cases) {
    const auto token = light().copyWith(c.changes).surfaceFor(CoreSurfaceRole::content);
    ASSERT_EQ(token.has_value(), c.type.has_value()) << c.name;
    if (!token) continue;
    EXPECT_EQ(token->type, *c.type) << c.name;
    EXPECT_EQ(token->opacity.light, c.opacity) << c.name;
    EXPECT_EQ(token->opacity.dark, c.opacity) << c.name;
    EXPECT_EQ(token->saturation, 1) << c.name;
    EXPECT_EQ(token->backdropBrightness.light, 1) << c.name;
    EXPECT_EQ(token->drawsOwnEdge, c.ownEdge) << c.name;
  }
}

TEST(ThemeData, SurfaceForPicksFunctionalAndNestedMaterials) {
  const CoreSurfaceToken functional{.type = SurfaceType::flat, .opacity = {0.5, 0.5}};
  const CoreSurfaceToken first{.type = SurfaceType::glass, .blurRadius = 4.0};
  const CoreSurfaceToken second{.type = SurfaceType::glass, .blurRadius = 8.0};
  const ThemeData theme = light().copyWith({
      .surfaceOpacity = 0.9,
      .functionalSurface = functional,
      .nestedSurfaces = ThemeData::NestedSurfaces{{CoreSurfaceRole::content, {first, second}},
                                                  {CoreSurfaceRole::functional, {}}},
  });
  const auto content = theme.surfaceFor(CoreSurfaceRole::content);
  ASSERT_TRUE(content);
  EXPECT_EQ(content->opacity.light, 0.9);

  struct Case {
    CoreSurfaceRole role;
    int depth;
    std::optional<CoreSurfaceToken> want;
  };
  for (const auto& c : std::vector<Case>{
           {CoreSurfaceRole::content, 0, content},
           {CoreSurfaceRole::content, 1, first},
           {CoreSurfaceRole::content, 2, second},
           {CoreSurfaceRole::content, 3, second},
           {CoreSurfaceRole::functional, 0, functional},
           {CoreSurfaceRole::functional, 2, functional},  // its nested list is empty
       }) {
    EXPECT_EQ(theme.surfaceFor(c.role, c.depth), c.want) << static_cast<int>(c.role) << " at " << c.depth;
  }
}

TEST(ThemeData, CopyWithCanEmptyFieldsAndResolvesANewSchemeForItsBrightness) {
  const ThemeData blurred = light().copyWith({.surfaceBlur = 10.0, .surfaceSheen = sheen(2)});
  const ThemeData cleared = blurred.copyWith({.surfaceBlur = std::optional<double>{}});
  EXPECT_EQ(cleared.surfaceBlur(), std::nullopt);
  EXPECT_EQ(cleared.surfaceSheen(), sheen(2));

  // A dark theme given the light preset's raw scheme fills its empty slots for dark.
  const ThemeData swapped = dark().copyWith({.colorScheme = CoreThemePresets::light().colorScheme});
  EXPECT_EQ(swapped.colorScheme(), CoreThemePresets::light().colorScheme.resolved(CoreBrightness::dark));
}

TEST(ThemeData, LerpBlendsColoursAndNumbersButSwitchesTheRestAtHalfWay) {
  const ThemeData a = light().copyWith({.surfaceOpacity = 0.5, .surfaceSheen = sheen(1)});
  const ThemeData b = dark().copyWith({
      .geometry = CoreSurfaceGeometryConstraint{}.atBrightness(CoreBrightness::dark),
      .typography = CoreThemePresets::light().typography.scale(2),
      .radiusScaling = 3.0,
      .surfaceBlur = 8.0,
      .surfaceSheen = sheen(3),
  });

  const ThemeData early = ThemeData::lerp(a, b, 0.25);
  EXPECT_EQ(early.typography(), a.typography());
  EXPECT_EQ(early.geometry(), a.geometry());
  EXPECT_EQ(early.surfaceSheen(), a.surfaceSheen());
  EXPECT_DOUBLE_EQ(early.radiusScaling(), 1.5);
  EXPECT_DOUBLE_EQ(*early.surfaceBlur(), 2.0);       // none counts as 0
  EXPECT_DOUBLE_EQ(*early.surfaceOpacity(), 0.375);  // 0.5 towards none = 0
  EXPECT_EQ(early.surfaceSaturation(), std::nullopt);

  const ThemeData half = ThemeData::lerp(a, b, 0.5);
  EXPECT_EQ(half.typography(), b.typography());
  EXPECT_EQ(half.geometry(), b.geometry());
  EXPECT_EQ(half.surfaceSheen(), b.surfaceSheen());

  // The surface colour moves through the blend, between the two ends.
  const auto surfaceRed = [](const ThemeData& t) {
    return t.colorScheme().resolve(t.colorScheme().surface()).red();
  };
  EXPECT_LT(surfaceRed(half), surfaceRed(a));
  EXPECT_GT(surfaceRed(half), surfaceRed(b));
  const auto surfaceValue = [](const ThemeData& t) {
    return t.colorScheme().resolve(t.colorScheme().surface()).value();
  };
  EXPECT_EQ(surfaceValue(ThemeData::lerp(a, b, 0.999999)) >> 24, surfaceValue(b) >> 24);
}

TEST(ThemeData, EqualityAndHashCoverTheSameFields) {
  const ThemeData base = light();
  EXPECT_EQ(base, light());
  EXPECT_EQ(std::hash<ThemeData>{}(base), std::hash<ThemeData>{}(light()));

  const std::vector<std::pair<const char*, ThemeData::Changes>> differing{
      {"scaling", {.scaling = 1.2}},
      {"radius", {.radiusScaling = 2.0}},
      {"icons", {.iconTheme = IconThemeProperties{}.scale(2)}},
      {"opacity", {.surfaceOpacity = 0.5}},
      {"own edge", {.surfaceDrawsOwnEdge = true}},
      {"body shade", {.surfaceBodyShade = CoreSurfaceBodyShade{0.2}}},
      {"nested", {.nestedSurfaces = ThemeData::NestedSurfaces{{CoreSurfaceRole::content, {CoreSurfaceToken{}}}}}},
      {"geometry", {.geometry = CoreSurfaceGeometryConstraint{.maxRadius = 4.0}}},
  };
  for (const auto& [name, changes] : differing) {
    const ThemeData other = base.copyWith(changes);
    EXPECT_NE(other, base) << name;
    EXPECT_NE(std::hash<ThemeData>{}(other), std::hash<ThemeData>{}(base)) << name;
  }

  // The transparency request and the quality tier take no part in equality, so they take
  // no part in the hash either: equal themes must hash equal.
  const ThemeData opaque = base.copyWith({.reduceTransparency = true, .surfaceQuality = CoreQualityTier::solid});
  EXPECT_EQ(opaque, base);
  EXPECT_EQ(std::hash<ThemeData>{}(opaque), std::hash<ThemeData>{}(base));
}

TEST(ThemeData, TextForm) {
  const ThemeData theme = light().copyWith({.surfaceOpacity = 0.5});
  EXPECT_THAT(theme.toString(), testing::StartsWith("ThemeData(colorScheme: CoreColorScheme("));
  EXPECT_THAT(theme.toString(),
              testing::EndsWith(", radiusScaling: 1.0, scaling: 1.0, iconTheme: " + IconThemeProperties{}.toString() +
                                ", surfaceOpacity: 0.5, surfaceBlur: null)"));
}

TEST(IconThemeProperties, ScaleLerpAndTextForm) {
  IconThemeProperties ladder;
  ladder.small = {};  // an entry without a size keeps none
  const IconThemeProperties scaled = ladder.scale(1.2696);
  EXPECT_DOUBLE_EQ(*scaled.medium.size, 20 * 1.2696);
  EXPECT_EQ(scaled.small.size, std::nullopt);

  const IconThemeProperties mid = IconThemeProperties::lerp(IconThemeProperties{}, IconThemeProperties{}.scale(2), 0.5);
  EXPECT_DOUBLE_EQ(*mid.large.size, 36);

  EXPECT_THAT(IconThemeProperties{}.toString(),
              testing::StartsWith("IconThemeProperties(x4Small: IconThemeData(size: 6.0, color: null, opacity: null), "
                                  "x3Small: "));
  EXPECT_THAT(IconThemeProperties{}.toString(), testing::EndsWith("x4Large: IconThemeData(size: 56.0, color: null, "
                                                                  "opacity: null))"));
}

}  // namespace theme_data_test
}  // namespace tarvik::kit
