#include "app/design/components/util/injected_cast.hpp"

#include "app/design/components/theme/theme_data.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

namespace tarvik::kit::injected_cast_test {

using namespace std::chrono_literals;
using engine::Color;
using engine::WidgetRef;

const std::string kData = TARVIK_TEST_DATA_DIR;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kBlack = 0xFF000000;

/// A 40 × 40 body at (40, 40) on white, with nothing of its own painted.
WidgetRef scene(InjectedCast::Props cast) {
  cast.child = engine::SizedBox({.width = 40, .height = 40});
  return engine::ColoredBox({.color = Color(kWhite),
                             .child = engine::Center({.child = engine::SizedBox({.width = 40,
                                                                                  .height = 40,
                                                                                  .child = InjectedCast(std::move(cast))})})});
}

int red(std::uint32_t argb) { return int((argb >> 16) & 0xff); }

TEST(InjectedCast, NothingIsPaintedInsideTheBodyWhateverTheSpreadOrOffset) {
  engine::WidgetTester t({120, 120});
  t.pumpWidget(scene({.shadows = {{.color = Color(kBlack), .offset = {6, 6}, .spreadRadius = 20},
                                  {.color = Color(kBlack), .offset = {-3, 0}, .blurRadius = 8, .spreadRadius = 4}},
                      .borderRadius = engine::BorderRadius::circular(8)}));
  const engine::Image frame = t.capture();
  for (auto [x, y] : {std::pair{60, 60}, {41, 60}, {76, 76}, {44, 44}, {75, 44}, {78, 60}}) {
    EXPECT_EQ(frame.pixel(x, y), kWhite) << x << "," << y;
  }
  EXPECT_EQ(frame.pixel(85, 85), kBlack) << "the cast shows outside the body";
  EXPECT_EQ(frame.pixel(40, 40), kBlack) << "and in the body's rounded-off corner";
}

TEST(InjectedCast, AShadowShrunkInsideTheBodyPaintsNothing) {
  engine::WidgetTester t({120, 120});
  // Reach 10 − 15 < 0: the shadow lies within the body, blurred towards its edges.
  t.pumpWidget(scene({.shadows = {{.color = Color(kBlack), .blurRadius = 10, .spreadRadius = -15}},
                      .borderRadius = engine::BorderRadius::circular(4)}));
  const engine::Image frame = t.capture();
  for (int x = 40; x < 80; ++x) {
    for (int y : {41, 42, 60, 77, 78}) EXPECT_EQ(frame.pixel(x, y), kWhite) << x << "," << y;
  }
}

TEST(InjectedCast, ANegativeSpreadBeyondTheRadiusGivesSquareCorners) {
  engine::WidgetTester t({120, 120});
  // The cast lies wholly right of the body: 40 − 2 × 12 = 16 wide, at x 92 … 108.
  t.pumpWidget(scene({.shadows = {{.color = Color(kBlack), .offset = {40, 0}, .spreadRadius = -12}},
                      .borderRadius = engine::BorderRadius::circular(8)}));
  EXPECT_EQ(t.capture().pixel(92, 52), kBlack) << "a rounded corner would leave this pixel white";
  EXPECT_EQ(t.capture().pixel(100, 60), kBlack);
  EXPECT_EQ(t.capture().pixel(91, 52), kWhite);
}

TEST(InjectedCast, FadesInLinearlyOverItsDurationOrAppearsAtOnceWithoutOne) {
  engine::ReducedMotion::Scope desktop(false);
  const std::vector<engine::BoxShadow> cast{{.color = Color(kBlack), .spreadRadius = 10}};
  for (const auto duration : {150ms, 0ms}) {
    engine::WidgetTester t({120, 120});
    t.pumpWidget(scene({.shadows = cast, .visible = false, .duration = duration}));
    EXPECT_EQ(t.capture().pixel(38, 60), kWhite) << "hidden from the start, nothing fades in on creation";
    t.pumpWidget(scene({.shadows = cast, .visible = true, .duration = duration}));
    if (duration > 0ms) {
      t.pump(75ms);
      EXPECT_NEAR(red(t.capture().pixel(38, 60)), 128, 3) << "halfway: half the opacity";
      t.pump(75ms);
    }
    EXPECT_EQ(t.capture().pixel(38, 60), kBlack) << duration.count();
  }
}

TEST(ResolveInjectedCast, KeepsTheOuterCastLayersStrengthenedInDark) {
  const CoreShadowLayer outer{.blurRadius = 8, .offsetY = 2, .opacity = 0.2};
  const CoreShadowLayer inset{.blurRadius = 4, .inset = true, .opacity = 0.5};
  for (const CoreThemeData* core : {&CoreThemePresets::light(), &CoreThemePresets::dark()}) {
    const ThemeData base = ThemeData::fromCore(*core);
    EXPECT_TRUE(resolveInjectedCast(base).empty()) << "no cast layers, no shadows";

    CoreSurfaceGeometryConstraint geometry = base.geometry();
    geometry.cast = {outer, inset};
    const ThemeData theme = base.copyWith({.geometry = geometry});
    const auto shadows = resolveInjectedCast(theme);
    ASSERT_EQ(shadows.size(), 1u) << "inset layers never join the cast";
    const double strength = geometry.brightness == CoreBrightness::dark ? 4 : 1;
    const Color shadow = CoreColorToToolkit::toValue(theme.colorScheme().shadow());
    EXPECT_EQ(shadows[0], CoreShadowLayerToToolkit::toValue({.blurRadius = 8, .offsetY = 2, .opacity = 0.2 * strength}, shadow));
  }
}

/// A translucent and an opaque rounded surface, each with the theme's cast.
WidgetRef castGolden(const ThemeData& theme) {
  const auto& scheme = theme.colorScheme();
  const auto shadows = resolveInjectedCast(theme);
  const auto surface = [&](Color fill) -> WidgetRef {
    return InjectedCast({.shadows = shadows,
                         .borderRadius = engine::BorderRadius::circular(16),
                         .child = engine::DecoratedBox({.decoration = {.color = fill, .borderRadius = engine::BorderRadius::circular(16)},
                                                        .child = engine::SizedBox({.width = 80, .height = 64})})});
  };
  return engine::ColoredBox(
      {.color = CoreColorToToolkit::toValue(scheme.surface()),
       .child = engine::Center({.child = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                                      .spacing = 32,
                                                      .children = {surface(CoreColorToToolkit::toValue(scheme.primary()).withOpacity(0.25)),
                                                                   surface(CoreColorToToolkit::toValue(scheme.surfaceContainerHighest()))}})})});
}

TEST(InjectedCast, GoldenTranslucentAndOpaqueSurfaces) {
  const std::vector<CoreShadowLayer> cast{{.blurRadius = 16, .offsetY = 6, .opacity = 0.18},
                                          {.blurRadius = 3, .offsetY = 1, .opacity = 0.12, .spreadRadius = 1}};
  for (const auto& [core, name] : {std::pair{&CoreThemePresets::light(), "light"}, {&CoreThemePresets::dark(), "dark"}}) {
    const ThemeData base = ThemeData::fromCore(*core);
    CoreSurfaceGeometryConstraint geometry = base.geometry();
    geometry.cast = cast;
    engine::WidgetTester t({260, 140});
    t.pumpWidget(castGolden(base.copyWith({.geometry = geometry})));
    const auto result = t.matchesGolden(kData + "/injected_cast_" + name + ".png");
    EXPECT_TRUE(result.matches) << result.message;
  }
}

}  // namespace tarvik::kit::injected_cast_test
