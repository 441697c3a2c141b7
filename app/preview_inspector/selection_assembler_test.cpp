#include "app/preview_inspector/selection_assembler.hpp"

#include "app/preview_inspector/fake_vm_app.hpp"
#include "app/preview_inspector/inspector_session.hpp"
#include "app/preview_inspector/project_paths.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using testing::fakeNode;
using testing::Json;

const std::string kAssemblyHome = "file:///home/me/app/lib/home.dart";
const std::string kAssemblyToolkit = "file:///sdk/flutter/lib/src/widgets/basic.dart";

class SelectionAssemblerTest : public ::testing::Test {
 protected:
  SelectionAssemblerTest() {
    // MyApp > MaterialApp > HomePage > Padding > [Text, RichText]
    padding = fakeNode("pad", "Padding", false, kAssemblyToolkit, 1, 1,
                       {fakeNode("txt", "Text", true, kAssemblyHome, 14, 9), fakeNode("rich", "RichText", false, kAssemblyToolkit)});
    home = fakeNode("home", "HomePage", true, kAssemblyHome, 10, 5, {padding});
    app.tree = fakeNode("root", "MyApp", true, "file:///home/me/app/lib/main.dart", 5, 3,
                        {fakeNode("mat", "MaterialApp", false, kAssemblyToolkit, 1, 1, {home})});
  }

  std::optional<PreviewSelection> fromSummary(const Json& node) {
    SelectionAssembler assembler(session, paths);
    return loop.runUntilComplete(assembler.fromSummary(*InspectorNode::tryParse(node)));
  }

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  testing::FakeVmApp app;
  InspectorSession session{std::make_shared<testing::FakeVmClient>(app), clock, "isolates/1", testing::kFullInspector,
                           "tarvik-preview-00000001", "file:///__tarvik_preview_inspector__/00000002/"};
  ProjectPaths paths{"/home/me/app"};
  Json padding, home;
};

TEST_F(SelectionAssemblerTest, ProjectElementGetsLocationPathTextAndSize) {
  app.raw = home;
  app.properties["txt"] = Json::array({Json{{"name", "data"}, {"value", "안녕하세요"}}});
  const auto selection = fromSummary(home);
  ASSERT_TRUE(selection);
  EXPECT_TRUE(selection->isProject);
  EXPECT_EQ(selection->location, (PreviewSourceLocation{"lib/home.dart", 10, 5}));
  ASSERT_EQ(selection->path.size(), 2u);
  EXPECT_EQ(selection->path[0].widgetType, "MyApp");
  EXPECT_EQ(selection->path[1].valueId, "home");
  EXPECT_EQ(selection->bounds, (PreviewBounds{100.0, 40.5}));
  EXPECT_EQ(selection->substitutedFrom, std::nullopt);
  EXPECT_EQ(selection->text, std::nullopt);  // its Text is a grandchild, not a child
  EXPECT_EQ(session.issued("home"), (InspectorSession::Issued{std::string("lib/home.dart:10:5"), "HomePage"}));
  EXPECT_TRUE(session.isIssued("root"));
}

TEST_F(SelectionAssemblerTest, ToolkitClickIsReplacedByTheNearestProjectElement) {
  app.raw = fakeNode("rich", "RichText", false, kAssemblyToolkit);
  const auto selection = fromSummary(padding);
  ASSERT_TRUE(selection);
  EXPECT_EQ(selection->valueId, "home");
  EXPECT_EQ(selection->substitutedFrom, "RichText");
  EXPECT_EQ(selection->path.back().valueId, "home");
  EXPECT_TRUE(selection->isProject);

  // Without a differing raw element the summary element's own type is noted.
  app.raw = padding;
  EXPECT_EQ(fromSummary(padding)->substitutedFrom, "Padding");
}

TEST_F(SelectionAssemblerTest, DisagreeingAnswersGiveNothing) {
  app.raw = fakeNode("other", "Card", true, kAssemblyHome, 30, 1);
  EXPECT_EQ(fromSummary(home), std::nullopt);
  app.raw = nullptr;
  EXPECT_EQ(fromSummary(home), std::nullopt);
}

TEST_F(SelectionAssemblerTest, TextIsTakenFromTextChildrenAndClipped) {
  std::string long201;
  for (int i = 0; i < 201; ++i) long201 += "글";
  app.properties["txt"] = Json::array({Json{{"name", "data"}, {"value", long201}}});
  // A Label without text of its own: its Text child gives the text.
  const auto text = fakeNode("label", "Label", true, kAssemblyHome, 20, 3, {fakeNode("txt", "Text", true, kAssemblyHome, 21, 5)});
  app.tree = fakeNode("root", "MyApp", true, "file:///home/me/app/lib/main.dart", 5, 3, {text});
  app.raw = text;
  const auto selection = fromSummary(text);
  ASSERT_TRUE(selection && selection->text);
  EXPECT_EQ(*selection->text, SelectionAssembler::clipText(long201));
  EXPECT_TRUE(selection->text->ends_with("…"));
}

TEST_F(SelectionAssemblerTest, FindPrefersTheLongerSharedPathTail) {
  const auto card = [](const std::string& id) { return fakeNode(id, "Card", true, kAssemblyHome, 30, 1); };
  const Json tree = fakeNode("root", "MyApp", true, "file:///home/me/app/lib/main.dart", 5, 3,
                             {fakeNode("a", "ListA", true, kAssemblyHome, 1, 1, {card("c1")}),
                              fakeNode("b", "ListB", true, kAssemblyHome, 2, 1, {card("c2")})});
  SelectionAssembler assembler(session, paths);
  const auto root = *InspectorNode::tryParse(tree, true);
  const PreviewSourceLocation at{"lib/home.dart", 30, 1};
  EXPECT_EQ(assembler.find(root, {"Card", at, {"MyApp", "ListB", "Card"}})->node.valueId, "c2");
  EXPECT_EQ(assembler.find(root, {"Card", at, {"Other", "Card"}})->node.valueId, "c1");  // tie: first in walk
  EXPECT_FALSE(assembler.find(root, {"Card", {"lib/home.dart", 31, 1}, {"Card"}}));
  const auto match = assembler.find(root, {"Card", at, {"ListB", "Card"}});
  ASSERT_EQ(match->chain.size(), 3u);
  const auto selection = loop.runUntilComplete(assembler.fromMatch(*match));
  EXPECT_EQ(selection.valueId, "c2");
  EXPECT_EQ(selection.path.size(), 3u);
}

TEST(PreviewResolveQuery, OnlyProjectSelectionsCanBeFoundAgain) {
  PreviewSelection selection{"id", "Card", std::nullopt, std::nullopt, {}, std::nullopt, false, std::nullopt};
  EXPECT_EQ(PreviewResolveQuery::fromSelection(selection), std::nullopt);
  selection.location = PreviewSourceLocation{"lib/a.dart", 1, 2};
  selection.path = {{"r", "MyApp", std::nullopt}, {"id", "Card", selection.location}};
  EXPECT_EQ(PreviewResolveQuery::fromSelection(selection),
            (PreviewResolveQuery{"Card", {"lib/a.dart", 1, 2}, {"MyApp", "Card"}}));
}

}  // namespace
}  // namespace tarvik
