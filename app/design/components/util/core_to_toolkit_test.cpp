#include "app/design/components/util/core_to_toolkit.hpp"

#include "app/design/components/theme/theme_data.hpp"

#include "app/design/core/color/core_color_token.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace core_to_toolkit_test {

using engine::Color;

constexpr double kByte = 1.0 / 255;

TEST(CoreColorToToolkit, ResolvedColoursMultiplyAlphaByOpacityAndClamp) {
  struct Case {
    CoreColor color;
    std::uint32_t rgb;
    double alpha;
  };
  const CoreColor tagged = CoreColor(CoreColorToken::primary, 0.5).withValue(0xFF112233);
  for (const auto& c : std::vector<Case>{
           {CoreColor(0x80FF0000), 0xFF0000, 128.0 / 255},
           {CoreColor(0xFF000000), 0x000000, 1},
           {CoreColor(0x00ABCDEF), 0xABCDEF, 0},
           {tagged, 0x112233, 0.5},
       }) {
    const Color out = CoreColorToToolkit::toValue(c.color);
    EXPECT_EQ(out.value & 0xFFFFFF, c.rgb) << c.color;
    EXPECT_NEAR(out.opacity(), c.alpha, kByte / 2) << c.color;
  }
  // Opacity multiplies the alpha byte: 0x80 × 0.5 is a quarter; 3 on an opaque colour stays 1.
  const CoreColor half = CoreColor(CoreColorToken::primary, 0.5).withValue(0x80FF0000);
  EXPECT_NEAR(CoreColorToToolkit::toValue(half).opacity(), 0.25, kByte);
  const CoreColor triple = CoreColor(CoreColorToken::primary, 3).withValue(0xFF000000);
  EXPECT_EQ(CoreColorToToolkit::toValue(triple).alpha(), 255);
}

TEST(CoreColorToToolkit, BareTokensComeFromTheLightPresetWithTheirOpacityAsAlpha) {
  const ResolvedColorScheme& light = CoreThemePresets::lightColorScheme();
  const std::uint32_t primary = light.resolve(light.primary()).value();
  const Color out = CoreColorToToolkit::toValue(CoreColor(CoreColorToken::primary, 0.4));
  EXPECT_EQ(out.value & 0xFFFFFF, primary & 0xFFFFFF);
  EXPECT_NEAR(out.opacity(), 0.4, kByte);
  EXPECT_FALSE(NullableCoreColorToToolkit::toValue(std::nullopt).has_value());
}

TEST(CoreColorToToolkit, TokenTheReferenceCannotResolveFailsWithTheFixedText) {
  // Every token of the light preset resolves; a reference whose primary is transparent
  // black leaves the token unresolved.
  const ResolvedColorScheme& light = CoreThemePresets::lightColorScheme();
  const ResolvedColorScheme reference =
      light.copyWith({.primary = CoreColor(0x00000000)}).resolved(CoreBrightness::light);
  try {
    core_to_toolkit_detail::colorToValue(CoreColor(CoreColorToken::primary), reference);
    FAIL() << "no error";
  } catch (const platform::StateError& e) {
    EXPECT_EQ(e.message(),
              "CoreColor.toValue called on unresolved token \"primary\". Pass the colour through a * component or "
              "call scheme.resolve(color) before converting.");
  }
}

TEST(CoreEdgeInsetsToToolkit, FixedSideAndDirectionalInsets) {
  const CoreSurfaceGeometryConstraint identity{};
  const CoreEdgeInsets fixed{1, 2, 3, 4, false};
  const CoreEdgeInsets directional{1, 2, 3, 4, true};
  EXPECT_EQ(CoreEdgeInsetsToToolkit::toValue(fixed, identity), engine::EdgeInsets::fromLTRB(1, 2, 3, 4));
  EXPECT_EQ(CoreEdgeInsetsToToolkit::toGeometry(fixed, identity), engine::EdgeInsets::fromLTRB(1, 2, 3, 4));
  EXPECT_EQ(CoreEdgeInsetsToToolkit::toGeometry(directional, identity), engine::EdgeInsets::directional(1, 2, 3, 4));
  try {
    CoreEdgeInsetsToToolkit::toValue(directional, identity);
    FAIL() << "directional insets accepted";
  } catch (const platform::ArgumentError& e) {
    EXPECT_EQ(e.name(), "insets");
    EXPECT_THAT(e.message(), testing::HasSubstr("toGeometry()"));
  }
}

