#include "engine/focus/focus_manager.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/focus/traversal.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/painting/text_layout.hpp"
#include "engine/rendering/paragraph.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/flex.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <numbers>

namespace tarvik::engine {
namespace {

WidgetRef box(const std::string& key, std::optional<double> w, std::optional<double> h) {
  return SizedBox({.key = ValueKey(key), .width = w, .height = h});
}

TEST(Layout, FlexSharesFreeSpaceByFactorAfterFixedChildren) {
  WidgetTester t({600, 100});
  t.pumpWidget(Row({.spacing = 10,
                    .children = {box("fixed", 100, 20), Expanded({.flex = 1, .child = box("one", std::nullopt, 20)}),
                                 Expanded({.flex = 3, .child = box("three", std::nullopt, 20)}),
                                 Flexible({.flex = 1, .child = box("loose", 30, 20)})}}));
  // 600 - 100 fixed - 3 * 10 spacing = 470 for 5 flex units (94 each); the loose child
  // takes only what it needs.
  EXPECT_DOUBLE_EQ(t.getRect(find::byKey(ValueKey("one"))).width(), 94);
  EXPECT_DOUBLE_EQ(t.getRect(find::byKey(ValueKey("three"))).width(), 282);
  EXPECT_DOUBLE_EQ(t.getRect(find::byKey(ValueKey("loose"))).width(), 30);
  EXPECT_DOUBLE_EQ(t.getRect(find::byKey(ValueKey("one"))).left, 110);
  EXPECT_DOUBLE_EQ(t.getRect(find::byKey(ValueKey("three"))).left, 214);
}

TEST(Layout, FlexMainAxisAlignmentTable) {
  struct Case {
    MainAxisAlignment alignment;
    std::vector<double> lefts;
  };
  // Two 100-wide children in 500: 300 free.
  const Case cases[] = {
      {MainAxisAlignment::start, {0, 100}},          {MainAxisAlignment::end, {300, 400}},
      {MainAxisAlignment::center, {150, 250}},       {MainAxisAlignment::spaceBetween, {0, 400}},
      {MainAxisAlignment::spaceAround, {75, 325}},   {MainAxisAlignment::spaceEvenly, {100, 300}},
  };
  for (const auto& c : cases) {
    WidgetTester t({500, 50});
    t.pumpWidget(Row({.mainAxisAlignment = c.alignment, .children = {box("a", 100, 10), box("b", 100, 10)}}));
    EXPECT_DOUBLE_EQ(t.getRect(find::byKey(ValueKey("a"))).left, c.lefts[0]) << int(c.alignment);
    EXPECT_DOUBLE_EQ(t.getRect(find::byKey(ValueKey("b"))).left, c.lefts[1]) << int(c.alignment);
  }
}

TEST(Layout, RowInRightToLeftStartsAtTheRight) {
  WidgetTester t({300, 50});
  t.pumpWidget(Directionality({.textDirection = TextDirection::rtl,
                               .child = Row({.children = {box("a", 100, 10), box("b", 50, 10)}})}));
  EXPECT_DOUBLE_EQ(t.getRect(find::byKey(ValueKey("a"))).left, 200);
  EXPECT_DOUBLE_EQ(t.getRect(find::byKey(ValueKey("b"))).left, 150);
}

TEST(Layout, IntrinsicSizesOfFlexPaddingAndText) {
  WidgetTester t({800, 600});
  t.pumpWidget(Center({.child = Padding(
                           {.key = ValueKey("p"),
                            .padding = EdgeInsets::symmetric(10, 5),
                            .child = Row({.mainAxisSize = MainAxisSize::min,
                                          .spacing = 8,
                                          .children = {box("a", 40, 30), Expanded({.flex = 2, .child = box("b", 60, 10)}),
                                                       Expanded({.flex = 1, .child = box("c", 20, 10)})}})})}));
  auto& r = t.renderObjectAs<RenderBox>(find::byKey(ValueKey("p")));
  // Flex children at their largest width per flex unit (60/2 = 30 per unit, 3 units)
  // plus the fixed child, the spacing and the padding.
  EXPECT_DOUBLE_EQ(r.getMaxIntrinsicWidth(kInfinity), 40 + 90 + 16 + 20);
  EXPECT_DOUBLE_EQ(r.getMinIntrinsicHeight(kInfinity), 30 + 10);
  // Text: the widest word is the minimum, one line the maximum.
  t.pumpWidget(Center({.child = Text({.key = ValueKey("t"), .text = "aaaa bb aaaa"})}));
  auto& text = t.renderObjectAs<RenderBox>(find::byKey(ValueKey("t")));
  const double minW = text.getMinIntrinsicWidth(kInfinity), maxW = text.getMaxIntrinsicWidth(kInfinity);
  EXPECT_GT(minW, 0);
  EXPECT_LT(minW, maxW / 2);
  EXPECT_GT(text.getMinIntrinsicHeight(minW), text.getMinIntrinsicHeight(maxW) * 2);
}

TEST(Layout, TextMeasuredThenLaidOutAtTheSameWidthIsShapedOnce) {
  RenderParagraph text({.text = TextSpan{.text = "a label measured before layout"}});
  const double measured = text.getMaxIntrinsicHeight(60);
  // A parent that measured thousands of texts first (a table sizing its rows) may have
  // pushed this one out of the text cache before laying it out.
  clearTextLayoutCache();
  text.layout({0, 60, 0, kInfinity}, true);
  EXPECT_EQ(textLayoutCacheStats().shaped, 0u);
  EXPECT_DOUBLE_EQ(text.size().height, measured);
  ASSERT_GT(text.textLayout()->lineCount(), 1);

  // Other widths and other text are laid out afresh.
  text.layout({0, 600, 0, kInfinity}, true);
  EXPECT_EQ(text.textLayout()->lineCount(), 1);
  text.getMaxIntrinsicHeight(60);
  text.setConfig({.text = TextSpan{.text = "short"}});
  text.layout({0, 60, 0, kInfinity}, true);
  EXPECT_EQ(text.textLayout()->plainText(), "short");
  EXPECT_EQ(text.textLayout()->lineCount(), 1);
}

TEST(Layout, IntrinsicWidthSizesToTheWidestChild) {
  WidgetTester t({800, 600});
  t.pumpWidget(Center({.child = IntrinsicWidth(
                           {.child = Column({.key = ValueKey("col"),
                                             .crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .children = {box("narrow", 50, 10), box("wide", 120, 10),
                                                          Container({.key = ValueKey("fill"), .height = 10})}})})}));
  EXPECT_DOUBLE_EQ(t.getSize(find::byKey(ValueKey("col"))).width, 120);
  EXPECT_DOUBLE_EQ(t.getSize(find::byKey(ValueKey("fill"))).width, 120);
}

TEST(Layout, WrapStartsNewRunsWhenTheLineIsFull) {
  WidgetTester t({250, 400});
  WidgetList children;
  for (int i = 0; i < 5; ++i) children.push_back(box("c" + std::to_string(i), 70, 20 + i));
  t.pumpWidget(Align({.alignment = Alignment::topLeft(),
                      .child = Wrap({.key = ValueKey("wrap"), .spacing = 10, .runSpacing = 5, .children = children})}));
  // 70 + 10 + 70 + 10 + 70 = 230 fits in 250; the fourth child starts a run.
  auto& wrap = t.renderObjectAs<RenderWrap>(find::byKey(ValueKey("wrap")));
  EXPECT_EQ(wrap.runLengths(), (std::vector<int>{3, 2}));
  EXPECT_EQ(t.getRect(find::byKey(ValueKey("c2"))).topLeft(), (Offset{160, 0}));
  // The second run starts below the tallest child of the first (22) plus run spacing.
  EXPECT_EQ(t.getRect(find::byKey(ValueKey("c3"))).topLeft(), (Offset{0, 27}));
  EXPECT_EQ(t.getRect(find::byKey(ValueKey("c4"))).topLeft(), (Offset{80, 27}));
  EXPECT_EQ(t.getSize(find::byKey(ValueKey("wrap"))), (Size{230, 51}));
}

TEST(Layout, StackPlacesPositionedChildrenByEdges) {
  WidgetTester t({400, 300});
  t.pumpWidget(Center({.child = Stack({.key = ValueKey("stack"),
                                       .alignment = Alignment::center(),
                                       .children = {
                                           box("base", 200, 100),
                                           Positioned({.left = 10, .top = 5, .child = box("tl", 20, 20)}),
                                           Positioned({.right = 10, .bottom = 5, .child = box("br", 20, 20)}),
                                           Positioned({.left = 30, .top = 10, .right = 30, .bottom = 10,
                                                       .child = box("fill", std::nullopt, std::nullopt)}),
                                           Positioned({.top = 0, .width = 50, .child = box("w", std::nullopt, 8)}),
                                           box("small", 20, 20),
                                       }})}));
  const Rect stack = t.getRect(find::byKey(ValueKey("stack")));
  EXPECT_EQ(stack.size(), (Size{200, 100}));
  auto local = [&](const char* k) { return t.getRect(find::byKey(ValueKey(k))).shift(-stack.topLeft()); };
  EXPECT_EQ(local("tl"), Rect::fromLTWH(10, 5, 20, 20));
  EXPECT_EQ(local("br"), Rect::fromLTWH(170, 75, 20, 20));
  EXPECT_EQ(local("fill"), Rect::fromLTWH(30, 10, 140, 80));
  // Only a width and a top: centred horizontally by the stack's alignment.
  EXPECT_EQ(local("w"), Rect::fromLTWH(75, 0, 50, 8));
  EXPECT_EQ(local("small"), Rect::fromLTWH(90, 40, 20, 20));
}

TEST(Layout, IndexedStackKeepsHiddenChildrenAlive) {
  WidgetTester t({200, 200});
  auto tree = [](int index) {
    return IndexedStack({.index = index,
                         .children = {Text({.key = ValueKey("a"), .text = "first"}),
                                      Text({.key = ValueKey("b"), .text = "second"})}});
  };
  t.pumpWidget(tree(0));
  Element* second = &t.element(find::byKey(ValueKey("b")));
  t.pumpWidget(tree(1));
  EXPECT_EQ(&t.element(find::byKey(ValueKey("b"))), second);
  const auto hits = t.hitTest(t.getCenter(find::byKey(ValueKey("b"))));
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits.front(), &t.renderObject(find::byKey(ValueKey("b"))));
}

TEST(Layout, TabSkipsTheHiddenChildrenOfAnIndexedStackThatMayStillBeFocusedByName) {
  WidgetTester t({200, 200});
  FocusNode a{"a"}, b{"b"}, c{"c"};
  const auto stop = [](FocusNode& n) { return Focus({.focusNode = &n, .child = SizedBox({.width = 10, .height = 10})}); };
  const auto tree = [&](int index) {
    return IndexedStack({.index = index, .children = {Row({.children = {stop(a), stop(b)}}), stop(c)}});
  };
  t.pumpWidget(tree(0));
  a.requestFocus();
  t.pump();
  FocusManager& manager = t.binding().focusManager();
  for (FocusNode* want : {&b, &a}) {
    nextFocus(manager);
    t.pump();
    EXPECT_TRUE(want->hasFocus()) << want->debugLabel();
  }
  // Shown and focused at once, before the stack is rebuilt.
  c.requestFocus();
  t.pumpWidget(tree(1));
  t.pump();
  EXPECT_TRUE(c.hasFocus());
  nextFocus(manager);
  t.pump();
  EXPECT_TRUE(c.hasFocus()) << "the only stop shown";
}

TEST(Layout, HitTestingThroughARotatedAndScaledTransform) {
  WidgetTester t({400, 400});
  Matrix4 m = Matrix4::rotationZ(std::numbers::pi / 2);
  m.scale(2, 2);
  t.pumpWidget(Center({.child = Transform({.transform = m,
                                           .alignment = Alignment::center(),
                                           .child = SizedBox({.width = 100,
                                                              .height = 40,
                                                              .child = Row({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                            .children = {
                                                                                SizedBox({.width = 50, .child = ColoredBox({.key = ValueKey("left"), .color = Color(0xFFFF0000)})}),
                                                                                SizedBox({.width = 50, .child = ColoredBox({.key = ValueKey("right"), .color = Color(0xFF0000FF)})}),
                                                                            }})})})}));
  // The 100x40 box, doubled and turned a quarter clockwise about its centre (200, 200),
  // spans x 160..240 and y 100..300; its left half is now the upper half.
  auto hitKey = [&](Offset p) -> std::string {
    for (RenderObject* r : t.hitTest(p)) {
      if (r == &t.renderObject(find::byKey(ValueKey("left")))) return "left";
      if (r == &t.renderObject(find::byKey(ValueKey("right")))) return "right";
    }
    return "none";
  };
  EXPECT_EQ(hitKey({200, 120}), "left");
  EXPECT_EQ(hitKey({200, 280}), "right");
  EXPECT_EQ(hitKey({150, 200}), "none");  // outside the turned box, inside the untransformed one
  EXPECT_EQ(hitKey({235, 150}), "left");
  EXPECT_EQ(t.getRect(find::byKey(ValueKey("left"))), Rect::fromLTRB(160, 100, 240, 200));
}

TEST(Layout, ConstraintsOfSizedAlignedAndFractionalBoxes) {
  WidgetTester t({400, 300});
  t.pumpWidget(Center({.child = SizedBox({.width = 200,
                                          .height = 100,
                                          .child = FractionallySizedBox({.widthFactor = 0.5,
                                                                         .heightFactor = 0.25,
                                                                         .child = box("f", std::nullopt, std::nullopt)})})}));
  EXPECT_EQ(t.getRect(find::byKey(ValueKey("f"))), Rect::fromLTWH(150, 137.5, 100, 25));
  t.pumpWidget(Center({.child = AspectRatio({.aspectRatio = 2, .child = box("ar", std::nullopt, std::nullopt)})}));
  EXPECT_EQ(t.getSize(find::byKey(ValueKey("ar"))), (Size{400, 200}));
  t.pumpWidget(Align({.alignment = Alignment::bottomRight(), .child = box("br", 30, 20)}));
  EXPECT_EQ(t.getRect(find::byKey(ValueKey("br"))), Rect::fromLTWH(370, 280, 30, 20));
}

}  // namespace
}  // namespace tarvik::engine
