#include "app/design/components/theme/kit_fonts.hpp"

#include "app/design/components/theme/theme_data.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/painting/font_families.hpp"
#include "engine/painting/text_layout.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tarvik::kit {
namespace kit_fonts_test {

double widthIn(const std::string& text, engine::TextStyle style) {
  style.fontSize = 20;
  const auto layout = engine::TextLayout::layout({.text = text, .style = style}, {}, 0,
                                                 std::numeric_limits<double>::infinity());
  return layout->maxIntrinsicWidth();
}

TEST(KitFonts, AssetNamesStandForTheBundledFamilies) {
  ensureKitFontsRegistered();
  EXPECT_EQ(engine::resolveFontFamily(kGeistMonoAsset), kGeistMonoFamily);
  EXPECT_EQ(engine::resolveFontFamily(kGeistSansAsset), kPretendardFamily);
  EXPECT_EQ(engine::resolveFontFamily("D2Coding"), "D2Coding");

  // The mono asset lays text out exactly as Geist Mono does, and Geist Mono is not what a
  // missing family would fall back to.
  const std::string sample = "iiii MMMM 0O";
  const double mono = widthIn(sample, {.fontFamily = kGeistMonoFamily});
  EXPECT_DOUBLE_EQ(widthIn(sample, {.fontFamily = kGeistMonoAsset}), mono);
  EXPECT_DOUBLE_EQ(widthIn("iiii", {.fontFamily = kGeistMonoFamily}), widthIn("MMMM", {.fontFamily = kGeistMonoFamily}));
  EXPECT_NE(widthIn(sample, {.fontFamily = kPretendardFamily}), mono);
  EXPECT_DOUBLE_EQ(widthIn(sample, {.fontFamily = kGeistSansAsset}), widthIn(sample, {.fontFamily = kPretendardFamily}));
}

TEST(KitFonts, KoreanTextFindsGlyphsInEveryKitFamily) {
  const ThemeData theme = ThemeData::fromCore(CoreThemePresets::light());
  for (const auto& family : {std::optional<std::string>{}, std::optional<std::string>{"Geist Mono"},
                             std::optional<std::string>{"D2Coding"}}) {
    const engine::TextStyle style = CoreTextStyleToToolkit::toValue({.fontFamily = family}, theme);
    const auto layout = engine::TextLayout::layout({.text = "한국어와 English 코드", .style = style}, {}, 0,
                                                   std::numeric_limits<double>::infinity());
    EXPECT_EQ(layout->unknownGlyphCount(), 0) << family.value_or("default");
  }
}

}  // namespace kit_fonts_test
}  // namespace tarvik::kit
