#include "app/design/components/overlay/popover_layout.hpp"

#include "app/design/components/overlay/popover_overlay.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/gesture_detector.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tarvik::kit::popover_layout_test {

using engine::Alignment;
using engine::Offset;
using engine::Rect;
using engine::Size;
using engine::WidgetRef;

const engine::Key kPanel = engine::ValueKey("panel");

struct Flip {
  bool horizontal;
  bool vertical;
  bool operator==(const Flip&) const = default;
};

struct Harness {
  engine::WidgetTester tester{{800, 600}};
  std::vector<Flip> flips;

  void show(const PopoverLayoutConfig& config, Size panel) {
    tester.pumpWidget(engine::Directionality(
        {.child = PopoverLayout({.config = config,
                                 .onFlipResolved = [this](bool h, bool v) { flips.push_back({h, v}); },
                                 .child = engine::SizedBox({.key = kPanel, .width = panel.width, .height = panel.height})})}));
  }
  Rect panel() { return tester.getRect(engine::find::byKey(kPanel)); }
  RenderPopoverLayout& render() { return tester.renderObjectAs<RenderPopoverLayout>(engine::find::byType<PopoverLayout>()); }
};

TEST(PopoverPlacement, EveryPlacementGivesItsAlignmentsAndOffset) {
  using P = CorePopoverPlacement;
  struct Case {
    P placement;
    Alignment panel;
    Alignment anchor;
    Offset offset;
  };
  const double d = 6;
  const Case cases[] = {
      {P::top, {0, 1}, {0, -1}, {0, -d}},        {P::topStart, {-1, 1}, {-1, -1}, {0, -d}},
      {P::topEnd, {1, 1}, {1, -1}, {0, -d}},     {P::bottom, {0, -1}, {0, 1}, {0, d}},
      {P::bottomStart, {-1, -1}, {-1, 1}, {0, d}}, {P::bottomEnd, {1, -1}, {1, 1}, {0, d}},
      {P::left, {1, 0}, {-1, 0}, {-d, 0}},       {P::leftStart, {1, -1}, {-1, -1}, {-d, 0}},
      {P::leftEnd, {1, 1}, {-1, 1}, {-d, 0}},    {P::right, {-1, 0}, {1, 0}, {d, 0}},
      {P::rightStart, {-1, -1}, {1, -1}, {d, 0}}, {P::rightEnd, {-1, 1}, {1, 1}, {d, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.placement));
    EXPECT_EQ(CorePopoverPlacementToolkitExt::toPopoverAlignment(c.placement), c.panel);
    EXPECT_EQ(CorePopoverPlacementToolkitExt::toAnchorAlignment(c.placement), c.anchor);
    EXPECT_EQ(CorePopoverPlacementToolkitExt::toPopoverOffset(c.placement, d), c.offset);
    // Absolute: never directional, so right-to-left text places them the same way.
    EXPECT_FALSE(CorePopoverPlacementToolkitExt::toPopoverAlignment(c.placement).directional);
  }
}

TEST(PopoverLayout, ShiftsAPanelThatWouldCrossTheLeftMargin) {
  Harness h;
  h.show({.alignment = Alignment::topCenter(),
          .anchorAlignment = Alignment::bottomCenter(),
          .margin = engine::EdgeInsets::all(8),
          .position = {100, 50},
          .allowInvertHorizontal = false},
         {200, 80});
  EXPECT_EQ(h.panel(), Rect::fromLTWH(8, 50, 200, 80));
  EXPECT_FALSE(h.render().invertedVertically());
}

TEST(PopoverLayout, FlipsAboveWhenTheBottomOverflowsAndReportsOnceAfterTheFrame) {
  Harness h;
  PopoverLayoutConfig config{.alignment = Alignment::topCenter(),
                             .anchorAlignment = Alignment::bottomCenter(),
                             .margin = engine::EdgeInsets::all(8),
                             .position = {400, 560},
                             .anchorSize = Size{100, 40},
                             .offset = Offset{0, 4}};
  h.show(config, {200, 80});
  // Mirrored through the anchor's centre: its bottom edge meets the anchor's top edge,
  // and the offset points up.
  EXPECT_EQ(h.panel(), Rect::fromLTWH(300, 520 - 80 - 4, 200, 80));
  EXPECT_TRUE(h.render().invertedVertically());
  EXPECT_EQ(h.flips, (std::vector<Flip>{{false, true}})) << "told after the frame";

  h.tester.pump();
  config.offset = Offset{0, 6};  // a new layout with the same flip reports nothing
  h.show(config, {200, 80});
  EXPECT_EQ(h.flips.size(), 1u);

  config.position = {400, 100};
  h.show(config, {200, 80});
  EXPECT_EQ(h.flips, (std::vector<Flip>{{false, true}, {false, false}})) << "flips back once there is room";
}

TEST(PopoverLayout, APanelTooWideForTheMarginBoxStartsAtTheLeftMargin) {
  Harness h;
  h.show({.alignment = Alignment::topLeft(),
          .anchorAlignment = Alignment::bottomLeft(),
          .margin = engine::EdgeInsets::all(8),
          .position = {500, 100},
          .anchorSize = Size{40, 20}},
         {900, 80});
  EXPECT_EQ(h.panel().left, 8);
}

TEST(PopoverLayout, FitInsetsCapATallPanelAndPinItToTheTopOfTheRoom) {
  Harness h;
  h.show({.alignment = Alignment::topLeft(),
          .anchorAlignment = Alignment::bottomLeft(),
          .fitInsets = engine::EdgeInsets::only(8, 20, 8, 30),
          .margin = engine::EdgeInsets::all(8),
          .position = {100, 300},
          .anchorSize = Size{40, 20}},
         {200, 900});
  EXPECT_EQ(h.panel(), Rect::fromLTWH(100, 20, 200, 550));
}

