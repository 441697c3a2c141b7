#include "app/design/components/page/route_page_route.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "app/design/core/motion/core_cubic_bezier.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/overlays/navigator.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"

#include <gtest/gtest.h>

namespace tarvik::kit::route_page_route_test {

using namespace std::chrono_literals;
using engine::BuildContext;
using engine::ValueKey;
using engine::WidgetRef;

/// A page body that counts how often its state was made.
class Counted final : public engine::StatefulWidget {
 public:
  explicit Counted(int* made) : engine::StatefulWidget(ValueKey("counted")), made(made) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  int* made;
};
class CountedState final : public engine::State<Counted> {
 public:
  void initState() override { ++*widget().made; }
  WidgetRef build(BuildContext&) override {
    return engine::ColoredBox({.color = engine::Color(0xFF336699), .child = engine::SizedBox::expand()});
  }
};
std::unique_ptr<engine::StateBase> Counted::createState() const { return std::make_unique<CountedState>(); }

WidgetRef pageBody(const char* key) {
  return engine::ColoredBox({.key = ValueKey(key), .color = engine::Color(0xFFCC3300), .child = engine::SizedBox::expand()});
}

/// Opacity of the nearest fade above the element's render box (1 when none).
double opacityAbove(engine::WidgetTester& t, const char* key) {
  for (engine::RenderObject* r = &t.renderObject(engine::find::byKey(ValueKey(key))); r; r = r->parent()) {
    if (auto* fade = dynamic_cast<engine::RenderOpacity*>(r)) return fade->opacity();
  }
  return 1;
}

class RoutePageRouteTest : public ::testing::Test {
 protected:
  void show(bool disableAnimations = false, std::optional<double> themeScaling = std::nullopt) {
    auto home = std::make_shared<RoutePageRoute>([this](BuildContext&) -> WidgetRef { return Counted(&made); });
    WidgetRef navigator = engine::Navigator({.initialRoutes = {home}});
    if (themeScaling) {
      const ThemeData theme = ThemeData::fromCore(CoreThemePresets::light()).copyWith({.scaling = *themeScaling});
      navigator = Theme({.data = theme, .child = navigator});
    }
    t.pumpWidget(engine::MediaQuery(
        {.data = {.size = {200, 200}, .disableAnimations = disableAnimations}, .child = navigator}));
  }
  engine::NavigatorState& navigator() { return t.state<engine::NavigatorState>(engine::find::byType<engine::Navigator>()); }
  double top(const char* key) { return t.getRect(engine::find::byKey(ValueKey(key))).top; }

  engine::ReducedMotion::Scope desktop{false};
  engine::WidgetTester t{{200, 200}};
  int made = 0;
};

TEST_F(RoutePageRouteTest, PushFadesInAndRisesOverHalfASecondWhileThePageBelowStaysStill) {
  show();
  navigator().push(std::make_shared<RoutePageRoute>([](BuildContext&) -> WidgetRef { return pageBody("next"); }));
  t.pump();
  EXPECT_DOUBLE_EQ(top("next"), 16);
  EXPECT_DOUBLE_EQ(opacityAbove(t, "next"), 0);

  const double p = CoreCubicBezier::easeOut().transform(0.5);
  t.pump(250ms);
  EXPECT_NEAR(top("next"), (1 - p) * 16, 1e-6);
  EXPECT_NEAR(opacityAbove(t, "next"), p, 1e-6);
  EXPECT_DOUBLE_EQ(top("counted"), 0);
  EXPECT_DOUBLE_EQ(opacityAbove(t, "counted"), 1);

  t.pump(250ms);
  EXPECT_DOUBLE_EQ(top("next"), 0);
  EXPECT_DOUBLE_EQ(opacityAbove(t, "next"), 1);
  t.pumpAndSettle();
  EXPECT_EQ(made, 1);
}

TEST_F(RoutePageRouteTest, TheRiseFollowsTheKitThemesScaling) {
  show(false, 1.25);
  navigator().push(std::make_shared<RoutePageRoute>([](BuildContext&) -> WidgetRef { return pageBody("next"); }));
  t.pump();
  EXPECT_DOUBLE_EQ(top("next"), 20);
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(top("next"), 0);
}

TEST_F(RoutePageRouteTest, PopFadesOutAndSinksOverThreeHundredMillisecondsAndTheCoveredPageKeepsItsState) {
  show();
  navigator().push(std::make_shared<RoutePageRoute>([](BuildContext&) -> WidgetRef { return pageBody("next"); }));
  t.pumpAndSettle();
  navigator().pop();
  t.pump();
  t.pump(150ms);
  // Halfway out: the ease-in mirrored in time and value.
  const double p = 1 - CoreCubicBezier::easeIn().transform(1 - 0.5);
  EXPECT_NEAR(opacityAbove(t, "next"), p, 1e-6);
  EXPECT_NEAR(top("next"), (1 - p) * 16, 1e-6);
  t.pump(150ms);
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(engine::find::byKey(ValueKey("next"))));
  EXPECT_EQ(made, 1) << "the page below was kept, not rebuilt from scratch";
}