TEST(CoreBorderRadiusToToolkit, CornersKeepTheirOrderThroughTheConstraint) {
  const auto out = CoreBorderRadiusToToolkit::toValue({2, 4, 6, 8}, CoreSurfaceGeometryConstraint{});
  EXPECT_EQ(out, engine::BorderRadius::only(engine::Radius::circular(2), engine::Radius::circular(4),
                                            engine::Radius::circular(6), engine::Radius::circular(8)));
  // A style that squares corners reaches the engine value.
  const auto square = CoreBorderRadiusToToolkit::toValue({2, 4, 6, 8}, CoreSurfaceGeometryConstraint{.maxRadius = 0});
  EXPECT_TRUE(square.isZero());
}

TEST(CoreShadowLayerToToolkit, BlurTurnsTwiceTheDeviationIntoTheEngineRadius) {
  struct Case {
    double blur;
    double scale;
    double want;
  };
  for (const auto& c : std::vector<Case>{
           {2, 1, (1 - 0.5) / 0.57735},
           {1, 1, 0},
           {0, 1, 0},
           {NAN, 1, 0},
           {4, 2, (4 - 0.5) / 0.57735},
       }) {
    const auto s = CoreShadowLayerToToolkit::toValue({.blurRadius = c.blur}, Color(0xFF000000), c.scale);
    EXPECT_NEAR(s.blurRadius, c.want, 1e-9) << c.blur << " at " << c.scale;
  }
  const auto s = CoreShadowLayerToToolkit::toValue(
      {.blurRadius = 8, .inset = true, .offsetX = 1, .offsetY = 2, .opacity = 0.5, .spreadRadius = 3},
      Color(0xFF102030), 2);
  EXPECT_EQ(s.offset, engine::Offset(2, 4));
  EXPECT_EQ(s.spreadRadius, 6);
  EXPECT_EQ(s.blurStyle, engine::BlurStyle::inner);
  EXPECT_EQ(s.color.value & 0xFFFFFF, 0x102030u);
  EXPECT_NEAR(s.color.opacity(), 0.5, kByte);
}

TEST(CoreOutlinedContainerElevationShadow, SoftGivesTwoLayersInOrder) {
  const auto soft = CoreOutlinedContainerElevationShadow::toValue(CoreOutlinedContainerElevation::soft,
                                                                  Color(0xFF000000), CoreSurfaceGeometryConstraint{});
  ASSERT_EQ(soft.size(), 2u);
  EXPECT_EQ(soft[0].offset, engine::Offset(0, 2));
  EXPECT_EQ(soft[0].spreadRadius, -1);
  EXPECT_EQ(soft[1].offset, engine::Offset(0, 1));
  EXPECT_TRUE(CoreOutlinedContainerElevationShadow::toValue(CoreOutlinedContainerElevation::none, Color(0xFF000000),
                                                            CoreSurfaceGeometryConstraint{})
                  .empty());
}

