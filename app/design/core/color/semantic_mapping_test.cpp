#include "app/design/core/color/semantic_mapping.hpp"

#include "app/design/core/color/color_contrast.hpp"
#include "app/design/core/color/core_color_conversion.hpp"
#include "app/design/core/color/core_primitive_scheme_source.hpp"
#include "app/design/core/color/primary_container_gap.hpp"
#include "app/design/core/color/primitive_colors.hpp"

#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tarvik {
namespace {

std::vector<std::vector<std::string>> readMappingRows(const std::string& name) {
  std::ifstream in(std::string(TARVIK_TEST_DATA_DIR) + "/" + name);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream cells(line);
    std::vector<std::string> row;
    for (std::string cell; cells >> cell;) row.push_back(cell);
    rows.push_back(row);
  }
  return rows;
}

HslInput hslOf(std::uint32_t argb) {
  const HSLComponents c = CoreColorConversion::colorToHSL(CoreColor(argb));
  return {c.hue, c.saturation, c.lightness};
}

// A palette as the live preview builds one: its own colour as primary and tertiary.
PrimitiveColors previewPalette(std::uint32_t own) {
  return PrimitiveColors::generate({
      .primary = hslOf(own),
      .secondary = hslOf(0xFF6F757C),
      .tertiary = hslOf(own),
      .success = hslOf(0xFF3DA65C),
      .info = hslOf(0xFF3F94F5),
      .warning = hslOf(0xFFC78500),
      .error = hslOf(0xFFFF594F),
  });
}

// The colour that a stop name such as "primary.tint95", "neutral.tone99" or "black" names.
CoreColor stopColor(const PrimitiveColors& p, const std::string& name) {
  const std::map<std::string, const CoreColor NeutralScale::*> neutral{
      {"white", &NeutralScale::white},   {"tone99", &NeutralScale::tone99},
      {"tone95", &NeutralScale::tone95}, {"tone90", &NeutralScale::tone90},
      {"tone84", &NeutralScale::tone84}, {"tone77", &NeutralScale::tone77},
      {"tone69", &NeutralScale::tone69}, {"tone50", &NeutralScale::tone50},
      {"tone40", &NeutralScale::tone40}, {"tone31", &NeutralScale::tone31},
      {"tone23", &NeutralScale::tone23}, {"tone16", &NeutralScale::tone16},
      {"tone10", &NeutralScale::tone10}, {"black", &NeutralScale::black},
  };
  const std::map<std::string, const ChromaticScale PrimitiveColors::*> families{
      {"primary", &PrimitiveColors::primary},   {"secondary", &PrimitiveColors::secondary},
      {"tertiary", &PrimitiveColors::tertiary}, {"success", &PrimitiveColors::success},
      {"info", &PrimitiveColors::info},         {"warning", &PrimitiveColors::warning},
      {"error", &PrimitiveColors::error},
  };
  const std::map<std::string, const CoreColor ChromaticScale::*> tones{
      {"tint95", &ChromaticScale::tint95},   {"tint85", &ChromaticScale::tint85},
      {"tint55", &ChromaticScale::tint55},   {"base", &ChromaticScale::base},
      {"shade55", &ChromaticScale::shade55}, {"shade85", &ChromaticScale::shade85},
      {"shade95", &ChromaticScale::shade95},
  };
  const auto dot = name.find('.');
  if (dot == std::string::npos) return p.neutral.*neutral.at(name);
  const std::string family = name.substr(0, dot);
  const std::string tone = name.substr(dot + 1);
  if (family == "neutral") return p.neutral.*neutral.at(tone);
  return p.*families.at(family).*tones.at(tone);
}

const CoreColorToken* tokenNamed(const std::string& name) {
  for (const auto& token : CoreColorToken::all()) {
    if (token.name() == name) return &token;
  }
  return nullptr;
}