TEST_F(RoutePageRouteTest, ReducedMotionMakesPushAndPopInstant) {
  for (const bool viaMediaData : {true, false}) {
    engine::ReducedMotion::Scope reduced(!viaMediaData);
    show(viaMediaData);
    navigator().push(std::make_shared<RoutePageRoute>([](BuildContext&) -> WidgetRef { return pageBody("next"); }));
    t.pump();
    EXPECT_DOUBLE_EQ(top("next"), 0) << viaMediaData;
    EXPECT_DOUBLE_EQ(opacityAbove(t, "next"), 1) << viaMediaData;
    navigator().pop();
    t.pump();
    t.pump();
    EXPECT_FALSE(t.exists(engine::find::byKey(ValueKey("next")))) << viaMediaData;
  }
}

TEST_F(RoutePageRouteTest, ReducedMotionTurnedOnAfterThePushMakesThePopInstant) {
  show();
  navigator().push(std::make_shared<RoutePageRoute>([](BuildContext&) -> WidgetRef { return pageBody("next"); }));
  t.pumpAndSettle();
  show(true);
  navigator().pop();
  t.pump();
  t.pump();
  EXPECT_FALSE(t.exists(engine::find::byKey(ValueKey("next"))));
}

/// A page of a few rounded blocks in the theme's colours.
WidgetRef goldenPage(const char* key, const ThemeData& theme, bool top) {
  const auto& scheme = theme.colorScheme();
  const auto color = [](const CoreColor& c) { return CoreColorToToolkit::toValue(c); };
  const auto block = [](engine::Color fill, double width, double height) -> WidgetRef {
    return engine::DecoratedBox({.decoration = {.color = fill, .borderRadius = engine::BorderRadius::circular(10)},
                                 .child = engine::SizedBox({.width = width, .height = height})});
  };
  return engine::ColoredBox(
      {.key = ValueKey(key),
       .color = color(top ? scheme.surface() : scheme.surfaceContainerHighest()),
       .child = engine::Padding(
           {.padding = engine::EdgeInsets::all(20),
            .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                     .spacing = 12,
                                     .children = {block(color(top ? scheme.primary() : scheme.onSurfaceVariant()), 120, 20),
                                                  block(color(top ? scheme.surfaceContainerHigh() : scheme.outline()), 200, 64),
                                                  block(color(top ? scheme.surfaceContainerHigh() : scheme.outline()), 160, 40)}})})});
}

TEST(RoutePageRouteGolden, APageHalfwayThroughItsFadeRise) {
  engine::ReducedMotion::Scope desktop(false);
  for (const auto& [core, name] : {std::pair{&CoreThemePresets::light(), "light"}, {&CoreThemePresets::dark(), "dark"}}) {
    const ThemeData theme = ThemeData::fromCore(*core);
    engine::WidgetTester t({240, 200});
    auto home = std::make_shared<RoutePageRoute>([&](BuildContext&) { return goldenPage("home", theme, false); });
    t.pumpWidget(Theme({.data = theme, .child = engine::Navigator({.initialRoutes = {home}})}));
    t.state<engine::NavigatorState>(engine::find::byType<engine::Navigator>())
        .push(std::make_shared<RoutePageRoute>([&](BuildContext&) { return goldenPage("top", theme, true); }));
    t.pump();
    t.pump(250ms);
    const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/page_fade_rise_" + name + ".png");
    EXPECT_TRUE(result.matches) << result.message;
  }
}

}  // namespace tarvik::kit::route_page_route_test