TEST(CoreTextStyleToToolkit, FamiliesAndFallbacks) {
  const ThemeData theme = ThemeData::fromCore(CoreThemePresets::light());
  using Families = std::vector<std::string>;
  struct Case {
    std::optional<std::string> family;
    std::string want;
    Families fallbacks;
  };
  for (const auto& c : std::vector<Case>{
           {std::nullopt, "Pretendard", {"packages/kuvo_widgets/GeistSans"}},
           {"Pretendard", "Pretendard", {"packages/kuvo_widgets/GeistSans"}},
           {"Geist Mono", "Geist Mono", {"packages/kuvo_widgets/GeistMono", "Pretendard"}},
           {"D2Coding", "D2Coding", {"Pretendard", "packages/kuvo_widgets/GeistSans"}},
       }) {
    const auto out = CoreTextStyleToToolkit::toValue({.fontFamily = c.family}, theme);
    EXPECT_EQ(out.fontFamily, c.want);
    EXPECT_EQ(out.fontFamilyFallback, c.fallbacks) << c.want;
    EXPECT_TRUE(out.inherit);
  }
}

TEST(CoreTextStyleToToolkit, RolesSizesSpacingAndHeights) {
  const ThemeData theme = ThemeData::fromCore(CoreThemePresets::light());
  const CoreTextStyle& body = theme.typography().bodyMedium;

  // The role's own fields stay; the style's size wins.
  const auto sized = CoreTextStyleToToolkit::toValue({.token = CoreTextStyleToken::bodyMedium, .fontSize = 20}, theme);
  EXPECT_EQ(sized.fontSize, 20);
  EXPECT_EQ(sized.fontWeight, fontWeightFromInt(body.fontWeight));

  struct Case {
    CoreTextStyle style;
    std::optional<double> letterSpacing;
    std::optional<double> height;
  };
  for (const auto& c : std::vector<Case>{
           {{.fontSize = 14, .letterSpacing = -0.01}, -0.14, std::nullopt},
           {{.letterSpacing = -0.01}, std::nullopt, std::nullopt},
           {{.fontSize = 14, .lineHeightPx = 21}, std::nullopt, 1.5},
           {{.fontSize = 0, .lineHeightPx = 21}, std::nullopt, std::nullopt},
           {{.lineHeightPx = 21}, std::nullopt, std::nullopt},
           {{.fontSize = 14, .lineHeight = 1.3}, std::nullopt, 1.3},
           {{.fontSize = 14, .lineHeight = 1.3, .lineHeightPx = 28}, std::nullopt, 2.0},
       }) {
    const auto out = CoreTextStyleToToolkit::toValue(c.style, theme);
    ASSERT_EQ(out.letterSpacing.has_value(), c.letterSpacing.has_value()) << c.style;
    if (c.letterSpacing) {
      EXPECT_NEAR(*out.letterSpacing, *c.letterSpacing, 1e-12);
    }
    EXPECT_EQ(out.height, c.height) << c.style;
  }
}

TEST(CoreTextStyleToToolkit, ColourArgumentWinsOverTheStyleColourResolvedAgainstTheScheme) {
  const ThemeData theme = ThemeData::fromCore(CoreThemePresets::dark());
  const ResolvedColorScheme& scheme = theme.colorScheme();
  const CoreTextStyle tokenColoured{.color = CoreColor(CoreColorToken::primary)};
  EXPECT_EQ(CoreTextStyleToToolkit::toValue(tokenColoured, theme).color,
            CoreColorToToolkit::toValue(scheme.resolve(scheme.primary())));
  EXPECT_EQ(CoreTextStyleToToolkit::toValue(tokenColoured, theme, Color(0xFF00FF00)).color, Color(0xFF00FF00));
  EXPECT_FALSE(CoreTextStyleToToolkit::toValue({}, theme).color.has_value());
}

TEST(FontWeights, HundredsKeepTheirNumberOthersBecomeRegular) {
  using engine::FontWeight;
  for (const auto& [in, want] : std::vector<std::pair<int, FontWeight>>{
           {100, FontWeight::w100}, {600, FontWeight::w600}, {900, FontWeight::w900},
           {450, FontWeight::w400}, {0, FontWeight::w400}, {1000, FontWeight::w400}, {-100, FontWeight::w400}}) {
    EXPECT_EQ(fontWeightFromInt(in), want) << in;
    EXPECT_EQ(CoreFontWeightExt::weight(in), want) << in;
  }
  EXPECT_FALSE(fontWeightFromInt(std::nullopt).has_value());
}

