#include "app/views/tarvik_theme.hpp"

#include "app/views/tarvik_fonts.hpp"

#include "app/design/core/color/kuvo_semantic_mapping.hpp"

#include "engine/painting/font_families.hpp"
#include "engine/painting/text_layout.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tarvik::views {
namespace theme_test {

// The resolved kit theme carries the product's colours where it sets them and the kit's
// dark colours elsewhere.
TEST(TarvikTheme, ProductColoursOverTheKitsDarkScheme) {
  const ResolvedColorScheme& scheme = TarvikTheme::dark().colorScheme();
  struct Case {
    CoreColorToken token;
    std::uint32_t argb;
  };
  for (const Case& c : {Case{CoreColorToken::surface, 0xFF14171B}, Case{CoreColorToken::onPrimary, 0xFF14171B},
                        Case{CoreColorToken::surfaceDim, 0xFF0D1013}, Case{CoreColorToken::outlineSubtle, 0xFF3C4249},
                        Case{CoreColorToken::onSurfaceVariant, 0xFFB1B5BA},
                        Case{CoreColorToken::inversePrimary, 0xFF1A2950}, Case{CoreColorToken::infoIcon, 0xFF4395F5},
                        Case{CoreColorToken::syntaxFunction, 0xFF7FB8FD}, Case{CoreColorToken::scrim, 0xFF000000}}) {
    EXPECT_EQ(scheme.resolve(CoreColor(c.token)).value(), c.argb) << c.token.name();
  }
  const auto kit = KuvoSemanticMapping::dark().resolved(CoreBrightness::dark);
  EXPECT_EQ(scheme.resolve(CoreColor(CoreColorToken::secondary)).value(),
            kit.resolve(CoreColor(CoreColorToken::secondary)).value());
  EXPECT_EQ(TarvikTheme::darkCore().brightness, CoreBrightness::dark);
}

TEST(TarvikTheme, PretendardTypeScale) {
  const CoreTypography& type = TarvikTheme::darkCore().typography;
  struct Case {
    CoreTextStyleToken token;
    double size, lineHeight;
    int weight;
    double tracking;
  };
  for (const Case& c : {Case{CoreTextStyleToken::displayLarge, 52, 1.4, 700, -0.02},
                        Case{CoreTextStyleToken::headlineSmall, 24, 1.4, 700, -0.02},
                        Case{CoreTextStyleToken::titleLarge, 20, 1.4, 600, -0.02},
                        Case{CoreTextStyleToken::titleSmall, 16, 1.4, 600, -0.01},
                        Case{CoreTextStyleToken::bodyLarge, 15, 1.5, 400, -0.01},
                        Case{CoreTextStyleToken::bodyXs, 12, 1.5, 400, -0.01},
                        Case{CoreTextStyleToken::labelXl2, 16, 1.4, 500, -0.01},
                        Case{CoreTextStyleToken::labelXs, 11, 1.4, 500, -0.01}}) {
    const CoreTextStyle& role = type.role(c.token);
    SCOPED_TRACE(c.token.name());
    EXPECT_EQ(role.fontSize, c.size);
    EXPECT_EQ(role.lineHeight, c.lineHeight);
    EXPECT_FALSE(role.lineHeightPx.has_value());
    EXPECT_EQ(role.fontWeight, c.weight);
    EXPECT_EQ(role.letterSpacing, c.tracking);
  }
  for (const auto token : CoreTextStyleToken::all()) {
    EXPECT_EQ(type.role(token).fontFamily, std::string(kTarvikPretendard)) << token.name();
  }
  EXPECT_EQ(type.codeMd.fontSize, defaultTypography().codeMd.fontSize);
}

double widthIn(const std::string& text, engine::TextStyle style) {
  style.fontSize = 20;
  const auto layout = engine::TextLayout::layout({.text = text, .style = style}, {}, 0,
                                                 std::numeric_limits<double>::infinity());
  return layout->maxIntrinsicWidth();
}

// Each asset name lays text out as the installed family it stands for, and Korean text
// finds glyphs in every family.
TEST(TarvikFonts, AssetNamesStandForTheInstalledFamilies) {
  ensureTarvikFontsRegistered();
  const std::string sample = "iiii MMMM 0O";
  for (const auto& row : tarvikFontFamilies()) {
    SCOPED_TRACE(std::string(row.asset));
    EXPECT_EQ(engine::resolveFontFamily(row.asset), row.family);
    const engine::TextStyle style = tarvikFontStyle(row.asset);
    EXPECT_DOUBLE_EQ(widthIn(sample, style), widthIn(sample, {.fontFamily = std::string(row.family)}));
    const auto layout = engine::TextLayout::layout({.text = "한국어와 English 코드", .style = style}, {}, 0,
                                                   std::numeric_limits<double>::infinity());
    EXPECT_EQ(layout->unknownGlyphCount(), 0);
  }
  EXPECT_NE(widthIn(sample, tarvikFontStyle(kTarvikD2Coding)), widthIn(sample, tarvikFontStyle(kTarvikPretendard)));
  EXPECT_EQ(tarvikFontStyle(kTarvikD2Coding).fontFamilyFallback,
            (std::vector<std::string>{"Geist Mono", "Pretendard"}));
  EXPECT_THROW(tarvikFontStyle("packages/ui/Comic"), platform::ArgumentError);
}

}  // namespace theme_test
}  // namespace tarvik::views