TEST(PopoverLayout, WidthRules) {
  struct Case {
    CorePopoverConstraint rule;
    double anchorWidth;
    double contentWidth;
    double expected;
  };
  // The panel is a box that likes `contentWidth` and takes at least its minimum.
  const Case cases[] = {
      {CorePopoverConstraint::anchorFixedSize, 240, 100, 240},
      {CorePopoverConstraint::atMostAnchor, 80, 100, 80},
      {CorePopoverConstraint::atLeastAnchor, 240, 100, 240},
      {CorePopoverConstraint::atLeastAnchor, 60, 100, 100},
      {CorePopoverConstraint::flexible, 60, 100, 800},
      {CorePopoverConstraint::contentWidth, 60, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.rule));
    Harness h;
    h.tester.pumpWidget(engine::Directionality(
        {.child = PopoverLayout(
             {.config = {.alignment = Alignment::topLeft(),
                         .position = {0, 0},
                         .widthConstraint = c.rule,
                         .allowInvertHorizontal = false,
                         .allowInvertVertical = false,
                         .anchorSize = Size{c.anchorWidth, 20}},
              // Stretches to the largest width allowed; its intrinsic width is the content's.
              .child = engine::ConstrainedBox(
                  {.constraints = {.minWidth = 0, .maxWidth = engine::kInfinity, .minHeight = 10, .maxHeight = 10},
                   .child = engine::IntrinsicWidth({.child = engine::SizedBox(
                                                        {.key = kPanel, .width = c.contentWidth, .height = 10})})})})}));
    if (c.rule == CorePopoverConstraint::flexible) {
      EXPECT_EQ(h.render().constraintsForChild(engine::BoxConstraints::tight({800, 600})).maxWidth, 800);
    } else {
      EXPECT_EQ(h.tester.getRect(engine::find::byType<engine::ConstrainedBox>()).width(), c.expected);
    }
  }
}

TEST(PopoverLayout, ScalesAboutTheCornerThatFacesTheAnchor) {
  Harness h;
  PopoverLayoutConfig config{.alignment = Alignment::topLeft(),
                             .anchorAlignment = Alignment::bottomLeft(),
                             .position = {100, 100},
                             .scale = 0.9,
                             .transformAlignment = Alignment::topLeft(),
                             .anchorSize = Size{40, 20}};
  h.show(config, {200, 80});
  engine::Matrix4 m = h.render().effectiveTransform();
  EXPECT_EQ(m.transformPoint({100, 100}), (Offset{100, 100})) << "the top-left corner stays";
  EXPECT_NEAR(m.transformPoint({300, 180}).dx, 280, 1e-9);

  config.position = {700, 100};  // overflows the right edge and flips to the left
  h.show(config, {200, 80});
  ASSERT_TRUE(h.render().invertedHorizontally());
  const Rect laid = Rect::fromOffsetSize(h.render().panelOffset(), {200, 80});
  const Rect panel = h.render().effectiveTransform().transformRect(laid);
  EXPECT_NEAR(panel.right, laid.right, 1e-9) << "the top-right corner stays after the flip";
  EXPECT_NEAR(panel.top, laid.top, 1e-9);
  EXPECT_NEAR(panel.width(), 180, 1e-9);
}

TEST(PopoverLayout, PointersBesideThePanelReachWhatLiesBelow) {
  engine::WidgetTester tester({800, 600});
  int below = 0, panel = 0;
  tester.pumpWidget(engine::Directionality(
      {.child = engine::Stack(
           {.children = {engine::GestureDetector({.onTap = [&] { ++below; },
                                                   .behavior = engine::HitTestBehavior::opaque,
                                                   .child = engine::SizedBox::expand()}),
                         PopoverLayout({.config = {.alignment = Alignment::topLeft(), .position = {100, 100}},
                                        .child = engine::GestureDetector(
                                            {.onTap = [&] { ++panel; },
                                             .behavior = engine::HitTestBehavior::opaque,
                                             .child = engine::SizedBox({.width = 100, .height = 50})})})}})}));
  tester.tapAt({150, 120});
  tester.pump();
  tester.tapAt({500, 400});
  tester.pump();
  EXPECT_EQ(panel, 1);
  EXPECT_EQ(below, 1);
}

TEST(HugWhenUnbounded, HugsItsContentOnlyUnderUnboundedWidth) {
  engine::WidgetTester tester({800, 600});
  const engine::Key hug = engine::ValueKey("hug");
  auto content = [] {
    return engine::ConstrainedBox(
        {.constraints = {.minWidth = 0, .maxWidth = engine::kInfinity, .minHeight = 20, .maxHeight = 20},
         .child = engine::IntrinsicWidth({.child = engine::SizedBox({.width = 120, .height = 20})})});
  };
  tester.pumpWidget(engine::Directionality(
      {.child = engine::Row({.children = {HugWhenUnbounded({.key = hug, .child = content()})}})}));
  EXPECT_EQ(tester.getSize(engine::find::byKey(hug)).width, 120) << "a row gives unbounded width";

  tester.pumpWidget(engine::Directionality(
      {.child = engine::Align({.alignment = Alignment::topLeft(),
                               .child = engine::SizedBox({.width = 300, .child = HugWhenUnbounded({.key = hug, .child = content()})})})}));
  EXPECT_EQ(tester.getSize(engine::find::byKey(hug)).width, 300) << "a bounded width is filled";
}

}  // namespace tarvik::kit::popover_layout_test
