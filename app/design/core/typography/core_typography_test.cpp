#include "app/design/core/typography/core_typography.hpp"

#include "app/design/core/layout/core_breakpoint.hpp"

#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace tarvik {
namespace {

using Tok = CoreTextStyleToken;

std::vector<std::vector<std::string>> readRows(const std::string& name) {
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

std::optional<double> numberOrNone(const std::string& cell) {
  if (cell == "-") return std::nullopt;
  return std::stod(cell);
}

TEST(CoreTypography, DefaultRolesMatchTheirTable) {
  const auto rows = readRows("default_typography.txt");
  ASSERT_EQ(rows.size(), Tok::count);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    const Tok token = Tok::all()[i];
    EXPECT_EQ(token.name(), row[0]);
    std::optional<std::string> family;
    if (row[6] != "-") family = row[6] == "Geist_Mono" ? "Geist Mono" : row[6];
    const CoreTextStyle expected{
        .fontSize = numberOrNone(row[1]),
        .lineHeight = numberOrNone(row[2]),
        .lineHeightPx = numberOrNone(row[3]),
        .fontWeight = std::stoi(row[4]),
        .letterSpacing = numberOrNone(row[5]),
        .fontFamily = family,
    };
    EXPECT_EQ(defaultTypography().role(token), expected) << row[0];
  }
}

TEST(CoreTypography, HeadingRolesFollowTheTierTables) {
  const auto rows = readRows("heading_tiers.txt");
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& row : rows) {
    const auto tier = platform::enumFromName<CoreBreakpointTier>(row[0]);
    ASSERT_TRUE(tier) << row[0];
    const CoreTypography sized = defaultTypography().atTier(*tier);
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(kuvoSizeAt(*tier, Tok::all()[i]), std::stod(row[i + 1]));
      EXPECT_EQ(sized.role(Tok::all()[i]).fontSize, std::stod(row[i + 1])) << row[0] << " " << i;
    }
  }
}

TEST(CoreTypography, AtTierResizesHeadingsAndRechoosesRuleTracking) {
  const CoreTypography& base = defaultTypography();
  EXPECT_EQ(base.atTier(CoreBreakpointTier::desktop), base);

  const CoreTypography mobile = base.atTier(CoreBreakpointTier::mobile);
  for (std::size_t i = 6; i < Tok::count; ++i) {
    EXPECT_EQ(mobile.role(Tok::all()[i]), base.role(Tok::all()[i]));
  }
  EXPECT_EQ(mobile.headlineMedium.letterSpacing, -0.02);  // 20 px is still at the split
  EXPECT_EQ(mobile.headlineSmall.fontSize, 16);
  EXPECT_EQ(mobile.headlineSmall.letterSpacing, -0.01);
  EXPECT_EQ(mobile.atTier(CoreBreakpointTier::desktop, CoreBreakpointTier::mobile), base);

  CoreTypography custom = base;
  custom.headlineSmall.letterSpacing = -0.03;  // an override stays
  custom.displayLarge.fontSize = 26;           // re-sized in proportion
  custom.displayMedium.lineHeightPx = 60;
  custom.headlineLarge = {.fontWeight = 700};  // no size: untouched
  const CoreTypography tablet = custom.atTier(CoreBreakpointTier::tablet);
  EXPECT_EQ(tablet.headlineSmall.letterSpacing, -0.03);
  EXPECT_EQ(tablet.displayLarge.fontSize, 26.0 / 52 * 44);
  EXPECT_EQ(tablet.displayMedium.lineHeightPx, 60.0 / 48 * 40);
  EXPECT_EQ(tablet.headlineLarge, custom.headlineLarge);
  EXPECT_EQ(custom.atTier(CoreBreakpointTier::mobile).headlineSmall.letterSpacing, -0.03);

  CoreTypography mono = base;
  mono.headlineSmall.fontFamily = "Geist Mono";  // monospace tracking stays
  EXPECT_EQ(mono.atTier(CoreBreakpointTier::mobile).headlineSmall.letterSpacing, -0.02);
}

TEST(CoreTextStyle, MergeLetsTheLaterLayerWinAndDropsAnotherRolesSizes) {
  const CoreTextStyle label{.token = Tok::labelSmall,
                            .fontSize = 12,
                            .lineHeightPx = 21,
                            .fontWeight = 500,
                            .letterSpacing = -0.01,
                            .fontFamily = "Pretendard",
                            .color = CoreColor(0xFF112233)};
  const CoreTextStyle body = label.merge(CoreTextStyle{.token = Tok::bodyMedium, .fontSize = 14});
  EXPECT_EQ(body.token, Tok::bodyMedium);
  EXPECT_EQ(body.fontSize, 14);
  EXPECT_FALSE(body.lineHeightPx);

  const CoreTextStyle title = label.merge(CoreTextStyle{.token = Tok::titleLarge});
  EXPECT_EQ(title, (CoreTextStyle{.token = Tok::titleLarge,
                                  .fontWeight = 500,
                                  .letterSpacing = -0.01,
                                  .fontFamily = "Pretendard",
                                  .color = CoreColor(0xFF112233)}));

  const CoreTextStyle code{.lineHeightPx = 21};
  EXPECT_EQ(code.merge(CoreTextStyle{.lineHeight = 1.6}), (CoreTextStyle{.lineHeight = 1.6}));
  EXPECT_EQ(code.merge(CoreTextStyle{.fontWeight = 600}).lineHeightPx, 21);
  EXPECT_EQ(code.merge(std::nullopt), code);
  // The same role keeps its sizes.
  EXPECT_EQ(label.merge(CoreTextStyle{.token = Tok::labelSmall}).fontSize, 12);
}

