#include "app/design/components/util/input_focus_ring.hpp"

#include "app/design/components/util/border_radius_extension.hpp"
#include "app/design/components/util/color_extension.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/listener.hpp"

#include <gtest/gtest.h>

namespace tarvik::kit::input_focus_ring_test {

using engine::BuildContext;
using engine::ValueKey;
using engine::WidgetRef;
using K = engine::LogicalKeyboardKey;

/// A focusable box with the input's wiring of the ring.
struct Field {
  engine::FocusNode node;
  InputFocusRing ring;

  WidgetRef widget(const char* key) {
    ring.adopt(node);
    return engine::Focus(
        {.focusNode = &node,
         .onFocusChange = [this](bool) { ring.focusChanged(node); },
         .child = engine::Listener({.key = ValueKey(key),
                                    .onPointerDown =
                                        [this](const engine::PointerEvent&) {
                                          ring.pointerDown();
                                          node.requestFocus();
                                        },
                                    .child = engine::ColoredBox(
                                        {.color = engine::Color(0xFF808080),
                                         .child = engine::SizedBox({.width = 50, .height = 50})})})});
  }
};

TEST(InputFocusRing, ShowsForKeyboardFocusOnlyAndSurvivesALaterClick) {
  Field a, b;  // outlive the tree that uses them
  engine::WidgetTester t({200, 200});
  t.pumpWidget(engine::DefaultShortcutsAndActions({.child = engine::Column({.children = {a.widget("a"), b.widget("b")}})}));

  t.tap(engine::find::byKey(ValueKey("a")));
  t.pump();
  ASSERT_TRUE(a.node.hasFocus());
  EXPECT_FALSE(a.ring.shows(a.node)) << "focused by a click";

  t.sendKeyEvent(K::tab);
  t.pump();
  ASSERT_TRUE(b.node.hasFocus());
  EXPECT_TRUE(b.ring.shows(b.node)) << "focused by Tab";
  EXPECT_FALSE(a.ring.shows(a.node));

  t.tap(engine::find::byKey(ValueKey("b")));
  t.pump();
  EXPECT_TRUE(b.ring.shows(b.node)) << "a click on the focused input keeps its ring";

  t.sendKeyEvent(K::tab);
  t.pump();
  EXPECT_TRUE(a.ring.shows(a.node));
  t.tap(engine::find::byKey(ValueKey("b")));
  t.pump();
  ASSERT_TRUE(b.node.hasFocus());
  EXPECT_FALSE(b.ring.shows(b.node)) << "the earlier click was forgotten when b lost focus; this one counts";
}

TEST(RadiusHelpers, StandoffGrowsRoundCornersAndSubtractNeverGoesNegative) {
  using engine::Radius;
  const engine::BorderRadius r{Radius::circular(8), Radius::zero(), Radius::elliptical(0, 3), Radius::circular(8)};
  EXPECT_EQ(StandoffBorderRadius::standoff(r, 2),
            (engine::BorderRadius{Radius::circular(10), Radius::zero(), Radius::elliptical(2, 5), Radius::circular(10)}));
  EXPECT_EQ(subtractByBorder(engine::BorderRadius::circular(4), 6), engine::BorderRadius::circular(0));
  EXPECT_EQ(subtractByBorder(engine::BorderRadius::circular(4), 1.5), engine::BorderRadius::circular(2.5));
}

TEST(RadiusHelpers, OptionallyResolveFollowsTheTextDirection) {
  const BorderRadiusDirectional start{.topStart = engine::Radius::circular(6), .bottomStart = engine::Radius::circular(2)};
  for (auto [direction, want] :
       {std::pair{engine::TextDirection::ltr, engine::BorderRadius{.topLeft = engine::Radius::circular(6),
                                                                   .bottomLeft = engine::Radius::circular(2)}},
        std::pair{engine::TextDirection::rtl, engine::BorderRadius{.topRight = engine::Radius::circular(6),
                                                                   .bottomRight = engine::Radius::circular(2)}}}) {
    engine::WidgetTester t({50, 50});
    std::optional<engine::BorderRadius> fixed, resolved;
    t.pumpWidget(engine::Directionality({.textDirection = direction, .child = engine::Builder({.builder = [&](BuildContext& c) -> WidgetRef {
                                                                         fixed = BorderRadiusExtension::optionallyResolve(
                                                                             engine::BorderRadius::circular(3), c);
                                                                         resolved = BorderRadiusExtension::optionallyResolve(start, c);
                                                                         return engine::SizedBox::shrink();
                                                                       }})}));
    EXPECT_EQ(fixed, engine::BorderRadius::circular(3));
    EXPECT_EQ(resolved, want);
  }
}

TEST(ColorExtension, ToHexIsLowerCaseRgbWithoutAlpha) {
  EXPECT_EQ(ColorExtension::toHex(engine::Color(0xFF12ABEF)), "#12abef");
  EXPECT_EQ(ColorExtension::toHex(engine::Color(0x0012ABEF)), "#12abef");
  EXPECT_EQ(ColorExtension::toHex(engine::Color(0x80000001)), "#000001");
}

}  // namespace tarvik::kit::input_focus_ring_test
