#include "app/design/components/components/infra/outlined_container.hpp"

#include "app/design/components/components/infra/dashed_container.hpp"
#include "app/design/components/components/infra/inset_shadow.hpp"
#include "app/design/components/components/infra/surface_blur.hpp"
#include "app/design/components/components/infra/surface_fade.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/injected_cast.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/painting/picture.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace tarvik::kit::outlined_container_test {

using namespace std::chrono_literals;
using Style = CoreOutlinedContainerStyle;
using Border = CoreOutlinedContainerBorderStyle;

ThemeData lightTheme(ThemeData::Changes changes = {}) {
  return ThemeData::fromCore(CoreThemePresets::light()).copyWith(changes);
}

/// Resolves `style` under `theme` at a build context.
ResolvedOutlinedContainer resolveUnder(const ThemeData& theme, std::optional<Style> style) {
  engine::WidgetTester t({100, 100});
  std::optional<ResolvedOutlinedContainer> out;
  t.pumpWidget(Theme({.data = theme, .child = engine::Builder({.builder = [&](engine::BuildContext& context) {
                                                                 out = resolveOutlinedContainer(context, style);
                                                                 return engine::WidgetRef(engine::SizedBox({}));
                                                               }})}));
  return *out;
}

TEST(OutlinedContainer, BorderWidthAndStyleResolution) {
  const CoreSurfaceGeometryConstraint dense = CoreSurfaceGeometryConstraint{}.atDevicePixelRatio(2);
  const CoreSurfaceGeometryConstraint coarse = CoreSurfaceGeometryConstraint{}.atDevicePixelRatio(1);
  struct Case {
    const char* name;
    ThemeData theme;
    Style style;
    double width;
    Border border;
  };
  const Case cases[] = {
      {"transparent colour, dashed asked", lightTheme(),
       {.borderColor = CoreColor(0x00FF0000), .borderWidth = 2, .borderStyle = Border::dashed}, 0, Border::none},
      {"style none", lightTheme(), {.borderWidth = 2, .borderStyle = Border::none}, 0, Border::none},
      {"width 0 stays 0", lightTheme(), {.borderWidth = 0, .borderStyle = Border::dotted}, 0, Border::none},
      {"default", lightTheme(), {}, 1, Border::solid},
      {"hairline, dense", lightTheme({.geometry = dense}), {.borderWidth = 0.5}, 0.5, Border::solid},
      {"hairline, coarse", lightTheme({.geometry = coarse}), {.borderWidth = 0.5}, 1, Border::solid},
      {"active boundary, dense", lightTheme({.geometry = dense}), {.borderWidth = 1.5}, 1.5, Border::solid},
      {"active boundary, coarse", lightTheme({.geometry = coarse}), {.borderWidth = 1.5}, 1, Border::solid},
      {"other widths only scale", lightTheme({.scaling = 1.25}), {.borderWidth = 2, .borderStyle = Border::dashed},
       2.5, Border::dashed},
      {"hairline then scaled", lightTheme({.geometry = coarse, .scaling = 2}), {.borderWidth = 0.5}, 2, Border::solid},
  };
  for (const auto& c : cases) {
    const auto r = resolveUnder(c.theme, c.style);
    EXPECT_EQ(r.borderWidth, c.width) << c.name;
    EXPECT_EQ(r.borderStyle, c.border) << c.name;
  }
}

TEST(OutlinedContainer, ScalingAppliesToGeometryButNotToTheFixedSize) {
  const auto r = resolveUnder(lightTheme({.scaling = 2}), Style{.borderRadius = CoreBorderRadius::circular(6),
                                                                .dashLength = 4,
                                                                .dashGap = 1,
                                                                .padding = CoreEdgeInsets::all(5),
                                                                .width = 120,
                                                                .height = 40});
  EXPECT_EQ(r.width, 120);
  EXPECT_EQ(r.height, 40);
  EXPECT_EQ(r.borderRadius, engine::BorderRadius::circular(12));
  EXPECT_EQ(r.padding, engine::EdgeInsets::all(10));
  EXPECT_EQ(r.dashLength, 8);
  EXPECT_EQ(r.dashGap, 2);
  EXPECT_EQ(r.borderWidth, 2);
  const auto plain = resolveUnder(lightTheme(), std::nullopt);
  EXPECT_EQ(plain.borderRadius, engine::BorderRadius::circular(16));
  EXPECT_EQ(plain.dashLength, 3);
  EXPECT_EQ(plain.dashGap, 2);
  EXPECT_EQ(plain.clipBehavior, engine::Clip::antiAlias);
  EXPECT_EQ(plain.duration, platform::Duration::zero());
}

