#include "app/design/core/color/category_palette.hpp"
#include "app/design/core/color/kuvo_semantic_mapping.hpp"
#include "app/design/core/color/syntax_palette.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace tarvik {
namespace {

using T = CoreColorToken;

std::string readTestFile(const std::string& name) {
  std::ifstream in(std::string(TARVIK_TEST_DATA_DIR) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// token name -> its colour in light, dark, high-contrast light and high-contrast dark.
std::map<std::string, std::array<std::string, 4>> houseTable() {
  std::map<std::string, std::array<std::string, 4>> rows;
  std::istringstream lines(readTestFile("house_schemes.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream cells(line);
    std::string name;
    std::array<std::string, 4> colors;
    cells >> name >> colors[0] >> colors[1] >> colors[2] >> colors[3];
    rows[name] = colors;
  }
  return rows;
}

TEST(KuvoSemanticMapping, FourHouseSchemesMatchTheirTablesSlotBySlot) {
  const auto table = houseTable();
  ASSERT_EQ(table.size(), CoreColorToken::count);
  const std::array<CoreColorScheme, 4> schemes{
      KuvoSemanticMapping::light(), KuvoSemanticMapping::dark(),
      KuvoSemanticMapping::highContrastLight(), KuvoSemanticMapping::highContrastDark()};
  for (std::size_t mode = 0; mode < schemes.size(); ++mode) {
    for (const auto token : CoreColorToken::all()) {
      const auto& color = schemes[mode].slot(token);
      ASSERT_TRUE(color) << token;
      EXPECT_EQ(color->token(), token);
      EXPECT_EQ(color->toHex(), table.at(std::string(token.name()))[mode])
          << token << " in column " << mode;
    }
  }
}

TEST(KuvoSemanticMapping, RaiseContrastAppliesOnlyTheTablesDifference) {
  const CoreColorScheme light = KuvoSemanticMapping::light();
  const auto custom = light.copyWith({
      .surface = CoreColor(0xFF334455),
      .syntaxKeyword = CoreColor(0xFF010101),
  });
  const auto raised = KuvoSemanticMapping::raiseContrast(custom, CoreBrightness::light);
  EXPECT_EQ(raised.surface()->value(), 0xFF334455u);
  EXPECT_EQ(raised.syntaxKeyword()->value(), 0xFF010101u);
  EXPECT_EQ(raised.onSurface()->value(), 0xFF000000u);
  const auto darkRaised = KuvoSemanticMapping::raiseContrast(
      KuvoSemanticMapping::dark().copyWith({.surface = CoreColor(0xFF334455)}),
      CoreBrightness::dark);
  EXPECT_EQ(darkRaised.surface()->value(), 0xFF334455u);
  EXPECT_EQ(darkRaised.onSurface()->value(), 0xFFFFFFFFu);
}

TEST(CategoryPalette, RolesTakeTheirToneRows) {
  using R = CoreCategorySlot;
  for (const auto hue : platform::enumValues<CoreCategoryColor>()) {
    const auto light = [&](R role, bool hc) {
      return CoreCategoryPalette::valueOf(hue, role, CoreBrightness::light, hc);
    };
    EXPECT_EQ(light(R::outline, false), light(R::container, false));
    EXPECT_EQ(light(R::outline, true), light(R::fill, true));
    EXPECT_EQ(light(R::container, true), light(R::container, false));
    EXPECT_EQ(light(R::onFill, false), CoreColor(0xFFFFFFFF));
    EXPECT_EQ(CoreCategoryPalette::valueOf(hue, R::onFill, CoreBrightness::dark, true),
              CoreColor(0xFF000000));
    EXPECT_EQ(tokensOf(hue)[4], tokenOf(hue, R::outline));
  }
  EXPECT_EQ(tokensOf(CoreCategoryColor::gray)[3].name(), "on-category-gray-container");
  EXPECT_EQ(keyOf(CoreCategoryTone::hcLightOnContainer), "hc-light-on-container");
  EXPECT_EQ(platform::enumToString(CoreCategoryTone::lightFill), "CoreCategoryTone.lightFill");
  EXPECT_FALSE(toneIn(CoreCategorySlot::onFill, CoreBrightness::dark, true));

  const CoreColorScheme once =
      CoreCategoryPalette::applyTo(KuvoSemanticMapping::dark(), CoreBrightness::light, true);
  EXPECT_EQ(CoreCategoryPalette::applyTo(once, CoreBrightness::light, true), once);
}

TEST(SyntaxPalette, FunctionSlotTakesTheGivenColour) {
  const auto scheme = CoreSyntaxPalette::applyTo(KuvoSemanticMapping::light(), CoreBrightness::dark,
                                                 CoreColor(0xFF77B8FF));
  EXPECT_EQ(scheme.syntaxKeyword()->toHex(), "#C792EA");
  EXPECT_EQ(scheme.syntaxType()->toHex(), "#FFCB6B");
  EXPECT_EQ(scheme.syntaxFunction()->toHex(), "#77B8FF");
  EXPECT_EQ(scheme.syntaxString()->toHex(), "#C3E88D");
  EXPECT_EQ(CoreSyntaxPalette::applyTo(scheme, CoreBrightness::dark, CoreColor(0xFF77B8FF)),
            scheme);
  EXPECT_EQ(tokenOf(CoreSyntaxSlot::function), T::syntaxFunction);
  EXPECT_FALSE(hueOf(CoreSyntaxSlot::function));
}

TEST(CoreThemePresets, LightAndDarkThemesSerialiseToTheGoldenJson) {
  EXPECT_EQ(CoreThemePresets::light().toJson().dump(2) + "\n", readTestFile("theme_light.json"));
  EXPECT_EQ(CoreThemePresets::dark().toJson().dump(2) + "\n", readTestFile("theme_dark.json"));
}

TEST(CoreThemePresets, PresetsAreBuiltOnceAndDifferOnlyInSchemeAndBrightness) {
  EXPECT_EQ(&CoreThemePresets::dark(), &CoreThemePresets::dark());
  EXPECT_EQ(&CoreThemePresets::lightColorScheme(), &CoreThemePresets::lightColorScheme());
  const CoreThemeData& hc = CoreThemePresets::highContrastDark();
  EXPECT_EQ(hc.brightness, CoreBrightness::dark);
  EXPECT_EQ(hc.colorScheme, CoreThemePresets::highContrastDarkColorScheme());
  EXPECT_EQ(hc.colorScheme, KuvoSemanticMapping::highContrastDark());
  EXPECT_EQ(hc.typography, defaultTypography());
  EXPECT_TRUE(hc.geometry.isIdentity());
  EXPECT_EQ(CoreThemePresets::highContrastLight().toJson()["colors"].size(), 115u);
  CoreThemeData withSurface = CoreThemePresets::light();
  withSurface.defaultSurface = SurfaceType::glass;
  EXPECT_EQ(withSurface.toJson()["defaultSurface"], "glass");
  EXPECT_TRUE(CoreThemePresets::light().toJson()["defaultSurface"].is_null());

  const CoreThemeData scaled = CoreThemePresets::light().copyWith({.textScaling = 1.2});
  EXPECT_NE(scaled, CoreThemePresets::light());
  EXPECT_EQ(scaled.copyWith({.brightness = CoreBrightness::light}).textScaling, 1.2);
  EXPECT_EQ(scaled.copyWith({.textScaling = 1.0}), CoreThemePresets::light());
  EXPECT_EQ(std::hash<CoreThemeData>{}(scaled.copyWith({.textScaling = 1.0})),
            std::hash<CoreThemeData>{}(CoreThemePresets::light()));
}

TEST(CoreThemeData, JsonOfAnUnresolvedSchemeFailsOnItsTokenColour) {
  const CoreThemeData theme = CoreThemePresets::light().copyWith(
      {.colorScheme = KuvoSemanticMapping::light().copyWith({.link = CoreColor(T::primary)})});
  EXPECT_THROW(theme.toJson(), platform::StateError);
}

}  // namespace
}  // namespace tarvik
