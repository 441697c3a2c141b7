#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <gtest/gtest.h>

namespace tarvik::engine {
namespace {

TEST(Semantics, TreeCarriesRolesLabelsFlagsAndActions) {
  WidgetTester t;
  int taps = 0;
  t.pumpWidget(Column({.children = {
                           Semantics({.properties = {.enabled = true, .button = true},
                                      .actions = {{SemanticsAction::tap, [&] { ++taps; }}},
                                      .child = Text("저장")}),
                           Semantics({.properties = {.role = SemanticsRole::slider, .value = "37%", .increasedValue = "47%"},
                                      .actions = {{SemanticsAction::increase, [] {}}},
                                      .child = SizedBox({.width = 10, .height = 10})}),
                           Semantics({.properties = {.liveRegion = true}, .child = Text("2 errors")}),
                           ExcludeSemantics({.child = Text("decoration")}),
                           Semantics({.container = true, .explicitChildNodes = true,
                                      .child = Column({.children = {Text("first"), Text("second")}})}),
                       }}));
  SemanticsOwner& owner = t.binding().semanticsOwner();
  const SemanticsNode root = owner.tree();
  ASSERT_EQ(root.children.size(), 4u);
  const SemanticsNode& save = root.children[0];
  EXPECT_EQ(save.label(), "저장") << "text below a node labels it";
  EXPECT_TRUE(save.properties.button);
  EXPECT_TRUE(save.hasAction(SemanticsAction::tap));
  EXPECT_EQ(save.rect, t.getRect(find::text("저장")));
  EXPECT_EQ(root.children[1].properties.value, std::optional<std::string>("37%"));
  EXPECT_TRUE(root.children[2].properties.liveRegion);
  EXPECT_EQ(root.children[3].children.size(), 2u) << "explicit child nodes keep their own labels";
  EXPECT_TRUE(owner.findByLabel("decoration").empty());
  ASSERT_EQ(owner.findByLabel("저장").size(), 1u);
  EXPECT_TRUE(owner.performAction(owner.findByLabel("저장").front().id, SemanticsAction::tap));
  EXPECT_FALSE(owner.performAction(owner.findByLabel("저장").front().id, SemanticsAction::longPress));
  EXPECT_EQ(taps, 1);
  owner.announce("Picked up.");
  EXPECT_EQ(owner.announcements(), std::vector<std::string>{"Picked up."});
}

TEST(Semantics, BlockSemanticsHidesWhatLiesBehindAModalBarrier) {
  WidgetTester t;
  t.pumpWidget(Stack({.children = {Text("page"), BlockSemantics({.child = Center({.child = Text("dialog")})})}}));
  const SemanticsNode root = t.binding().semanticsOwner().tree();
  std::vector<std::string> labels;
  root.visit([&](const SemanticsNode& n) {
    if (!n.label().empty()) labels.push_back(n.label());
  });
  EXPECT_EQ(labels, std::vector<std::string>{"dialog"});
}

}  // namespace
}  // namespace tarvik::engine