TEST(OutlinedContainer, ShadowSourcesCastAndRim) {
  const CoreShadowLayer rimLayer{.blurRadius = 1, .inset = true, .offsetY = 1, .opacity = 0.5};
  const CoreShadowLayer castLayer{.blurRadius = 6, .offsetY = 3, .opacity = 0.2};
  CoreSurfaceGeometryConstraint g;
  g.rim = {rimLayer};
  g.cast = {castLayer};
  const ThemeData light = lightTheme({.geometry = g});
  const ThemeData dark = lightTheme({.geometry = g.atBrightness(CoreBrightness::dark)});
  const engine::Color shadow = CoreColorToToolkit::toValue(light.colorScheme().resolve(CoreColor(CoreColorToken::shadow)));
  const engine::Color highlight =
      CoreColorToToolkit::toValue(light.colorScheme().resolve(CoreColor(CoreColorToken::surfaceHighlight)));

  // An explicit empty list: nothing at all, neither the cast nor a rim.
  const auto empty = resolveUnder(light, Style{.elevation = CoreOutlinedContainerElevation::strong, .shadows = {{}}});
  EXPECT_TRUE(empty.shadows.empty());
  EXPECT_TRUE(empty.insetShadows.empty());

  // Flat: the geometry's own cast, strengthened in dark, and no rim.
  const auto flat = resolveUnder(light, std::nullopt);
  EXPECT_EQ(flat.shadows, (std::vector{CoreShadowLayerToToolkit::toValue(castLayer, shadow)}));
  EXPECT_TRUE(flat.insetShadows.empty());
  const auto flatDark = resolveUnder(dark, std::nullopt);
  ASSERT_EQ(flatDark.shadows.size(), 1u);
  EXPECT_GT(flatDark.shadows[0].color.alpha(), flat.shadows[0].color.alpha());

  // Elevated: the elevation's layers, the rim last among the inner shadows.
  const auto raised = resolveUnder(
      light, Style{.elevation = CoreOutlinedContainerElevation::medium,
                   .shadows = std::nullopt});
  EXPECT_EQ(raised.shadows, (std::vector{CoreShadowLayerToToolkit::toValue(
                                {.blurRadius = 24, .offsetY = 8, .opacity = 0.1}, shadow)}));
  const auto withInset = resolveUnder(
      light, Style{.shadows = std::vector<CoreShadowLayer>{{.blurRadius = 2, .inset = true, .opacity = 0.3},
                                                           {.blurRadius = 8, .offsetY = 2, .opacity = 0.1}}});
  ASSERT_EQ(withInset.insetShadows.size(), 2u);
  EXPECT_EQ(withInset.insetShadows.back(), CoreShadowLayerToToolkit::toValue(rimLayer, highlight));
  EXPECT_EQ(withInset.shadows.size(), 1u);
  EXPECT_EQ(raised.insetShadows.back(), CoreShadowLayerToToolkit::toValue(rimLayer, highlight));

  // Shadows adapted as in a light theme skip the dark strengthening.
  const auto darkRaised = resolveUnder(dark, Style{.elevation = CoreOutlinedContainerElevation::medium});
  const auto darkAsLight =
      resolveUnder(dark, Style{.elevation = CoreOutlinedContainerElevation::medium, .shadowsAsLight = true});
  EXPECT_EQ(darkAsLight.shadows, raised.shadows);
  EXPECT_GT(darkRaised.shadows[0].color.alpha(), raised.shadows[0].color.alpha());
}

/// Builds one container and reports what it put in the tree.
struct Built {
  bool cast = false;
  std::vector<engine::BoxShadow> castShadows;
  bool decorationShadow = false;
  bool dashedPainter = false;
};