TEST(CoreTextStyle, CopyWithScaleAndTextForm) {
  const CoreTextStyle style{.token = Tok::bodySmall, .lineHeight = 1.5, .fontWeight = 400};
  const CoreTextStyle copy = style.copyWith({.fontWeight = 700, .lineHeightPx = 20});
  EXPECT_EQ(copy.fontWeight, 700);
  EXPECT_EQ(copy.token, Tok::bodySmall);
  EXPECT_EQ(copy.lineHeight, 1.5);

  const CoreTextStyle scaled = defaultTypography().codeMd.scale(1.25);
  EXPECT_EQ(scaled.fontSize, 16.25);
  EXPECT_EQ(scaled.lineHeightPx, 26.25);
  EXPECT_EQ(scaled.letterSpacing, 0.0);
  EXPECT_EQ(defaultTypography().scale(2).bodyMedium.lineHeight, 1.5);

  EXPECT_EQ(defaultTypography().bodyMedium.toString(),
            "CoreTextStyle(fontSize: 14.0, fontWeight: 400, lineHeight: 1.5, lineHeightPx: null, "
            "color: null)");
  EXPECT_EQ(Tok::labelXl2.toString(), "CoreTextStyleToken(label-xl2)");
  EXPECT_NE(std::hash<CoreTextStyle>{}(style), std::hash<CoreTextStyle>{}(copy));
}

TEST(CoreTypography, ResolveReplacesATokenStyleByItsRoleKeepingOnlyTheColour) {
  const CoreColor red(0xFFFF0000);
  const CoreTextStyle resolved =
      defaultTypography().resolve({.token = Tok::codeSm, .fontSize = 99, .color = red});
  EXPECT_EQ(resolved, (CoreTextStyle{.fontSize = 12,
                                     .lineHeightPx = 21,
                                     .fontWeight = 400,
                                     .letterSpacing = 0.0,
                                     .fontFamily = "Geist Mono",
                                     .color = red}));
  const CoreTextStyle plain{.fontSize = 9};
  EXPECT_EQ(defaultTypography().resolve(plain), plain);
}

TEST(CoreTrackingRule, ReadsTheTwoStepRuleOrExplainsWhyNot) {
  EXPECT_EQ(CoreTrackingRule::kuvo(), (CoreTrackingRule{20, -0.02, -0.01}));
  EXPECT_EQ(CoreTrackingRule::kuvo().trackingAt(19.9), -0.01);

  const auto failure = [](std::vector<CoreTextStyle> styles) {
    try {
      CoreTrackingRule::read(styles);
    } catch (const platform::FormatError& e) {
      return e.message();
    }
    return std::string("no error");
  };
  EXPECT_EQ(failure({{.fontSize = 20, .letterSpacing = -0.02},
                     {.fontSize = 16, .letterSpacing = -0.01},
                     {.fontSize = 12, .letterSpacing = 0.0}}),
            "the sans roles track at -0.02, -0.01, 0.0 em — not two steps, so there is no rule "
            "to extend to the sizes no role sits at");
  EXPECT_EQ(
      failure({{.fontSize = 16, .letterSpacing = -0.01}, {.fontSize = 14, .letterSpacing = -0.02}}),
      "a 16.0px sans role tracks looser than a 14.0px one — the two steps are not split by "
      "size");
  EXPECT_EQ(failure({{.fontSize = 16}}), "a sans role states no font size or no tracking");
  // Monospace roles are skipped, whatever they state.
  EXPECT_EQ(failure({{.fontSize = 20, .letterSpacing = -0.02},
                     {.letterSpacing = 0.5, .fontFamily = "Geist Mono"},
                     {.fontSize = 12, .letterSpacing = -0.01}}),
            "no error");
}

TEST(CoreHeadingSizes, RefusesNonHeadingRoles) {
  const CoreHeadingSizes sizes{36, 32, 28, 24, 20, 16};
  EXPECT_EQ(sizes.sizeOf(Tok::headlineSmall), 16);
  try {
    sizes.sizeOf(Tok::bodyMedium);
    FAIL();
  } catch (const platform::ArgumentError& e) {
    EXPECT_EQ(e.name(), "token");
    EXPECT_EQ(e.message(), "not a heading role — a viewport tier sizes display and headline only");
    EXPECT_EQ(e.value(), "CoreTextStyleToken(body-medium)");
  }
}

TEST(CoreBreakpoint, WidthsFallIntoBandsAndTiers) {
  struct Case {
    double width;
    CoreBreakpoint breakpoint;
    CoreBreakpointTier tier;
  };
  using B = CoreBreakpoint;
  using Tier = CoreBreakpointTier;
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case& c : {Case{0, B::xs, Tier::mobile},
                        {639.9, B::xs, Tier::mobile},
                        {640, B::sm, Tier::mobile},
                        {767, B::sm, Tier::mobile},
                        {768, B::md, Tier::tablet},
                        {1023.5, B::md, Tier::tablet},
                        {1024, B::lg, Tier::desktop},
                        {1279, B::lg, Tier::desktop},
                        {1280, B::xl, Tier::desktop},
                        {1535, B::xl, Tier::desktop},
                        {1536, B::xxl, Tier::desktop},
                        {-5, B::xs, Tier::mobile},
                        {std::nan(""), B::xs, Tier::mobile},
                        {inf, B::xxl, Tier::desktop}}) {
    EXPECT_EQ(breakpointForWidth(c.width), c.breakpoint) << c.width;
    EXPECT_EQ(toTier(breakpointForWidth(c.width)), c.tier) << c.width;
  }
}

}  // namespace
}  // namespace tarvik