TEST(CoreGradientToToolkit, LinearFollowsTextDirectionRadialIsCentred) {
  const ThemeData theme = ThemeData::fromCore(CoreThemePresets::light());
  const CoreGradient linear{.type = CoreGradientType::linear,
                            .colors = {CoreColor(0xFF0000FF), CoreColor(CoreColorToken::primary)},
                            .stops = {0, 1},
                            .begin = {-1, 0},
                            .end = {1, 0}};
  const auto out = std::get<engine::LinearGradient>(CoreGradientToToolkit::toValue(linear, theme.colorScheme(), 0.5));
  EXPECT_TRUE(out.begin.directional);
  EXPECT_EQ(out.begin.resolve(engine::TextDirection::rtl).x, 1);
  ASSERT_EQ(out.colors.size(), 2u);
  EXPECT_NEAR(out.colors[0].opacity(), 0.5, kByte);
  EXPECT_NEAR(out.colors[1].opacity(), 0.5, kByte);

  auto radial = linear;
  radial.type = CoreGradientType::radial;
  const auto r = std::get<engine::RadialGradient>(CoreGradientToToolkit::toValue(radial, theme.colorScheme()));
  EXPECT_EQ(r.center, engine::Alignment::center());
  EXPECT_EQ(r.radius, 0.5);
  EXPECT_EQ(r.stops, (std::vector<double>{0, 1}));
}

TEST(CoreVectorGlyphToToolkit, PathsScaleFromTheViewBox) {
  const CoreVectorGlyph square{.path = "M 0 0 L 10 0 Z", .viewBoxWidth = 10, .viewBoxHeight = 10,
                               .fillRule = CoreVectorFillRule::evenOdd};
  const engine::Path path = CoreVectorGlyphToToolkit::toPath(square, {20, 20});
  using V = engine::Path::Verb;
  EXPECT_EQ(path.verbs(), (std::vector<V>{V::move, V::line, V::close}));
  EXPECT_EQ(path.points().at(1), engine::Offset(20, 0));
  EXPECT_EQ(path.fillType(), engine::PathFillType::evenOdd);

  const CoreVectorGlyph curve{.path = " M 0 0 C 1 2 3 4 5 6 ", .viewBoxWidth = 0, .viewBoxHeight = 10};
  const engine::Path flat = CoreVectorGlyphToToolkit::toPath(curve, {20, 20});
  EXPECT_EQ(flat.points().back(), engine::Offset(0, 12));  // a view-box side of 0 scales by 0
}

TEST(CoreVectorGlyphToToolkit, MalformedPathsFailWithTheirSource) {
  struct Case {
    std::string path;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{
           {"M 0,0 L 10,0 Z", "Invalid double \"0,0\""},
           {"M 0 0 Q 1 1 2 2", "Unsupported path command \"Q\""},
           {"M 0  0", "Invalid double \"\""},
           {"M 0", "Path ends inside a \"M\" command"},
       }) {
    try {
      CoreVectorGlyphToToolkit::toPath({.path = c.path, .viewBoxWidth = 10, .viewBoxHeight = 10}, {10, 10});
      ADD_FAILURE() << c.path << " was accepted";
    } catch (const GlyphPathFormatError& e) {
      EXPECT_EQ(e.message(), c.message);
      EXPECT_EQ(e.source(), c.path);
    }
  }
}