Built build(const ThemeData& theme, Style style) {
  engine::WidgetTester t({200, 200});
  t.pumpWidget(Theme({.data = theme,
                      .child = engine::Center({.child = OutlinedContainer(
                                                   {.style = style.merge(Style{.width = 80, .height = 40})})})}));
  Built b;
  b.cast = t.exists(engine::find::byType<InjectedCast>());
  if (b.cast) b.castShadows = t.widget<InjectedCast>(engine::find::byType<InjectedCast>()).props.shadows;
  for (auto* e : t.findAll(engine::find::byType<engine::Container>())) {
    const auto& c = dynamic_cast<const engine::Container&>(e->widget());
    b.decorationShadow |= c.props.decoration && !c.props.decoration->boxShadow.empty();
  }
  for (auto* e : t.findAll(engine::find::byType<engine::CustomPaint>())) {
    const auto& c = dynamic_cast<const engine::CustomPaint&>(e->widget());
    b.dashedPainter |= dynamic_cast<const DashedRectPainter*>(c.props.foregroundPainter.get()) != nullptr;
  }
  return b;
}

TEST(OutlinedContainer, TranslucentBodiesCastTheirShadowsOutside) {
  const ThemeData theme = lightTheme();
  const auto strong = CoreOutlinedContainerElevation::strong;
  const CoreGradient opaque{.colors = {CoreColor(0xFF336699), CoreColor(0xFF993366)}};
  const CoreGradient seeThrough{.colors = {CoreColor(0xFF336699), CoreColor(0x80993366)}};
  struct Case {
    const char* name;
    Style style;
    bool cast;
  };
  const Case cases[] = {
      {"translucent fill", {.backgroundColor = CoreColor(0x80FFFFFF), .elevation = strong}, true},
      {"opaque fill", {.backgroundColor = CoreColor(0xFFFFFFFF), .elevation = strong}, false},
      {"opaque gradient over a translucent fill",
       {.backgroundColor = CoreColor(0x80FFFFFF), .gradient = opaque, .elevation = strong}, false},
      {"translucent gradient", {.gradient = seeThrough, .elevation = strong}, true},
      {"translucent without shadows", {.backgroundColor = CoreColor(0x80FFFFFF), .shadows = {{}}}, false},
      {"surface opacity", {.elevation = strong, .surfaceOpacity = 0.5}, true},
  };
  for (const auto& c : cases) {
    const Built b = build(theme, c.style);
    EXPECT_EQ(b.cast, c.cast) << c.name;
    if (!c.style.shadows) {
      EXPECT_EQ(b.decorationShadow, !c.cast) << c.name;
    }
    if (c.cast) {
      EXPECT_EQ(b.castShadows.size(), 1u) << c.name;
    }
  }
}

TEST(OutlinedContainer, OnlyDashedAndDottedBordersInstallThePainter) {
  const ThemeData theme = lightTheme();
  EXPECT_TRUE(build(theme, {.borderStyle = Border::dashed}).dashedPainter);
  EXPECT_TRUE(build(theme, {.borderStyle = Border::dotted}).dashedPainter);
  EXPECT_FALSE(build(theme, {.borderWidth = 0, .borderStyle = Border::dashed}).dashedPainter);
  EXPECT_FALSE(build(theme, {}).dashedPainter);
}

std::vector<engine::Offset> dotCentres(const DashedRectPainter& painter, engine::Size size) {
  engine::Canvas canvas;
  painter.paint(canvas, size);
  const engine::Picture picture = canvas.endRecording();
  std::vector<engine::Offset> centres;
  for (const auto& op : picture.data()->ops) {
    if (const auto* oval = std::get_if<engine::op::DrawOval>(&op)) centres.push_back(oval->rect.center());
  }
  return centres;
}

TEST(DashedRectPainter, DotsFallEveryTwoStrokeWidthsFromTheTopLeftCorner) {
  const DashedRectPainter painter({.color = engine::Color::black(),
                                   .strokeWidth = 2,
                                   .borderRadius = engine::BorderRadius::circular(8),
                                   .dotted = true});
  const auto dots = dotCentres(painter, {100, 60});
  ASSERT_FALSE(dots.empty());
  // Deflated by 1 with corners of 7: the outline starts at (1 + 7, 1).
  EXPECT_NEAR(dots[0].dx, 8, 1e-6);
  EXPECT_NEAR(dots[0].dy, 1, 1e-6);
  EXPECT_NEAR(dots[1].dx, 12, 1e-6);
  EXPECT_NEAR(dots[1].dy, 1, 1e-6);
  const double perimeter = 2 * (98 - 14) + 2 * (58 - 14) + 2 * M_PI * 7;
  EXPECT_EQ(dots.size(), std::size_t(std::ceil(perimeter / 4)));

  const DashedRectPainter none({.color = engine::Color::black(), .strokeWidth = 0, .dotted = true});
  EXPECT_TRUE(dotCentres(none, {100, 60}).empty());
}

