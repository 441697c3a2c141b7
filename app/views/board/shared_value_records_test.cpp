// Equality, hashing and printed forms of the small records the shared views pass around.
#include "app/views/board/flexi_board_model.hpp"
#include "app/views/disposition_request.hpp"
#include "app/views/file_tree_outline.hpp"
#include "app/views/graph/graph_controller.hpp"
#include "app/views/tarvik_artwork.hpp"
#include "app/views/tarvik_command.hpp"
#include "app/views/tarvik_tab_chip.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace tarvik {
namespace shared_value_records_test {

using namespace views;

template <class T>
std::string printed(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

template <class T>
std::size_t hashOf(const T& value) {
  return std::hash<T>{}(value);
}

/// Each row: two values that must compare equal and hash alike, and one that must differ.
template <class T>
void expectEqualityRow(const char* name, const T& a, const T& same, const T& other) {
  SCOPED_TRACE(name);
  EXPECT_EQ(a, same);
  EXPECT_EQ(hashOf(a), hashOf(same));
  EXPECT_NE(a, other);
}

TEST(SharedValueRecords, EqualityAndHashFollowTheirIdentifyingFields) {
  const auto noop = [] {};
  expectEqualityRow("command: id only", TarvikCommand({.id = "editor.save", .label = "저장", .handler = noop}),
                    TarvikCommand({.id = "editor.save", .label = "Save", .handler = {}, .hasHandler = false}),
                    TarvikCommand({.id = "editor.saveAll", .label = "저장"}));
  expectEqualityRow("key stroke: canonical form",
                    TarvikKeyStroke({TarvikModifier::shift, TarvikModifier::control}, "P"),
                    TarvikKeyStroke({TarvikModifier::control, TarvikModifier::shift}, "p"),
                    TarvikKeyStroke({TarvikModifier::control}, "p"));
  expectEqualityRow("running session", TarvikRunningSession{"dart run"}, TarvikRunningSession{"dart run"},
                    TarvikRunningSession{"flutter test"});
  expectEqualityRow("disposition failure", TarvikDispositionFailure{"lib/a.dart", "denied"},
                    TarvikDispositionFailure{"lib/a.dart", "denied"},
                    TarvikDispositionFailure{"lib/a.dart", "disk full"});
  expectEqualityRow("tree node: reason does not count",
                    TarvikTreeNode{"secrets/?", TarvikNodeKind::unreadable, "권한 없음"},
                    TarvikTreeNode{"secrets/?", TarvikNodeKind::unreadable, "다른 이유"},
                    TarvikTreeNode{"secrets/?", TarvikNodeKind::file, "권한 없음"});
  const TarvikTreeNode lib{"lib", TarvikNodeKind::directory, std::nullopt};
  expectEqualityRow("tree row: expanded counts", TarvikTreeRow{lib, 1, true}, TarvikTreeRow{lib, 1, true},
                    TarvikTreeRow{lib, 1, false});

  using Card = FlexiBoardCard<std::shared_ptr<const std::string>>;
  auto value = std::make_shared<const std::string>("session");
  auto lookalike = std::make_shared<const std::string>("session");
  expectEqualityRow("card: value by identity", Card{"a", value, {}, {}}, Card{"a", value, {}, {}},
                    Card{"a", lookalike, {}, {}});
  auto column = [&](std::vector<std::string> ids) {
    std::vector<Card> cards;
    for (auto& id : ids) cards.push_back(Card{id, value, {}, {}});
    return FlexiBoardColumn<std::shared_ptr<const std::string>>{"0", "대기", std::move(cards)};
  };
  expectEqualityRow("column: cards in order", column({"a", "b"}), column({"a", "b"}), column({"b", "a"}));
  using Board = FlexiBoardBoard<std::shared_ptr<const std::string>>;
  auto columnRef = [&](std::vector<std::string> ids) {
    return std::make_shared<const FlexiBoardColumn<std::shared_ptr<const std::string>>>(column(std::move(ids)));
  };
  expectEqualityRow("board: columns element-wise", Board{"sessions", "작업 보드", {columnRef({"a"})}},
                    Board{"sessions", "작업 보드", {columnRef({"a"})}},
                    Board{"sessions", "작업 보드", {columnRef({"a"}), columnRef({})}});
  using Move = FlexiBoardMove<std::shared_ptr<const std::string>>;
  const Card card{"a", value, {}, {}};
  expectEqualityRow("move", Move{card, "sessions", "sessions", "0", "0", 0, 2},
                    Move{card, "sessions", "sessions", "0", "0", 0, 2},
                    Move{card, "sessions", "sessions", "0", "0", 0, 1});
}

TEST(SharedValueRecords, GraphNodesCompareByIdentity) {
  auto a = std::make_shared<GraphNode>(GraphNode{.id = "centre", .label = "Centre"});
  auto twin = std::make_shared<GraphNode>(*a);
  EXPECT_NE(a, twin);
  EXPECT_EQ(a, a);
}

TEST(SharedValueRecords, PrintedForms) {
  const TarvikTreeNode lib{"lib/src", TarvikNodeKind::directory, std::nullopt};
  struct Row {
    std::string got;
    std::string want;
  };
  for (const auto& row : std::vector<Row>{
           {printed(TarvikCommand({.id = "editor.save", .label = "저장"})), "TarvikCommand(editor.save)"},
           {printed(TarvikKeyStroke({TarvikModifier::shift, TarvikModifier::control}, "P")), "control+shift+p"},
           {printed(TarvikKeyStroke({}, "F5")), "f5"},
           {printed(lib), "TarvikTreeNode(lib/src)"},
           {printed(TarvikTreeRow{lib, 2, false}), "TarvikTreeRow(lib/src, depth: 2)"},
           {printed(*std::make_shared<GraphNode>(GraphNode{.id = "centre"})), "GraphNode(centre)"},
           {platform::enumToString(TarvikClosePurpose::quitApp), "TarvikClosePurpose.quitApp"},
           {platform::enumToString(TarvikDispositionChoice::discardFailedAndContinue),
            "TarvikDispositionChoice.discardFailedAndContinue"},
           {platform::enumToString(TarvikDispositionPhase::saving), "TarvikDispositionPhase.saving"},
           {platform::enumToString(TarvikTabChipVariant::editor), "TarvikTabChipVariant.editor"},
           {printed(TarvikEditorGlyph::neutralDot), "TarvikEditorGlyph.neutralDot"},
           {printed(TarvikWorkspaceGlyph::back), "TarvikWorkspaceGlyph.back"},
           {printed(TarvikWorkspaceGlyph::busy), "TarvikWorkspaceGlyph.busy"},
           {printed(FlexiBoardLayout::single), "FlexiBoardLayout.single"},
       }) {
    EXPECT_EQ(row.got, row.want);
  }
}

}  // namespace shared_value_records_test
}  // namespace tarvik