TEST(CoreSemanticRoleToToolkit, RoleTable) {
  using R = engine::SemanticsRole;
  using P = SemanticRolePrecondition;
  struct Case {
    CoreSemanticRole in;
    ToolkitSemanticRole want;
  };
  for (const auto& c : std::vector<Case>{
           {CoreSemanticRole::tabList, {.role = R::tabList}},
           {CoreSemanticRole::tab, {.role = R::tab, .precondition = P::selectionAndTap}},
           {CoreSemanticRole::menuItemCheckbox, {.role = R::menuItemCheckbox, .precondition = P::checkedState}},
           {CoreSemanticRole::menuItemRadio,
            {.role = R::menuItemRadio, .inMutuallyExclusiveGroup = true, .precondition = P::checkedState}},
           {CoreSemanticRole::progressBar, {.role = R::progressBar, .precondition = P::valueRange}},
           {CoreSemanticRole::grid, {.role = R::table}},
           {CoreSemanticRole::gridCell, {.role = R::cell}},
           {CoreSemanticRole::contentInfo, {.role = R::contentInfo, .precondition = P::label}},
           {CoreSemanticRole::button, {.button = true}},
           {CoreSemanticRole::scrollbar, {.slider = true}},
           {CoreSemanticRole::banner, {.header = true}},
           {CoreSemanticRole::group, {.container = true}},
           {CoreSemanticRole::presentation, {.excludeSemantics = true}},
           {CoreSemanticRole::radio, {.inMutuallyExclusiveGroup = true}},
           {CoreSemanticRole::alert, {.liveRegion = true}},
           {CoreSemanticRole::comboBox, {}},
       }) {
    EXPECT_EQ(CoreSemanticRoleToToolkit::toValue(c.in), c.want) << static_cast<int>(c.in);
  }
}

TEST(CoreLiquidMorphOutlineToToolkit, EachNonEmptyContourIsClosed) {
  const CoreLiquidMorphOutline outline{{{{0, 0}, {4, 0}, {4, 4}}, {}, {{10, 10}, {12, 10}}}};
  const engine::Path path = CoreLiquidMorphOutlineToToolkit::toValue(outline);
  using V = engine::Path::Verb;
  EXPECT_EQ(path.verbs(), (std::vector<V>{V::move, V::line, V::line, V::close, V::move, V::line, V::close}));
}

TEST(BackdropColorMatrix, NeutralIsIdentityAndBrightnessScalesColourRows) {
  const std::array<double, 20> identity{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  const auto m = backdropColorMatrix(1, 1);
  for (std::size_t i = 0; i < 20; ++i) EXPECT_NEAR(m[i], identity[i], 1e-12) << i;

  const auto grey = backdropColorMatrix(0.5, 0);
  EXPECT_NEAR(grey[0], 0.213 * 0.5, 1e-12);
  EXPECT_NEAR(grey[1], 0.715 * 0.5, 1e-12);
  EXPECT_NEAR(grey[7], 0.072 * 0.5, 1e-12);
  EXPECT_EQ(grey[18], 1);
}

TEST(CoreClipModeToToolkit, EveryModeClipsHard) {
  EXPECT_EQ(CoreClipModeToToolkit::toValue(CoreClipMode::none), engine::Clip::hardEdge);
  EXPECT_EQ(CoreClipModeToToolkit::toValue(CoreClipMode::hardEdge), engine::Clip::hardEdge);
}

TEST(CoreSurfaceTokenIn, OpacityAndBackdropFollowTheThemeBrightness) {
  const CoreSurfaceToken token{.opacity = {0.9, 0.7}, .backdropBrightness = {1.1, 0.8}};
  const ThemeData light = ThemeData::fromCore(CoreThemePresets::light());
  const ThemeData dark = ThemeData::fromCore(CoreThemePresets::dark());
  EXPECT_EQ(CoreSurfaceTokenOpacityIn::opacityIn(token, light), 0.9);
  EXPECT_EQ(CoreSurfaceTokenOpacityIn::opacityIn(token, dark), 0.7);
  EXPECT_EQ(CoreSurfaceTokenBrightnessIn::backdropBrightnessIn(token, light), 1.1);
  EXPECT_EQ(CoreSurfaceTokenBrightnessIn::backdropBrightnessIn(token, dark), 0.8);
}

}  // namespace core_to_toolkit_test
}  // namespace tarvik::kit
