#include "app/run/preview/preview_theme_logic.hpp"

#include "app/design/core/color/core_primitive_scheme_source.hpp"
#include "app/design/core/color/kuvo_semantic_mapping.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik {
namespace {

CoreThemeData appTheme() {
  // An app's own light theme with violet accents.
  const CoreThemeData& light = CoreThemePresets::light();
  return light.copyWith({.colorScheme = light.colorScheme.copyWith({.primary = CoreColor(0xFF7C3AED),
                                                                     .onPrimary = CoreColor(0xFFFFFFFF),
                                                                     .secondary = CoreColor(0xFF0EA5E9),
                                                                     .tertiary = CoreColor(0xFFF59E0B)})});
}

TEST(PreviewThemeLogic, BrightnessSwitchKeepsTheAccentsOnThePresetSurfaces) {
  const CoreThemeData app = appTheme();
  EXPECT_EQ(previewThemeWithBrightness(app, CoreBrightness::light), app);

  const CoreThemeData dark = previewThemeWithBrightness(app, CoreBrightness::dark);
  EXPECT_EQ(dark.brightness, CoreBrightness::dark);
  EXPECT_EQ(dark.colorScheme.primary(), app.colorScheme.primary());
  EXPECT_EQ(dark.colorScheme.secondary(), app.colorScheme.secondary());
  EXPECT_EQ(dark.colorScheme.tertiary(), app.colorScheme.tertiary());
  EXPECT_EQ(dark.colorScheme.surface(), CoreThemePresets::dark().colorScheme.surface());
  EXPECT_EQ(dark.colorScheme.onSurface(), CoreThemePresets::dark().colorScheme.onSurface());
}

TEST(PreviewThemeLogic, ContrastWithoutPaletteRaisesTheBaseAccentsOnPresetSurfaces) {
  const CoreThemeData app = appTheme();
  const CoreThemeData produced =
      producePreviewTheme(app, app, CoreBrightness::dark, /*contrast=*/true, /*palette=*/nullptr);
  const CoreColorScheme expected =
      KuvoSemanticMapping::raiseContrast(previewThemeWithBrightness(app, CoreBrightness::dark).colorScheme,
                                         CoreBrightness::dark)
          .resolved(CoreBrightness::dark);
  EXPECT_EQ(produced.brightness, CoreBrightness::dark);
  EXPECT_EQ(produced.colorScheme, expected);
  EXPECT_NE(produced.colorScheme.surface(), app.colorScheme.surface());
  // Everything but the scheme and brightness comes from the current theme.
  EXPECT_EQ(produced.textScaling, app.textScaling);
}

TEST(PreviewThemeLogic, PaletteGivesItsSchemeForBrightnessAndContrast) {
  const CorePrimitiveSchemeSource& violet = previewPaletteSource(0xFF7C3AED);
  EXPECT_EQ(&previewPaletteSource(0xFF7C3AED), &violet);
  const CoreThemeData app = appTheme();
  EXPECT_EQ(producePreviewTheme(app, app, CoreBrightness::light, false, &violet).colorScheme,
            violet.light().resolved(CoreBrightness::light));
  EXPECT_EQ(producePreviewTheme(app, app, CoreBrightness::dark, true, &violet).colorScheme,
            violet.highContrastDark().resolved(CoreBrightness::dark));
}

TEST(PreviewThemeLogic, PresetSearchIgnoresCase) {
  auto names = [](const std::vector<PreviewThemePreset>& presets) {
    std::vector<std::string> out;
    for (const auto& p : presets) out.push_back(p.name);
    return out;
  };
  const auto all = previewThemePresets(appTheme());
  EXPECT_EQ(names(all), (std::vector<std::string>{"Kuvo Light", "Kuvo Dark", "Ocean", "Forest", "High Contrast Light",
                                                  "High Contrast Dark"}));
  EXPECT_EQ(names(filterPreviewThemePresets(all, "hIGh")),
            (std::vector<std::string>{"High Contrast Light", "High Contrast Dark"}));
  EXPECT_EQ(names(filterPreviewThemePresets(all, "")).size(), 6u);
  EXPECT_EQ(all[2].theme.colorScheme.primary()->value(), 0xFF0369A1u);
  EXPECT_EQ(all[3].theme.colorScheme.primary()->value(), 0xFF15803Du);
  EXPECT_EQ(all[3].theme.colorScheme.onPrimary()->value(), 0xFFFFFFFFu);
}

TEST(PreviewThemeLogic, PickedColourReplacesOneResolvedSlot) {
  const CoreThemeData app = appTheme();
  const CoreThemeData edited = withPreviewThemeColour(app, CoreColorToken::outlineVariant, CoreColor(0xFF112233));
  EXPECT_EQ(edited.colorScheme.outlineVariant()->value(), 0xFF112233u);
  EXPECT_EQ(edited.colorScheme.primary(), app.colorScheme.primary());
  EXPECT_EQ(previewThemeColourRows().size(), 7u);
}

TEST(PreviewThemeLogic, PanelShrinksInSmallWindows) {
  EXPECT_EQ(previewThemePanelSize({1200, 900}), (engine::Size{320, 520}));
  EXPECT_EQ(previewThemePanelSize({360, 500}), (engine::Size{312, 400}));
}

}  // namespace
}  // namespace tarvik
