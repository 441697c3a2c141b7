#include "app/design/components/components/infra/surface_blur.hpp"

#include "app/design/components/components/infra/surface_backdrop.hpp"
#include "app/design/components/components/infra/surface_fade.hpp"
#include "app/design/components/components/infra/surface_sheen_painter.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/rendering/layer.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace tarvik::kit::surface_blur_test {

using engine::WidgetRef;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

ThemeData lightTheme() { return ThemeData::fromCore(CoreThemePresets::light()); }

/// Switches shader image filters on (or off) for one test and forgets any loaded program.
class ShaderSupport {
 public:
  explicit ShaderSupport(bool on) {
    SurfaceRefractionProgram::debugReset();
    SurfaceRefractionProgram::debugIsShaderFilterSupported = [on] { return on; };
  }
  ~ShaderSupport() { SurfaceRefractionProgram::debugReset(); }
};

WidgetRef themed(WidgetRef child, ThemeData theme = lightTheme()) {
  return Theme({.data = std::move(theme),
                .child = engine::Directionality({.textDirection = engine::TextDirection::ltr, .child = std::move(child)})});
}

WidgetRef glass(SurfaceBlur::Props p, engine::Key key = {}) {
  p.key = key;
  if (!p.child) p.child = engine::SizedBox({.width = 100, .height = 40});
  return engine::Align({.alignment = {-1, -1}, .child = SurfaceBlur(std::move(p))});
}

const CoreSurfaceRefraction kLens{.bezel = 8, .strength = 0.5, .dispersion = 0.1, .lens = 0.3, .fallbackBlurAdd = 4};

TEST(SurfaceDrawnBlur, FollowsTheBlurAndTheRefractionFallback) {
  struct Case {
    std::optional<double> blur;
    bool lens;
    bool shaders;
    std::optional<double> want;
  };
  for (const auto& c : {Case{std::nullopt, true, false, std::nullopt}, Case{0.0, false, false, std::nullopt},
                        Case{-3.0, false, false, std::nullopt}, Case{kNaN, false, false, std::nullopt},
                        Case{12.0, false, false, 12.0}, Case{0.0, true, false, 4.0}, Case{12.0, true, false, 16.0},
                        Case{12.0, true, true, 12.0}, Case{0.0, true, true, std::nullopt},
                        Case{kNaN, true, false, std::nullopt}}) {
    ShaderSupport support(c.shaders);
    const auto lens = c.lens ? std::optional(kLens) : std::nullopt;
    EXPECT_EQ(surfaceDrawnBlur(c.blur, lens), c.want) << c.blur.value_or(-99) << " lens " << c.lens;
    EXPECT_EQ(surfaceDrawsBackdropPass(c.blur, lens), c.want.has_value());
  }
}

TEST(SurfaceBlur, AddsLayersOnlyForWhatItDraws) {
  ShaderSupport support(false);
  engine::WidgetTester t({300, 200});
  t.pumpWidget(themed(glass({})));
  EXPECT_FALSE(t.exists(engine::find::byType<engine::BackdropFilter>()));
  EXPECT_FALSE(t.exists(engine::find::byType<SurfaceFadeBox>()));
  EXPECT_FALSE(t.exists(engine::find::byType<engine::CustomPaint>()));

  for (double blur : {0.0, -2.0, kNaN}) {
    t.pumpWidget(themed(glass({.blur = blur})));
    EXPECT_FALSE(t.exists(engine::find::byType<engine::BackdropFilter>())) << blur;
  }
  t.pumpWidget(themed(glass({.blur = 0.0, .refraction = kLens})));
  ASSERT_TRUE(t.exists(engine::find::byType<engine::BackdropFilter>()));
  EXPECT_EQ(t.widget<engine::BackdropFilter>(engine::find::byType<engine::BackdropFilter>()).props.filter,
            engine::ImageFilter::blur(4, 4))
      << "a lens without shaders falls back to a plain blur of fallbackBlurAdd";
}

TEST(SurfaceBlur, AFadeThatRoundsToZeroAlphaReadsNoBackdrop) {
  ShaderSupport support(false);
  engine::WidgetTester t({300, 200});
  t.pumpWidget(themed(glass({.blur = 10.0, .fadeOpacity = 0.001})));
  EXPECT_FALSE(t.exists(engine::find::byType<engine::BackdropFilter>()));
  EXPECT_TRUE(t.exists(engine::find::byType<SurfaceFadeBox>()));

  t.pumpWidget(themed(glass({.blur = 10.0, .fadeOpacity = 0.5})));
  ASSERT_TRUE(t.exists(engine::find::byType<engine::BackdropFilter>()));
  EXPECT_EQ(t.widget<engine::BackdropFilter>(engine::find::byType<engine::BackdropFilter>()).props.filter,
            engine::ImageFilter::blur(5, 5))
      << "the pass dissolves with the fade";
}

