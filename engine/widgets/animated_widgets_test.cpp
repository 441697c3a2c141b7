#include "engine/animation/animation_controller.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/transitions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tarvik::engine {
namespace {

using namespace std::chrono_literals;

TEST(ImplicitAnimations, OpacityContinuesFromTheShownValueAndEndsOnce) {
  WidgetTester t({100, 100});
  std::vector<double> ends;
  auto tree = [&](double o) {
    return AnimatedOpacity({.opacity = o, .duration = 100ms, .onEnd = [&ends, o] { ends.push_back(o); },
                            .child = SizedBox({.width = 10, .height = 10})});
  };
  auto opacity = [&] { return t.renderObjectAs<RenderOpacity>(find::byType<Opacity>()).opacity(); };
  t.pumpWidget(tree(1));
  EXPECT_EQ(opacity(), 1.0);
  EXPECT_FALSE(t.host().frameRequested());
  t.pumpWidget(tree(0));
  t.pump(50ms);
  EXPECT_NEAR(opacity(), 0.5, 1e-9);
  t.pumpWidget(tree(1));  // back up from 0.5, not from 0
  t.pump();
  EXPECT_NEAR(opacity(), 0.5, 1e-9);
  t.pump(50ms);
  EXPECT_NEAR(opacity(), 0.75, 1e-9);
  t.pumpAndSettle();
  EXPECT_EQ(opacity(), 1.0);
  EXPECT_EQ(ends, std::vector<double>{1.0});
}

TEST(ImplicitAnimations, SizeDecorationAndThemeLikeValuesInterpolate) {
  WidgetTester t({200, 200});
  auto tree = [&](double side, Color color) {
    return Align({.alignment = Alignment::topLeft(),
                  .child = Column({.children = {
                                       AnimatedSize({.key = ValueKey("size"), .duration = 100ms,
                                                     .child = SizedBox({.width = side, .height = side})}),
                                       AnimatedContainer({.key = ValueKey("box"),
                                                          .decoration = BoxDecoration{.color = color},
                                                          .width = side, .height = side, .duration = 100ms}),
                                   }})});
  };
  t.pumpWidget(tree(20, Color(0xFF000000)));
  EXPECT_EQ(t.getSize(find::byKey(ValueKey("size"))), (Size{20, 20}));
  t.pumpWidget(tree(100, Color(0xFFFFFFFF)));
  t.pump(50ms);
  EXPECT_EQ(t.getSize(find::byKey(ValueKey("size"))), (Size{60, 60}));
  EXPECT_EQ(t.getSize(find::byKey(ValueKey("box"))), (Size{60, 60}));
  auto& box = t.renderObjectAs<RenderDecoratedBox>(find::byType<DecoratedBox>());
  EXPECT_EQ(box.decoration().color, Color::lerp(Color(0xFF000000), Color(0xFFFFFFFF), 0.5));
  t.pumpAndSettle();
  EXPECT_EQ(t.getSize(find::byKey(ValueKey("size"))), (Size{100, 100}));
  EXPECT_EQ(t.getSize(find::byKey(ValueKey("box"))), (Size{100, 100}));

  // Around a child that animates its own size, the size box follows it exactly.
  t.pumpWidget(Align({.alignment = Alignment::topLeft(),
                      .child = AnimatedSize({.key = ValueKey("outer"), .duration = 100ms,
                                             .child = AnimatedContainer({.width = 20, .height = 20, .duration = 100ms})})}));
  t.pumpWidget(Align({.alignment = Alignment::topLeft(),
                      .child = AnimatedSize({.key = ValueKey("outer"), .duration = 100ms,
                                             .child = AnimatedContainer({.width = 100, .height = 100, .duration = 100ms})})}));
  t.pump();
  t.pump(50ms);
  t.pump(25ms);
  EXPECT_EQ(t.getSize(find::byKey(ValueKey("outer"))), (Size{80, 80}));
  t.pumpAndSettle();
  EXPECT_EQ(t.getSize(find::byKey(ValueKey("outer"))), (Size{100, 100}));

  // A record with its own interpolation (as a theme): colours blend, the rest switches
  // half-way.
  struct Look {
    Color accent{};
    int density = 0;
    bool operator==(const Look&) const = default;
  };
  std::vector<Look> seen;
  auto themed = [&](Look look) {
    return TweenAnimationBuilder<Look>({.value = look, .duration = 100ms,
                                        .lerp = [](const Look& a, const Look& b, double k) {
                                          return Look{Color::lerp(a.accent, b.accent, k), k < 0.5 ? a.density : b.density};
                                        },
                                        .builder = [&](BuildContext&, const Look& l, const WidgetRef&) -> WidgetRef {
                                          seen.push_back(l);
                                          return SizedBox({});
                                        }});
  };
  t.pumpWidget(themed({Color(0xFF000000), 1}));
  t.pumpWidget(themed({Color(0xFF0000FF), 2}));
  t.pump(25ms);
  t.pump(50ms);
  t.pumpAndSettle();
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen.back(), (Look{Color(0xFF0000FF), 2}));
  bool sawMidColor = false;
  for (const Look& l : seen) sawMidColor = sawMidColor || (l.accent != Color(0xFF000000) && l.accent != Color(0xFF0000FF));
  EXPECT_TRUE(sawMidColor);
}

TEST(Transitions, SlideMovesPaintingAndHitTestingBySizeFractions) {
  WidgetTester t({200, 200});
  auto position = std::make_shared<AlwaysStoppedAnimation<Offset>>(Offset{0.5, 1.0});
  t.pumpWidget(Align({.alignment = Alignment::topLeft(),
                      .child = SlideTransition({.position = position,
                                                .child = ColoredBox({.key = ValueKey("box"), .color = Color(0xFF00FF00),
                                                                     .child = SizedBox({.width = 40, .height = 20})})})}));
  EXPECT_EQ(t.getRect(find::byKey(ValueKey("box"))), Rect::fromLTWH(20, 20, 40, 20));
  EXPECT_EQ(t.capture().pixel(30, 30), Color(0xFF00FF00).value);
  EXPECT_FALSE(t.hitTest({25, 25}).size() <= 1);
}

}  // namespace
}  // namespace tarvik::engine
