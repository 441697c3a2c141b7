#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focusable_action_detector.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::engine {
namespace {

using K = LogicalKeyboardKey;

/// A 40x20 focusable box that records activations under its name.
WidgetRef button(const std::string& name, std::vector<std::string>* log, FocusNode* node = nullptr, bool enabled = true) {
  return FocusableActionDetector(
      {.key = ValueKey(name),
       .enabled = enabled,
       .focusNode = node,
       .actions = {makeAction<ActivateIntent>([name, log](const ActivateIntent&) { log->push_back(name); })},
       .child = SizedBox({.width = 40, .height = 20})});
}

std::string focusedName(WidgetTester& t) {
  FocusNode* f = t.binding().focusManager().primaryFocus();
  if (!f || !f->context()) return "none";
  std::string name = "?";
  f->context()->visitAncestorElements([&](Element& e) {
    if (dynamic_cast<const FocusableActionDetector*>(&e.widget())) {
      name = e.widget().key().describe();
      return false;
    }
    return true;
  });
  return name;
}

TEST(Focus, TabFollowsReadingOrderKeepsGroupsTogetherAndWraps) {
  FocusNode first;  // outlives the tree that uses it
  WidgetTester t;
  std::vector<std::string> log;
  // Tree order differs from reading order: b sits left of a in the same row. The group
  // on the right is ordered explicitly and traversed as one unit.
  t.pumpWidget(DefaultShortcutsAndActions(
      {.child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                        .children = {
                            Row({.children = {button("b", &log, &first), SizedBox({.width = 10}), button("a", &log),
                                              SizedBox({.width = 10}),
                                              FocusTraversalGroup(
                                                  {.policy = std::make_shared<OrderedTraversalPolicy>(),
                                                   .child = Row({.children = {
                                                                     FocusTraversalOrder({.order = 2, .child = button("g2", &log)}),
                                                                     FocusTraversalOrder({.order = 1, .child = button("g1", &log)}),
                                                                 }})})}}),
                            Row({.children = {button("c", &log), Focus({.skipTraversal = true, .child = button("skipped", &log)})}}),
                        }})}));
  first.requestFocus();
  t.pump();
  std::vector<std::string> order{focusedName(t)};
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(t.sendKeyEvent(K::tab));
    t.pump();
    order.push_back(focusedName(t));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"[<'b'>]", "[<'a'>]", "[<'g1'>]", "[<'g2'>]", "[<'c'>]", "[<'skipped'>]"}))
      << "a Focus with skipTraversal wraps a detector whose own node still traverses";
  t.sendKeyEvent(K::tab);
  t.pump();
  EXPECT_EQ(focusedName(t), "[<'b'>]");
  t.sendKeyEvent(K::tab, {.shift = true});
  t.pump();
  EXPECT_EQ(focusedName(t), "[<'skipped'>]");
}

TEST(Focus, ShortcutsReachTheNearestEnabledActionFromTheFocusedNode) {
  FocusNode okNode, offNode;
  WidgetTester t;
  std::vector<std::string> log;
  t.pumpWidget(DefaultShortcutsAndActions(
      {.child = Actions({.actions = {makeAction<DismissIntent>([&](const DismissIntent&) { log.push_back("dismiss"); })},
                         .child = Row({.children = {button("ok", &log, &okNode), button("off", &log, &offNode, false)}})})}));
  okNode.requestFocus();
  t.pump();
  EXPECT_TRUE(t.sendKeyEvent(K::enter));
  EXPECT_TRUE(t.sendKeyEvent(K::space));
  EXPECT_TRUE(t.sendKeyEvent(K::escape));
  EXPECT_FALSE(t.sendKeyEvent(K::f2)) << "no shortcut: the host may use the key";
  EXPECT_FALSE(t.sendKeyEvent(K::enter, {.control = true})) << "modifiers must match exactly";
  EXPECT_EQ(log, (std::vector<std::string>{"ok", "ok", "dismiss"}));
}

// A view that rebuilds its field inside another parent (an error line appears around it,
// say) hands the same node to a new focus widget, and the old one goes after the new one
// took the node: the node takes the focus at a click in a later frame.
TEST(Focus, AGivenNodeBuiltAnewElsewhereStillTakesTheFocus) {
  FocusNode node;
  WidgetTester t;
  bool wrapped = false;
  auto build = [&] {
    WidgetRef field = Focus({.focusNode = &node, .child = SizedBox({.width = 40, .height = 20})});
    return Column({.children = {wrapped ? WidgetRef(Padding({.padding = EdgeInsets::all(2), .child = field})) : field}});
  };
  t.pumpWidget(build());
  wrapped = true;
  t.pumpWidget(build());
  t.pump();
  node.requestFocus();
  t.pump();
  EXPECT_TRUE(node.hasFocus());
  EXPECT_EQ(t.binding().focusManager().primaryFocus(), &node);
}