TEST(CoreSemanticMapping, GeneratedSchemesFillEverySlotFromTheirStops) {
  const auto stops = readMappingRows("generated_scheme_stops.txt");
  ASSERT_EQ(stops.size(), 80u);
  const auto house = readMappingRows("house_schemes.txt");
  for (const std::uint32_t own : {0xFF7C3AEDu, 0xFF0369A1u, 0xFFF5D90Au, 0xFF1A1A1Au}) {
    const auto palette = std::make_shared<const PrimitiveColors>(previewPalette(own));
    const PrimitiveColors& p = *palette;
    const CorePrimitiveSchemeSource source(palette);
    const std::array<CoreColorScheme, 4> schemes{
        source.light(), source.dark(), source.highContrastLight(), source.highContrastDark()};
    for (const auto& scheme : schemes) {
      for (const auto token : CoreColorToken::all()) ASSERT_TRUE(scheme.slot(token)) << token;
    }
    for (const auto& row : stops) {
      const CoreColorToken* token = tokenNamed(row[0]);
      ASSERT_NE(token, nullptr) << row[0];
      for (std::size_t mode = 0; mode < 4; ++mode) {
        const CoreColor actual = *schemes[mode].slot(*token);
        std::string stop = row[mode + 1];
        if (stop == "-") {
          // A blank high-contrast cell keeps the base scheme's colour.
          EXPECT_EQ(actual, *schemes[mode - 2].slot(*token)) << row[0] << " " << mode;
          continue;
        }
        if (stop == "chosen") {
          const bool dark = mode % 2 == 1;
          const ChromaticScale& c = p.primary;
          const std::array candidates = dark ? std::array{c.shade85, c.shade55, c.base}
                                             : std::array{c.tint95, c.tint85, c.tint55};
          const CoreColor chosen = CorePrimaryContainerGap::pick(
              candidates, dark ? CoreBrightness::dark : CoreBrightness::light,
              dark ? c.tint95 : c.shade95, dark ? c.tint85 : c.shade85,
              dark ? p.neutral.tone10 : p.neutral.tone99);
          EXPECT_EQ(actual.value(), chosen.value()) << row[0] << " " << mode;
          continue;
        }
        EXPECT_EQ(actual.value(), stopColor(p, stop).value()) << row[0] << " " << stop;
        EXPECT_EQ(actual.token(), *token);
      }
    }
    // Syntax and category slots are the house palettes'; only the function colour is the
    // palette's own blue.
    for (const auto& row : house) {
      const CoreColorToken* token = tokenNamed(row[0]);
      if (token->index() < CoreColorToken::syntaxKeyword.index()) continue;
      for (std::size_t mode = 0; mode < 4; ++mode) {
        std::string expected = row[mode + 1];
        if (*token == CoreColorToken::syntaxFunction) {
          expected = (mode % 2 ? p.info.tint85 : p.info.shade85).toHex();
        }
        EXPECT_EQ(schemes[mode].slot(*token)->toHex(), expected) << row[0] << " " << mode;
      }
    }
  }
}

TEST(CorePrimaryContainerGap, PicksByGapThenText) {
  const CoreColor white(0xFFFFFFFF);
  const CoreColor black(0xFF000000);
  const CoreColor faint(0xFFF8F8F8);  // ratio on white below 1.2
  const CoreColor light(0xFFD0D0D0);  // keeps the gap, dark text stays readable
  const CoreColor mid(0xFF707070);    // keeps the gap, dark text does not
  const auto pick = [&](std::vector<CoreColor> candidates) {
    return CorePrimaryContainerGap::pick(candidates, CoreBrightness::light, black, black, white);
  };
  // The first candidate wins whenever it keeps the gap, with no text check.
  EXPECT_EQ(pick({mid, light}), mid);
  EXPECT_EQ(pick({faint, light, mid}), light);
  // Only the third keeps the gap but fails the text: back to the first.
  EXPECT_EQ(pick({faint, faint, mid}), faint);
  EXPECT_EQ(pick({faint, faint, faint}), faint);
  // Candidates after the third are never looked at.
  EXPECT_EQ(pick({faint, faint, faint, light}), faint);
  EXPECT_EQ(pick({faint}), faint);
  EXPECT_THROW(pick({}), platform::ArgumentError);
  // Dark needs the larger gap of 1.4.
  const CoreColor surface(0xFF1A1A1A);
  const CoreColor near(0xFF2E2E2E);
  EXPECT_TRUE(CorePrimaryContainerGap::keepsGap(near, surface, CoreBrightness::light));
  EXPECT_FALSE(CorePrimaryContainerGap::keepsGap(near, surface, CoreBrightness::dark));
}