TEST(SurfaceBlur, ReusesItsMaterialUntilBlurSaturationOrBrightnessChange) {
  ShaderSupport support(false);
  engine::WidgetTester t({300, 200});
  const engine::GlobalKey key;
  t.pumpWidget(themed(glass({.blur = 10.0, .saturation = 1.0, .backdropBrightness = 1.0}, key)));
  auto* state = key.currentState<SurfaceBlurState>();
  ASSERT_NE(state, nullptr);
  const auto first = state->material();
  EXPECT_EQ(*first, engine::ImageFilter::blur(10, 10)) << "neutral saturation and brightness give a plain blur";

  t.pumpWidget(themed(glass({.blur = 10.0, .saturation = 1.0, .backdropBrightness = 1.0}, key)));
  EXPECT_EQ(state->material().get(), first.get()) << "the same filter object on an unchanged rebuild";

  t.pumpWidget(themed(glass({.blur = 10.0, .backdropBrightness = 1.0}, key)));
  EXPECT_NE(state->material().get(), first.get()) << "an absent saturation is another key";
  EXPECT_EQ(*state->material(), engine::ImageFilter::blur(10, 10));

  t.pumpWidget(themed(glass({.blur = 10.0, .saturation = 1.2, .backdropBrightness = 1.0}, key)));
  const engine::ImageFilter want = engine::ImageFilter::compose(
      engine::ImageFilter::matrix(backdropColorMatrix(1.0, 1.2)), engine::ImageFilter::blur(10, 10));
  EXPECT_EQ(*state->material(), want) << "saturation 1.2 adds the colour-matrix stage after the blur";
  EXPECT_TRUE(state->material()->colorMatrix.has_value());
  EXPECT_EQ(t.widget<engine::BackdropFilter>(engine::find::byType<engine::BackdropFilter>()).props.filter, want);
}

TEST(SurfaceBlur, NestedSurfacesResolveDeeperAndKeepTheirChildState) {
  ShaderSupport support(false);
  engine::WidgetTester t({300, 200});
  std::vector<int> seen;
  const auto probe = engine::Builder({.builder = [&](engine::BuildContext& c) -> WidgetRef {
    seen.push_back(SurfaceDepth::of(c));
    return engine::SizedBox({.width = 10, .height = 10});
  }});
  t.pumpWidget(themed(engine::Column({.children = {probe, SurfaceBlur({.child = probe}),
                                                   SurfaceBlur({.child = SurfaceBlur({.child = probe})})}})));
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));

  // The child keeps its element when the pass comes and goes.
  const engine::GlobalKey leaf;
  const auto body = [&] { return engine::SizedBox({.key = leaf, .width = 100, .height = 40}); };
  t.pumpWidget(themed(glass({.child = body()})));
  const engine::Element* before = leaf.currentContext();
  t.pumpWidget(themed(glass({.blur = 8.0, .fadeOpacity = 0.5, .child = body()})));
  EXPECT_EQ(leaf.currentContext(), before);
}

TEST(SurfaceRefractionProgram, ConcurrentWarmUpsShareOneLoadAndAFailureIsFinal) {
  ShaderSupport support(true);
  engine::WidgetTester t({100, 100});
  int loads = 0;
  bool fail = true;
  SurfaceRefractionProgram::debugLoad = [&](std::string key) -> awaitable<SurfaceRefractionProgram::Program> {
    ++loads;
    EXPECT_EQ(key, SurfaceRefractionProgram::kAssetKey);
    if (fail) throw std::runtime_error("missing asset");
    co_return std::make_shared<FragmentProgram>(key, 14);
  };
  int answers = 0;
  auto ask = [&]() -> awaitable<void> {
    auto program = co_await SurfaceRefractionProgram::warmUp();
    EXPECT_EQ(program, nullptr);
    ++answers;
  };
  t.binding().spawn(ask());
  t.binding().spawn(ask());
  ASSERT_TRUE(t.runAsync([&] { return answers == 2; }));
  EXPECT_EQ(loads, 1);
  fail = false;
  t.binding().spawn(ask());
  ASSERT_TRUE(t.runAsync([&] { return answers == 3; }));
  EXPECT_EQ(loads, 1) << "a failed load is never retried";
}

TEST(SurfaceRefractionProgram, WithoutShaderFiltersNoSurfaceAsksForTheProgram) {
  ShaderSupport support(false);
  int loads = 0;
  SurfaceRefractionProgram::debugLoad = [&](std::string key) -> awaitable<SurfaceRefractionProgram::Program> {
    ++loads;
    co_return std::make_shared<FragmentProgram>(key, 14);
  };
  engine::WidgetTester t({300, 200});
  t.pumpWidget(themed(glass({.blur = 10.0, .refraction = kLens})));
  t.pumpAndSettle();
  EXPECT_EQ(loads, 0);
  EXPECT_FALSE(t.exists(engine::find::byType<SurfaceBackdrop>()));
}

