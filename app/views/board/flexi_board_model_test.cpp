#include "app/views/board/flexi_board_model.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace tarvik {
namespace {

using Card = FlexiBoardCard<std::string>;
using Column = FlexiBoardColumn<std::string>;
using Board = FlexiBoardBoard<std::string>;
using Workspace = FlexiBoardWorkspace<std::string>;
using Move = FlexiBoardMove<std::string>;

FlexiBoardColumnRef<std::string> column(std::string id, std::vector<std::string> cardIds) {
  std::vector<Card> cards;
  for (auto& c : cardIds) cards.push_back(Card{c, "value " + c, std::nullopt, std::nullopt});
  return std::make_shared<const Column>(Column{id, "title " + id, std::move(cards)});
}

Workspace sampleWorkspace() {
  auto sessions = std::make_shared<const Board>(
      Board{"sessions", "작업 보드", {column("0", {"A", "B", "C"}), column("1", {"D"}), column("2", {}), column("3", {})}});
  auto other = std::make_shared<const Board>(Board{"other", "Other", {column("x", {"E"})}});
  return Workspace{{sessions, other}, std::nullopt};
}

std::vector<std::string> idsOf(const Workspace& w, const std::string& board, std::size_t columnIndex) {
  std::vector<std::string> out;
  for (const auto& card : w.boardById(board)->columns[columnIndex]->cards) out.push_back(card.id);
  return out;
}

Move moveOf(const Workspace& w, const std::string& cardId, std::string fromColumn, int from, std::string toColumn,
            int to) {
  return Move{*findCardInWorkspace(w.boards, cardId), "sessions", "sessions", std::move(fromColumn),
              std::move(toColumn), from, to};
}

TEST(FlexiBoardWorkspace, MovesWithinAColumnCountAfterRemoval) {
  const auto w = sampleWorkspace();
  struct Case {
    std::string card;
    int from;
    int to;
    std::vector<std::string> want;
  };
  for (const auto& c : std::vector<Case>{{"A", 0, 1, {"B", "A", "C"}},
                                         {"A", 0, 2, {"B", "C", "A"}},
                                         {"C", 2, 0, {"C", "A", "B"}},
                                         {"A", 0, 100, {"B", "C", "A"}}}) {
    EXPECT_EQ(idsOf(w.applyMove(moveOf(w, c.card, "0", c.from, "0", c.to)), "sessions", 0), c.want)
        << c.card << " " << c.from << "->" << c.to;
  }
}

TEST(FlexiBoardWorkspace, NoOpAndUnknownTargetsGiveBackTheSameRecords) {
  const auto w = sampleWorkspace();
  for (const auto& move : {moveOf(w, "B", "0", 1, "0", 1),
                           Move{Card{"A", {}, {}, {}}, "nope", "sessions", "0", "0", 0, 1},
                           Move{Card{"A", {}, {}, {}}, "sessions", "sessions", "0", "9", 0, 0},
                           Move{Card{"A", {}, {}, {}}, "sessions", "sessions", "0", "1", 3, 0},
                           Move{Card{"A", {}, {}, {}}, "sessions", "sessions", "0", "1", -1, 0}}) {
    const auto result = w.applyMove(move);
    ASSERT_EQ(result.boards.size(), w.boards.size());
    for (std::size_t i = 0; i < w.boards.size(); ++i) EXPECT_EQ(result.boards[i].get(), w.boards[i].get());
  }
}

TEST(FlexiBoardWorkspace, MoveToAnotherColumnAppendsAndStampsTheCard) {
  const auto w = sampleWorkspace();
  const auto result = w.applyMove(moveOf(w, "D", "1", 0, "0", 100));
  EXPECT_EQ(idsOf(result, "sessions", 0), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_TRUE(idsOf(result, "sessions", 1).empty());
  const auto& moved = result.boardById("sessions")->columns[0]->cards.back();
  EXPECT_EQ(moved.columnId, "0");
  EXPECT_EQ(moved.boardId, "sessions");
  EXPECT_EQ(moved.value, "value D");
  // The receiver is untouched.
  EXPECT_EQ(idsOf(w, "sessions", 1), (std::vector<std::string>{"D"}));
  EXPECT_EQ(w.boardById("sessions")->columns[1]->cards[0].columnId, std::nullopt);
}

TEST(FlexiBoardWorkspace, OnlyTheMovedInBoardGetsNewColumnObjects) {
  const auto w = sampleWorkspace();
  const auto result = w.applyMove(moveOf(w, "A", "0", 0, "2", 0));
  const auto& before = w.boardById("sessions")->columns;
  const auto& after = result.boardById("sessions")->columns;
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_NE(after[i].get(), before[i].get()) << i;
  EXPECT_EQ(result.boardById("other").get(), w.boardById("other").get());
  EXPECT_NE(result, w);
}

TEST(FlexiBoardWorkspace, NegativeTargetIndexIsRefused) {
  const auto w = sampleWorkspace();
  EXPECT_THROW((void)w.applyMove(moveOf(w, "A", "0", 0, "1", -1)), platform::ArgumentError);
}

TEST(FlexiBoardWorkspace, ActiveBoardResolution) {
  auto w = sampleWorkspace();
  EXPECT_EQ(w.resolvedActiveBoardId(), "sessions");
  EXPECT_EQ(w.activeBoard()->id, "sessions");
  w.activeBoardId = "other";
  EXPECT_EQ(w.activeBoard()->title, "Other");
  w.activeBoardId = "gone";
  EXPECT_EQ(w.resolvedActiveBoardId(), "gone");
  try {
    (void)w.activeBoard();
    ADD_FAILURE() << "no error";
  } catch (const platform::StateError& e) {
    EXPECT_EQ(e.message(), "Active board not found: gone");
  }
  const Workspace empty;
  for (auto call : {+[](const Workspace& e) { (void)e.resolvedActiveBoardId(); },
                    +[](const Workspace& e) { (void)e.activeBoard(); }}) {
    try {
      call(empty);
      ADD_FAILURE() << "no error";
    } catch (const platform::StateError& e) {
      EXPECT_EQ(e.message(), "FlexiBoardWorkspace has no boards");
    }
  }
}

TEST(FlexiBoardPolicies, AcceptsWhatThePredicateAccepts) {
  const auto w = sampleWorkspace();
  const FlexiBoardPolicies<std::string> sameColumnOnly{
      [](const Move& move, const Workspace&) { return move.isSameColumn(); }};
  EXPECT_TRUE(sameColumnOnly.accepts(moveOf(w, "A", "0", 0, "0", 2), w));
  EXPECT_FALSE(sameColumnOnly.accepts(moveOf(w, "A", "0", 0, "1", 0), w));
  EXPECT_TRUE(FlexiBoardPolicies<std::string>{}.accepts(moveOf(w, "A", "0", 0, "1", 0), w));
}

TEST(FlexiBoardRecords, EqualityAndHashCoverEveryField) {
  using H = std::hash<Column>;
  const Column base = *column("0", {"A", "B"});
  Column reordered = *column("0", {"B", "A"});
  Column retitled = base;
  retitled.title = "other";
  EXPECT_EQ(base, *column("0", {"A", "B"}));
  EXPECT_EQ(H{}(base), H{}(*column("0", {"A", "B"})));
  EXPECT_NE(base, reordered);
  EXPECT_NE(base, retitled);

  const Card card{"A", "v", std::nullopt, std::nullopt};
  for (const Card& other : {Card{"A", "w", std::nullopt, std::nullopt}, Card{"A", "v", "0", std::nullopt},
                            Card{"A", "v", std::nullopt, "sessions"}, Card{"B", "v", std::nullopt, std::nullopt}}) {
    EXPECT_NE(card, other);
  }

  const Board board{"b", "t", {column("0", {"A"})}};
  EXPECT_EQ(board, (Board{"b", "t", {column("0", {"A"})}}));
  EXPECT_EQ(std::hash<Board>{}(board), std::hash<Board>{}(Board{"b", "t", {column("0", {"A"})}}));
  EXPECT_NE(board, (Board{"b", "t", {column("0", {"A"}), column("1", {})}}));

  const Move move{card, "s", "s", "0", "1", 0, 1};
  Move shifted = move;
  shifted.toIndex = 2;
  EXPECT_EQ(std::hash<Move>{}(move), std::hash<Move>{}(Move{card, "s", "s", "0", "1", 0, 1}));
  EXPECT_NE(move, shifted);
}

TEST(FlexiBoardRecords, CardValuesWithoutValueEqualityCompareByIdentity) {
  struct Session {
    std::string name;
  };
  using SessionCard = FlexiBoardCard<std::shared_ptr<const Session>>;
  auto first = std::make_shared<const Session>(Session{"agent"});
  auto lookalike = std::make_shared<const Session>(Session{"agent"});
  EXPECT_EQ((SessionCard{"1", first, {}, {}}), (SessionCard{"1", first, {}, {}}));
  EXPECT_NE((SessionCard{"1", first, {}, {}}), (SessionCard{"1", lookalike, {}, {}}));
}

TEST(FlexiBoardLayout, PrintsTypeAndValueName) {
  std::ostringstream out;
  out << FlexiBoardLayout::single << " " << FlexiBoardLayout::sideBySide;
  EXPECT_EQ(out.str(), "FlexiBoardLayout.single FlexiBoardLayout.sideBySide");
}

}  // namespace
}  // namespace tarvik