TEST(CoreContrast, Measures) {
  const CoreColor white(0xFFFFFFFF);
  const CoreColor black(0xFF000000);
  EXPECT_EQ(CoreContrast::ratio(white, black), 21.0);
  EXPECT_EQ(CoreContrast::ratio(black, white), 21.0);
  EXPECT_EQ(CoreContrast::ratio(CoreColor(0xFF3F94F5), CoreColor(0xFF3F94F5)), 1.0);
  EXPECT_EQ(CoreContrast::compositeOver(CoreColor(0x80000000), white), CoreColor(0xFF7F7F7F));
  EXPECT_EQ(CoreContrast::ratio(CoreColor(0x80000000), white),
            CoreContrast::ratio(CoreColor(0xFF7F7F7F), white));
  EXPECT_TRUE(CoreContrast::meets(CoreColor(0xFF767676), white, CoreContrastLevel::aaNormalText));
  EXPECT_FALSE(CoreContrast::meets(CoreColor(0xFF777777), white, CoreContrastLevel::aaNormalText));
  EXPECT_TRUE(CoreContrast::meets(CoreColor(0xFF777777), white, CoreContrastLevel::nonText));
  EXPECT_EQ(platform::enumToString(CoreContrastLevel::nonText), "CoreContrastLevel.nonText");

  try {
    CoreContrast::ratio(white, CoreColor(0x80FFFFFF));
    FAIL();
  } catch (const platform::ArgumentError& e) {
    EXPECT_EQ(e.name(), "background");
    EXPECT_EQ(e.value(), "#80FFFFFF");
  }
  try {
    CoreContrast::relativeLuminance(CoreColor(0x80FFFFFF));
    FAIL();
  } catch (const platform::ArgumentError& e) {
    EXPECT_EQ(e.name(), "color");
  }
  EXPECT_THROW(CoreContrast::ratio(CoreColor(CoreColorToken::primary), white),
               platform::StateError);
}

TEST(PrimitiveColors, ScalesFollowTheirLightnessRules) {
  const ChromaticScale scale = ChromaticScale::fromHSL(200, 0.6, 0.55);
  const std::array stops{scale.tint95,  scale.tint85,  scale.tint55, scale.base,
                         scale.shade55, scale.shade85, scale.shade95};
  const std::array expected{0.93, 0.89, 0.77, 0.55, 0.33, 0.21, 0.17};
  for (std::size_t i = 0; i < stops.size(); ++i) {
    EXPECT_EQ(stops[i].alpha(), 255);
    EXPECT_NEAR(CoreColorConversion::colorToHSL(stops[i]).lightness, expected[i], 0.005) << i;
  }
  // Beyond the ends the tints get darker and the shades lighter; nothing is clamped.
  const ChromaticScale pale = ChromaticScale::fromHSL(0, 0, 0.98);
  EXPECT_LT(pale.tint95.red(), pale.base.red());
  const ChromaticScale deep = ChromaticScale::fromHSL(0, 0, 0.1);
  EXPECT_GT(deep.shade95.red(), deep.base.red());

  const NeutralScale neutral = previewPalette(0xFF7C3AED).neutral;
  const std::map<std::string, CoreColor> byName{
      {"white", neutral.white},   {"tone99", neutral.tone99}, {"tone95", neutral.tone95},
      {"tone90", neutral.tone90}, {"tone84", neutral.tone84}, {"tone77", neutral.tone77},
      {"tone69", neutral.tone69}, {"tone50", neutral.tone50}, {"tone40", neutral.tone40},
      {"tone31", neutral.tone31}, {"tone23", neutral.tone23}, {"tone16", neutral.tone16},
      {"tone10", neutral.tone10}, {"black", neutral.black},
  };
  const auto rows = readMappingRows("neutral_scale.txt");
  ASSERT_EQ(rows.size(), 14u);
  for (const auto& row : rows) {
    const CoreColor expectedColor =
        row.size() == 2
            ? CoreColor::fromHex(row[1])
            : CoreColorConversion::fromHSL(std::stod(row[1]), std::stod(row[2]), std::stod(row[3]));
    EXPECT_EQ(byName.at(row[0]), expectedColor) << row[0];
  }
}

TEST(CorePrimitiveSchemeSource, EqualityIsThePalettesIdentity) {
  const auto palette = std::make_shared<const PrimitiveColors>(previewPalette(0xFF7C3AED));
  const auto twin = std::make_shared<const PrimitiveColors>(previewPalette(0xFF7C3AED));
  const CorePrimitiveSchemeSource a(palette);
  const CorePrimitiveSchemeSource b(palette);
  const CorePrimitiveSchemeSource c(twin);
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<CorePrimitiveSchemeSource>{}(a), std::hash<CorePrimitiveSchemeSource>{}(b));
  EXPECT_FALSE(a == c);
  EXPECT_EQ(a.mappings(), CoreSemanticMappingSet::standard());
  EXPECT_EQ(a.light(), c.light());
  EXPECT_THROW(CorePrimitiveSchemeSource(nullptr), platform::ArgumentError);
}

}  // namespace
}  // namespace tarvik