TEST(Focus, AutofocusAfterTheFrameAndFocusReturnsWhenTheFocusedWidgetGoes) {
  FocusNode opener;
  WidgetTester t;
  std::vector<std::string> log;
  bool showDialog = false;
  auto build = [&] {
    return DefaultShortcutsAndActions(
        {.child = Column({.children = {
                              button("opener", &log, &opener),
                              showDialog ? WidgetRef(FocusScope({.child = FocusableActionDetector(
                                                                     {.key = ValueKey("dialog"),
                                                                      .autofocus = true,
                                                                      .child = SizedBox({.width = 40, .height = 20})})}))
                                         : WidgetRef(SizedBox({})),
                          }})});
  };
  t.pumpWidget(build());
  opener.requestFocus();
  t.pump();
  showDialog = true;
  t.pumpWidget(build());
  EXPECT_EQ(focusedName(t), "[<'opener'>]") << "autofocus waits for the frame";
  t.pump();
  EXPECT_EQ(focusedName(t), "[<'dialog'>]");
  showDialog = false;
  t.pumpWidget(build());
  t.pump();
  EXPECT_EQ(focusedName(t), "[<'opener'>]");
}

TEST(Focus, HighlightShowsOnlyWhileTheKeyboardIsInUse) {
  FocusNode node;
  WidgetTester t;
  std::vector<bool> shown;
  t.pumpWidget(DefaultShortcutsAndActions(
      {.child = Center({.child = FocusableActionDetector(
                            {.focusNode = &node,
                             .onShowFocusHighlight = [&](bool s) { shown.push_back(s); },
                             .child = GestureDetector({.onTapDown = [&](const TapDownDetails&) { node.requestFocus(); },
                                                       .behavior = HitTestBehavior::opaque,
                                                       .child = SizedBox({.width = 40, .height = 20})})})})}));
  t.tapAt({400, 300});  // focus by pointer: no highlight
  t.pump(std::chrono::milliseconds(200));
  EXPECT_TRUE(node.hasFocus());
  EXPECT_TRUE(shown.empty());
  t.sendKeyEvent(K::shiftLeft);  // any key switches to keyboard mode
  EXPECT_EQ(shown, (std::vector<bool>{true}));
  t.tapAt({5, 5});  // a pointer elsewhere hides it again
  EXPECT_EQ(shown, (std::vector<bool>{true, false}));
}

TEST(Focus, ExcludeFocusKeepsDescendantsOutAndUnfocusReturnsToTheScope) {
  FocusNode inside, outside;
  WidgetTester t;
  std::vector<std::string> log;
  t.pumpWidget(Column({.children = {ExcludeFocus({.child = button("in", &log, &inside)}), button("out", &log, &outside)}}));
  inside.requestFocus();
  t.pump();
  EXPECT_FALSE(inside.hasFocus());
  outside.requestFocus();
  t.pump();
  EXPECT_TRUE(outside.hasFocus());
  outside.unfocus();
  t.pump();
  EXPECT_FALSE(outside.hasFocus());
  EXPECT_EQ(t.binding().focusManager().primaryFocus(), &t.binding().focusManager().rootScope());
}

TEST(Focus, ArrowKeysMoveToTheNearestNodeInThatDirection) {
  FocusNode start;
  WidgetTester t;
  std::vector<std::string> log;
  // a b
  // c
  //   d     (under b and lower than c; from d, Left finds c, the nearest across)
  t.pumpWidget(DefaultShortcutsAndActions(
      {.child = Stack({.children = {
                           Positioned({.left = 0, .top = 0, .child = button("a", &log, &start)}),
                           Positioned({.left = 100, .top = 0, .child = button("b", &log)}),
                           Positioned({.left = 0, .top = 100, .child = button("c", &log)}),
                           Positioned({.left = 100, .top = 130, .child = button("d", &log)}),
                       }})}));
  start.requestFocus();
  t.pump();
  const std::vector<std::pair<LogicalKeyboardKey, std::string>> steps{
      {K::arrowRight, "[<'b'>]"}, {K::arrowDown, "[<'d'>]"}, {K::arrowLeft, "[<'c'>]"},
      {K::arrowUp, "[<'a'>]"},    {K::arrowUp, "[<'a'>]"},   {K::arrowDown, "[<'c'>]"}};
  for (const auto& [key, want] : steps) {
    t.sendKeyEvent(key);
    t.pump();
    EXPECT_EQ(focusedName(t), want);
  }
}

}  // namespace
}  // namespace tarvik::engine
