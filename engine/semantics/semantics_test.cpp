#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

/// A node and its subtree, a line each, for a readable difference when two trees differ.
/// Ids are left out: two trees give theirs in their own order.
std::string described(const SemanticsNode& n, int depth = 0) {
  std::ostringstream out;
  out << std::string(std::size_t(depth) * 2, ' ') << "role " << int(n.properties.role) << " '"
      << n.label() << "' " << n.rect << " value " << n.properties.value.value_or("-") << " checked "
      << (n.properties.checked ? int(*n.properties.checked) : -1) << " enabled "
      << (n.properties.enabled ? int(*n.properties.enabled) : -1) << " actions";
  for (SemanticsAction a : n.actions) out << ' ' << int(a);
  out << '\n';
  for (const auto& c : n.children) out << described(c, depth + 1);
  return out.str();
}

SemanticsNode withoutIds(SemanticsNode n) {
  n.id = 0;
  for (auto& c : n.children) c = withoutIds(std::move(c));
  return n;
}

/// Ids by label: what a reader holds on to between changes.
std::map<std::string, int> idsByLabel(const SemanticsNode& root) {
  std::map<std::string, int> out;
  root.visit([&](const SemanticsNode& n) {
    if (!n.label().empty()) out[n.label()] = n.id;
  });
  return out;
}

WidgetRef labelled(const std::string& key, std::string label) {
  return Semantics({.key = ValueKey(key), .properties = {.label = std::move(label)}, .child = SizedBox({.width = 20, .height = 10})});
}

/// A page, a barrier that may hide it, and what lies above the barrier.
WidgetRef barrier(bool blocking) {
  return Stack({.children = {Column({.children = {labelled("p", "page"), labelled("b", "page button")}}),
                             BlockSemantics({.blocking = blocking, .child = Center({.child = labelled("d", "dialog")})}),
                             labelled("a", "above the barrier"), labelled("m", "and more")}});
}