TEST(DashedRectPainter, AZeroStepDrawsTheOutlineInsteadOfLoopingForever) {
  for (auto [dash, gap] : {std::pair{4.0, 0.0}, {4.0, -5.0}, {0.0, 0.0}}) {
    const DashedRectPainter painter(
        {.color = engine::Color::black(), .strokeWidth = 1, .dashLength = dash, .dashGap = gap});
    engine::Canvas canvas;
    painter.paint(canvas, {40, 20});
    EXPECT_EQ(canvas.endRecording().opCount() > 0, dash > 0) << dash << " " << gap;
  }
}

TEST(DashedContainer, TweensItsLookAndStrokesWithTheThemeScaling) {
  engine::ReducedMotion::Scope desktop(false);
  engine::WidgetTester t({100, 100});
  const auto show = [&](engine::Color color) {
    t.pumpWidget(Theme({.data = lightTheme({.scaling = 1.5}),
                        .child = engine::Center({.child = DashedContainer(
                                                     {.color = color,
                                                      .borderRadius = engine::BorderRadius::circular(6),
                                                      .child = engine::SizedBox({.width = 40, .height = 20})})})}));
  };
  const auto painted = [&] {
    const auto& paint = t.widget<engine::CustomPaint>(engine::find::byType<engine::CustomPaint>());
    return dynamic_cast<const DashedPainter&>(*paint.props.painter).properties();
  };
  show(engine::Color(0xFF000000));
  EXPECT_EQ(painted().strokeWidth, 1.5);
  EXPECT_EQ(painted().dashLength, 3);
  show(engine::Color(0xFFFFFFFF));
  t.pump(75ms);
  EXPECT_NEAR(painted().color.red(), 128, 2);
  t.pump(75ms);
  EXPECT_EQ(painted().color, engine::Color(0xFFFFFFFF));
}

TEST(DashedPainter, TheLastDashIsCutAtTheContoursEnd) {
  // A 10 × 10 square is 40 long: dashes of 7 with gaps of 5 start at 0, 12, 24 and 36,
  // the last cut to 4. A contour shorter than one dash is drawn whole.
  for (auto [size, dash, want] : {std::tuple{10.0, 7.0, 7 + 7 + 7 + 4}, {2.0, 20.0, 8}}) {
    const DashedPainter painter({.dashLength = dash, .gap = 5, .strokeWidth = 1, .color = engine::Color::black()});
    engine::Canvas canvas;
    painter.paint(canvas, {size, size});
    const engine::Picture picture = canvas.endRecording();
    double length = 0;
    for (const auto& op : picture.data()->ops) {
      if (const auto* path = std::get_if<engine::op::DrawPath>(&op)) {
        for (const auto& contour : engine::PathMetrics(path->path)) length += contour.length();
      }
    }
    EXPECT_NEAR(length, want, 1e-6) << size;
  }
}

/// Counts how often it was created, to tell a kept state from a new one.
class Probe final : public engine::StatefulWidget {
 public:
  explicit Probe(int* created) : StatefulWidget(), created_(created) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  int* created_;
};
class ProbeState final : public engine::State<Probe> {
 public:
  void initState() override { ++*widget().created_; }
  engine::WidgetRef build(engine::BuildContext&) override { return engine::SizedBox({.width = 10, .height = 10}); }
};
std::unique_ptr<engine::StateBase> Probe::createState() const { return std::make_unique<ProbeState>(); }