TEST(SurfaceBlur, ALoadedProgramTurnsOnlyRefractingPassesIntoSurfaceBackdrops) {
  ShaderSupport support(true);
  int loads = 0;
  SurfaceRefractionProgram::debugLoad = [&](std::string key) -> awaitable<SurfaceRefractionProgram::Program> {
    ++loads;
    co_return std::make_shared<FragmentProgram>(key, 14);
  };
  engine::WidgetTester t({300, 200});
  t.pumpWidget(themed(engine::Column({.children = {glass({.blur = 10.0, .refraction = kLens}),
                                                   glass({.blur = 10.0, .refraction = kLens})}})));
  ASSERT_TRUE(t.runAsync([&] { return SurfaceRefractionProgram::loaded() != nullptr; }));
  t.pump();
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(t.findAll(engine::find::byType<SurfaceBackdrop>()).size(), 2u);

  // With the program in hand, a surface without a lens keeps the toolkit's filter.
  t.pumpWidget(themed(glass({.blur = 10.0})));
  EXPECT_FALSE(t.exists(engine::find::byType<SurfaceBackdrop>()));
  EXPECT_TRUE(t.exists(engine::find::byType<engine::BackdropFilter>()));
}

// --- the sheen painter ---

/// Records what the painter draws.
struct SheenRun {
  std::vector<engine::Shader> shaders;
  int strokes = 0;
};

SheenRun paintSheen(const SurfaceSheenPainter::Props& p, engine::Size size = {100, 40}) {
  engine::Canvas canvas;
  SurfaceSheenPainter(p).paint(canvas, size);
  const engine::Picture picture = canvas.endRecording();
  SheenRun run;
  if (!picture) return run;
  const auto note = [&](const engine::Paint& paint) {
    if (paint.shader) run.shaders.push_back(*paint.shader);
    if (paint.style == engine::PaintingStyle::stroke) ++run.strokes;
  };
  for (const auto& op : picture.data()->ops) {
    if (const auto* r = std::get_if<engine::op::DrawRect>(&op)) note(r->paint);
    if (const auto* r = std::get_if<engine::op::DrawRRect>(&op)) note(r->paint);
  }
  return run;
}

const CoreSurfaceEdgeBevel kBevel{.thickness = 2, .lightAngle = -45, .lightIntensity = 0.8, .glowSpread = 12,
                                  .rimWidth = 2, .rimIntensity = 1};

TEST(SurfaceSheenPainter, DrawsBandsAndRimAndFadesTheirAlphas) {
  const SurfaceSheenPainter::Props full{.borderRadius = engine::BorderRadius::circular(12),
                                        .width = 1,
                                        .lightColor = engine::Color(0x29FFFFFF),
                                        .darkColor = engine::Color(0x40000000),
                                        .fade = 0.18,
                                        .rimWidth = 2,
                                        .rimColor = engine::Color(0xFFFFFFFF),
                                        .bevel = kBevel};
  const SheenRun run = paintSheen(full);
  ASSERT_EQ(run.shaders.size(), 5u) << "four bands and the rim";
  ASSERT_EQ(run.shaders[0].stops.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(run.shaders[0].stops[i], (std::array{0.0, 0.18, 0.82, 1.0})[i], 1e-12);
  EXPECT_EQ(run.shaders[0].colors[1], engine::Color(0x29FFFFFF));
  EXPECT_EQ(run.shaders[2].colors[1], engine::Color(0x40000000));
  EXPECT_EQ(run.shaders[4].kind, engine::Shader::Kind::sweep);
  EXPECT_EQ(run.strokes, 1);

  auto half = full;
  half.opacity = 0.5;
  const SheenRun faded = paintSheen(half);
  ASSERT_EQ(faded.shaders.size(), 5u);
  EXPECT_EQ(faded.shaders[0].colors[1].alpha(), std::lround(0x29 * 0.5));
  for (std::size_t i = 0; i < faded.shaders[4].colors.size(); ++i) {
    EXPECT_NEAR(faded.shaders[4].colors[i].alpha(), run.shaders[4].colors[i].alpha() / 2.0, 1.0);
  }

  auto rimOnly = full;
  rimOnly.width = 0;
  EXPECT_EQ(paintSheen(rimOnly).shaders.size(), 1u) << "band width 0 leaves only the rim";
  auto noBevel = full;
  noBevel.bevel.reset();
  EXPECT_EQ(paintSheen(noBevel).strokes, 0);
  EXPECT_TRUE(paintSheen(full, {0, 40}).shaders.empty());
}

}  // namespace tarvik::kit::surface_blur_test