TEST(Semantics, ATreeKeptAcrossChangesEqualsOneBuiltAfresh) {
  struct Change {
    const char* name;
    /// The tree before or after the change; `moving` keys what moves with its state.
    std::function<WidgetRef(bool after, const GlobalKey& moving)> build;
  };
  const std::vector<Change> changes = {
      {"a text changes",
       [](bool after, const GlobalKey&) {
         return Column({.children = {Semantics({.properties = {.button = true}, .child = Text(after ? "Saved" : "Save")}),
                                     Text(after ? "Ln 2" : "Ln 1"), Text("README.md")}});
       }},
      {"a child comes between two others",
       [](bool after, const GlobalKey&) {
         std::vector<WidgetRef> children{labelled("a", "first"), labelled("c", "last")};
         if (after) children.insert(children.begin() + 1, labelled("b", "middle"));
         return Column({.children = std::move(children)});
       }},
      {"children are reordered",
       [](bool after, const GlobalKey&) {
         std::vector<WidgetRef> children{labelled("a", "one"), labelled("b", "two"), labelled("c", "three")};
         if (after) std::rotate(children.begin(), children.begin() + 2, children.end());
         return Column({.children = std::move(children)});
       }},
      {"a node's flags and actions change",
       [](bool after, const GlobalKey&) {
         SemanticsActionHandlers actions;
         actions[after ? SemanticsAction::increase : SemanticsAction::tap] = [] {};
         return Column({.children = {Semantics({.properties = {.label = std::string("box"), .enabled = !after, .checked = after},
                                                .actions = std::move(actions),
                                                .child = SizedBox({.width = 10, .height = 10})}),
                                     labelled("x", "unchanged")}});
       }},
      {"a subtree moves to another parent",
       [](bool after, const GlobalKey& moving) {
         WidgetRef subtree = Semantics({.key = moving,
                                        .container = true,
                                        .explicitChildNodes = true,
                                        .child = Column({.children = {Text("moved"), labelled("m", "inside")}})});
         const auto group = [](std::string label, WidgetRef child) {
           return Semantics({.properties = {.label = std::move(label)}, .container = true, .explicitChildNodes = true,
                             .child = Column({.children = {std::move(child)}})});
         };
         return Column({.children = {group("left", after ? WidgetRef(SizedBox({})) : subtree),
                                     group("right", after ? subtree : WidgetRef(SizedBox({})))}});
       }},
      {"an unchanged subtree moves on the screen",
       [](bool after, const GlobalKey&) {
         return Column({.children = {SizedBox({.height = after ? 40.0 : 0.0}),
                                     Semantics({.container = true, .explicitChildNodes = true,
                                                .child = Column({.children = {Text("row 1"), Text("row 2")}})})}});
       }},
      {"a semantics boundary appears",
       [](bool after, const GlobalKey&) {
         return Column({.children = {Semantics({.container = after,
                                                .child = Column({.children = {Text("name"), Text("e-mail")}})}),
                                     Text("after")}});
       }},
      {"what lies behind a barrier is hidden", [](bool after, const GlobalKey&) { return barrier(after); }},
      {"what lies behind a barrier in a group is hidden",
       [](bool after, const GlobalKey&) {
         return Semantics({.container = true, .explicitChildNodes = true, .child = barrier(after)});
       }},
      {"a subtree is excluded",
       [](bool after, const GlobalKey&) {
         return Column({.children = {ExcludeSemantics({.excluding = after, .child = Column({.children = {Text("decor"), labelled("d", "inner")}})}),
                                     Text("kept")}});
       }},
  };
  for (const Change& change : changes) {
    WidgetTester t;
    const GlobalKey moving("moving");
    SemanticsOwner& owner = t.binding().semanticsOwner();
    t.pumpWidget(change.build(false, moving));
    std::map<std::string, int> before = idsByLabel(owner.tree());
    // There and back twice: what a build keeps must hold for the builds after it too.
    for (const bool after : {true, false, true, false}) {
      SCOPED_TRACE(std::string(change.name) + (after ? "" : ", undone"));
      t.pumpWidget(change.build(after, moving));
      const SemanticsNode kept = owner.tree();
      WidgetTester afresh;
      const GlobalKey elsewhere("moving elsewhere");
      afresh.pumpWidget(change.build(after, elsewhere));
      const SemanticsNode built = afresh.binding().semanticsOwner().tree();
      EXPECT_EQ(described(kept), described(built));
      EXPECT_TRUE(withoutIds(kept) == withoutIds(built));
      const std::map<std::string, int> now = idsByLabel(kept);
      for (const auto& [label, id] : now)
        if (before.count(label)) EXPECT_EQ(before.at(label), id) << label << " kept its node";
      before = now;
    }
  }
}

TEST(Semantics, AFrameThatChangesNothingKeepsTheTreeAndActionsRunTheLatestHandlers) {
  WidgetTester t;
  std::vector<int> tapped;
  const auto build = [&](int version, bool withButton) {
    std::vector<WidgetRef> children{Text("title")};
    if (withButton)
      children.push_back(Semantics({.properties = {.label = std::string("save"), .button = true},
                                    .actions = {{SemanticsAction::tap, [&tapped, version] { tapped.push_back(version); }}},
                                    .child = SizedBox({.width = 10, .height = 10})}));
    return Column({.children = std::move(children)});
  };
  SemanticsOwner& owner = t.binding().semanticsOwner();
  t.pumpWidget(build(1, true));
  const int id = owner.findByLabel("save").front().id;
  const std::uint64_t generation = owner.generation();
  t.pump();
  owner.tree();
  EXPECT_EQ(owner.generation(), generation) << "nothing changed";

  // The same tree from new closures: the tap runs the new one.
  t.pumpWidget(build(2, true));
  owner.tree();
  EXPECT_EQ(owner.generation(), generation);
  EXPECT_TRUE(owner.performAction(id, SemanticsAction::tap));
  EXPECT_EQ(tapped, std::vector<int>{2});

  t.pumpWidget(build(3, false));
  owner.tree();
  EXPECT_GT(owner.generation(), generation);
  EXPECT_FALSE(owner.performAction(id, SemanticsAction::tap)) << "a node that is gone takes no actions";
  EXPECT_EQ(tapped, std::vector<int>{2});
}

}  // namespace
}  // namespace tarvik::engine