TEST(OutlinedContainer, SwitchingToAnAnimatedLookKeepsTheChildsState) {
  engine::ReducedMotion::Scope desktop(false);
  int created = 0;
  engine::WidgetTester t({200, 200});
  const auto show = [&](std::chrono::microseconds duration, CoreColor fill) {
    t.pumpWidget(Theme({.data = lightTheme(),
                        .child = engine::Center({.child = OutlinedContainer(
                                                     {.style = Style{.backgroundColor = fill,
                                                                     .padding = CoreEdgeInsets::all(8),
                                                                     .duration = duration},
                                                      .child = Probe(&created)})})}));
  };
  show(0us, CoreColor(0xFFFFFFFF));
  show(150ms, CoreColor(0xFF000000));
  EXPECT_EQ(created, 1);
  // The boxes were replaced, not tweened: the new fill shows at once.
  const auto fillNow = [&] {
    for (auto* e : t.findAll(engine::find::byType<engine::Container>())) {
      const auto& c = dynamic_cast<const engine::Container&>(e->widget());
      if (c.props.decoration && c.props.decoration->color) return *c.props.decoration->color;
    }
    return engine::Color::transparent();
  };
  EXPECT_EQ(fillNow(), engine::Color(0xFF000000));
  show(150ms, CoreColor(0xFFFFFFFF));
  t.pump(75ms);
  EXPECT_NE(fillNow(), engine::Color(0xFFFFFFFF)) << "an animated look tweens";
  t.pumpAndSettle();
  EXPECT_EQ(fillNow(), engine::Color(0xFFFFFFFF));
  EXPECT_EQ(created, 1);
}

TEST(OutlinedContainer, GlassMaterialTakesTheNestingDepthAndAPanelsFade) {
  const CoreSurfaceEdgeSheen sheen{.width = 1,
                                   .lightColor = CoreColor(CoreColorToken::outline, 0.16),
                                   .darkColor = CoreColor(CoreColorToken::outline, 0.25),
                                   .fade = 0.18,
                                   .bevel = {.thickness = 2, .lightAngle = -45, .lightIntensity = 0.8, .glowSpread = 12,
                                             .rimWidth = 2, .rimIntensity = 1}};
  const CoreSurfaceToken nested{.type = SurfaceType::glass, .opacity = {0.9, 0.9}, .blurRadius = 4};
  const ThemeData glass = lightTheme({.surfaceOpacity = 0.6,
                                      .surfaceBlur = 12.0,
                                      .surfaceSheen = sheen,
                                      .surfaceDrawsOwnEdge = true,
                                      .nestedSurfaces = ThemeData::NestedSurfaces{{CoreSurfaceRole::content, {nested}}}});
  // Top level: the content material, with its edge drawn by the sheen instead of a stroke.
  const auto top = resolveUnder(glass, std::nullopt);
  EXPECT_EQ(top.blur, 12);
  EXPECT_EQ(top.color.alpha(), 153);
  EXPECT_EQ(top.borderColor, engine::Color::transparent());
  ASSERT_TRUE(top.sheen);
  EXPECT_EQ(top.sheen->rimWidth, 2);
  EXPECT_EQ(top.sheen->fade, 0.18);
  EXPECT_EQ(top.sheen->bevelLayers.size(), 3u);

  engine::WidgetTester t({200, 200});
  std::optional<ResolvedOutlinedContainer> inner;
  auto animation = std::make_shared<engine::AlwaysStoppedAnimation<double>>(0.3);
  t.pumpWidget(Theme(
      {.data = glass,
       .child = SurfaceFadeHost(
           {.animation = animation,
            .child = engine::Center({.child = OutlinedContainer(
                                         {.style = Style{.elevation = CoreOutlinedContainerElevation::medium,
                                                         .width = 120,
                                                         .height = 80},
                                          .child = engine::Builder({.builder = [&](engine::BuildContext& context) {
                                            inner = resolveOutlinedContainer(context, std::nullopt);
                                            return engine::WidgetRef(engine::SizedBox({}));
                                          }})})})})}));
  t.pump();
  EXPECT_EQ(inner->blur, 4) << "a surface inside another takes the nested material";
  const auto& blur = t.widget<SurfaceBlur>(engine::find::byType<SurfaceBlur>());
  EXPECT_EQ(blur.props.fadeOpacity, 0.3) << "the container claimed the panel's fade";
  EXPECT_EQ(t.widget<InjectedCast>(engine::find::byType<InjectedCast>()).props.shadows[0].color.alpha(),
            resolveUnder(glass, Style{.elevation = CoreOutlinedContainerElevation::medium}).shadows[0].color.scaleAlpha(0.3).alpha())
      << "its cast shadows fade with it";
}

}  // namespace tarvik::kit::outlined_container_test
