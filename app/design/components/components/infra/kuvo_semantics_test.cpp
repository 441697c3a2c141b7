#include "app/design/components/components/infra/kuvo_semantics.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace kuvo_semantics_test {

/// The semantics tree's nodes below the root, depth first.
std::vector<engine::SemanticsNode> nodesOf(engine::WidgetTester& t) {
  std::vector<engine::SemanticsNode> out;
  const engine::SemanticsNode root = t.binding().semanticsOwner().tree();
  for (const auto& child : root.children) child.visit([&](const engine::SemanticsNode& n) { out.push_back(n); });
  return out;
}

TEST(KuvoSemantics, RolesApplyOnlyWhenTheirPreconditionHolds) {
  struct Case {
    const char* name;
    KuvoSemantics::Props props;
    engine::SemanticsRole role;
  };
  const std::vector<Case> cases = {
      {"a landmark without a label", {.role = CoreSemanticRole::main, .label = ""}, engine::SemanticsRole::none},
      {"a landmark with a label", {.role = CoreSemanticRole::main, .label = "Editor"}, engine::SemanticsRole::main},
      {"a checkable menu item without a checked state", {.role = CoreSemanticRole::menuItemCheckbox, .label = "Wrap"},
       engine::SemanticsRole::none},
      {"a checkable menu item with one",
       {.role = CoreSemanticRole::menuItemCheckbox, .label = "Wrap", .checked = false},
       engine::SemanticsRole::menuItemCheckbox},
      {"a tab, which needs a tap action", {.role = CoreSemanticRole::tab, .label = "Files", .selected = true},
       engine::SemanticsRole::none},
      {"a progress bar, which needs a value range", {.role = CoreSemanticRole::progressBar, .label = "Build"},
       engine::SemanticsRole::none},
      {"a role without a precondition", {.role = CoreSemanticRole::dialog, .label = "Save"}, engine::SemanticsRole::dialog},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::WidgetTester t;
    KuvoSemantics::Props props = c.props;
    props.child = engine::SizedBox({.width = 10, .height = 10});
    t.pumpWidget(KuvoSemantics(std::move(props)));
    const auto nodes = nodesOf(t);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].properties.role, c.role);
    EXPECT_EQ(nodes[0].properties.checked, c.props.checked) << "the states are kept either way";
    EXPECT_EQ(nodes[0].properties.selected, c.props.selected);
  }
}

TEST(KuvoSemantics, FlagRolesSetTheirFlags) {
  engine::WidgetTester t;
  t.pumpWidget(engine::Column(
      {.children = {KuvoSemantics({.role = CoreSemanticRole::menuItemRadio, .label = "Light", .checked = true,
                                   .child = engine::SizedBox({.width = 10, .height = 10})}),
                    KuvoSemantics({.role = CoreSemanticRole::status, .label = "Saved",
                                   .child = engine::SizedBox({.width = 10, .height = 10})}),
                    KuvoSemantics({.role = CoreSemanticRole::group, .explicitChildNodes = true,
                                   .child = engine::Column({.children = {engine::Text("first"), engine::Text("second")}})})}}));
  const engine::SemanticsNode root = t.binding().semanticsOwner().tree();
  ASSERT_EQ(root.children.size(), 3u);
  EXPECT_TRUE(root.children[0].properties.inMutuallyExclusiveGroup);
  EXPECT_EQ(root.children[0].properties.role, engine::SemanticsRole::menuItemRadio);
  EXPECT_TRUE(root.children[1].properties.liveRegion);
  EXPECT_EQ(root.children[2].children.size(), 2u) << "a group is a container of its own nodes";
}

TEST(KuvoSemantics, PresentationHidesTheWholeSubtreeEvenWithALabel) {
  engine::WidgetTester t;
  t.pumpWidget(KuvoSemantics({.role = CoreSemanticRole::presentation, .label = "Decoration", .checked = true,
                              .child = engine::Text("inner")}));
  EXPECT_TRUE(nodesOf(t).empty());
  EXPECT_TRUE(t.binding().semanticsOwner().findByLabel("inner").empty());
  EXPECT_TRUE(t.binding().semanticsOwner().findByLabel("Decoration").empty());
}

}  // namespace kuvo_semantics_test
}  // namespace tarvik::kit
