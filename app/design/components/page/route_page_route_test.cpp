#include "app/design/components/page/route_page_route.hpp"

#include "app/design/core/core_cubic_bezier.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/overlays/navigator.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"

#include <gtest/gtest.h>

namespace tarvik::kit {
namespace {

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
  void show(bool disableAnimations = false) {
    auto home = std::make_shared<RoutePageRoute>([this](BuildContext&) -> WidgetRef { return Counted(&made); });
    t.pumpWidget(engine::MediaQuery({.data = {.size = {200, 200}, .disableAnimations = disableAnimations},
                                     .child = engine::Navigator({.initialRoutes = {home}})}));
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

}  // namespace
}  // namespace tarvik::kit
