#include "app/main_window/renewal_board.hpp"

#include "app/main_window/renewal_session_samples.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <set>
#include <string>
#include <vector>

namespace tarvik {
namespace renewal_board_test {

using renewal_samples::card;
using renewal_samples::titles;
namespace find = engine::find;

std::string cid(const RenewalSession& s) { return renewalSessionCardId(s); }

std::set<std::string> idsOf(const std::vector<RenewalSession>& cards) {
  std::set<std::string> out;
  for (const auto& c : cards) out.insert(cid(c));
  return out;
}

TEST(RenewalOrderedColumn, StoredOrderFirstThenNewCardsAndStaleIdsSkipped) {
  const auto a = card("a", "/p", "A", "대기");
  const auto b = card("b", "/p", "B", "대기");
  const auto c = card("c", "/p", "C", "대기");
  const auto done = card("d", "/p", "D", "완료");
  auto bAgain = card("b", "/p", "B2", "대기");
  const RenewalColumnOrder order{{2, {cid(c), "[\"/p\",\"gone\"]", cid(done), cid(a)}}};
  EXPECT_EQ(titles(renewalOrderedColumn({a, b, c, done}, order, 2)), (std::vector<std::string>{"C", "A", "B"}));
  // A later card with the same id replaces the first in its place.
  EXPECT_EQ(titles(renewalOrderedColumn({a, b, c, bAgain}, {}, 2)), (std::vector<std::string>{"A", "B2", "C"}));
  // The stored order of the other column means nothing here; a card whose status moved
  // shows in its new column after the ordered ones.
  EXPECT_EQ(titles(renewalOrderedColumn({a, done}, order, 3)), (std::vector<std::string>{"D"}));
}

TEST(RenewalBoardMoves, OnlyMovesWithinTheCardsOwnColumnAreAccepted) {
  const std::vector<RenewalSession> all{card("a", "/p", "A", "대기"), card("b", "/p", "B", "대기"),
                                        card("c", "/p", "C", "실행 중")};
  const auto workspace = renewalBoardWorkspace(all, {}, idsOf(all));
  const auto& column2 = workspace.activeBoard()->columns[2]->cards;
  ASSERT_EQ(column2.size(), 2u);
  struct Case {
    std::string from, to;
    int fromIndex, toIndex;
    bool accepted;
  };
  for (const Case& k : {Case{"2", "2", 0, 1, true}, Case{"2", "1", 0, 0, false}, Case{"2", "2", 1, 0, false},
                        Case{"2", "2", 5, 0, false}, Case{"1", "1", 0, 0, false}}) {
    const RenewalBoardMove move{column2[0], "sessions", "sessions", k.from, k.to, k.fromIndex, k.toIndex};
    EXPECT_EQ(renewalBoardAccepts(move, workspace), k.accepted) << k.from << "→" << k.to << " @" << k.fromIndex;
  }
}

TEST(RenewalBoardMoves, HiddenCardsKeepTheirPlacesWhenVisibleOnesAreReordered) {
  const std::vector<RenewalSession> all{card("a", "/p", "A", "대기"), card("b", "/q", "B", "대기"),
                                        card("c", "/p", "C", "대기"), card("d", "/p", "D", "대기")};
  std::vector<RenewalSession> visible{all[0], all[2], all[3]};  // an app filter hides B
  RenewalColumnOrder order;
  const auto workspace = renewalBoardWorkspace(all, order, idsOf(visible));
  const auto& cards = workspace.activeBoard()->columns[2]->cards;
  ASSERT_EQ(cards.size(), 3u);
  const RenewalBoardMove move{cards[2], "sessions", "sessions", "2", "2", 2, 0};  // D to the top
  ASSERT_TRUE(renewalBoardAccepts(move, workspace));
  auto [column, ids] = renewalBoardReorder(move, workspace, all, order);
  EXPECT_EQ(column, 2);
  EXPECT_EQ(ids, (std::vector<std::string>{cid(all[3]), cid(all[1]), cid(all[0]), cid(all[2])}));
  order[column] = ids;
  // Clearing the filter shows the merged order.
  EXPECT_EQ(titles(renewalOrderedColumn(all, order, 2)), (std::vector<std::string>{"D", "B", "A", "C"}));
}

TEST(RenewalBoardColumnWidth, AQuarterOfTheRoomAtLeast200) {
  EXPECT_DOUBLE_EQ(renewalBoardColumnWidth(1280), 300);
  EXPECT_DOUBLE_EQ(renewalBoardColumnWidth(880), 200);
  EXPECT_DOUBLE_EQ(renewalBoardColumnWidth(400), 200);
}

struct BoardWindow {
  explicit BoardWindow(engine::Size size = {1280, 560}) : window(size) {}
  renewal_samples::Window window;
  engine::WidgetTester& t = window.t;
  std::vector<RenewalSession> all = renewal_samples::sessions();
  RenewalColumnOrder order;
  std::vector<std::string> opened;
  int reorders = 0;

  void show() {
    window.show(RenewalTaskBoard(
        {.sessions = all,
         .visible = all,
         .columnOrder = order,
         .onReorder =
             [this](int column, std::vector<std::string> ids) {
               ++reorders;
               order[column] = std::move(ids);
             },
         .actions = {.open = [this](const RenewalSession& s) { opened.push_back(s.title); }}}));
  }
  engine::Finder cardOf(const RenewalSession& s) { return find::byKey(engine::ValueKey("renewal.card." + cid(s))); }
  void drag(const RenewalSession& s, engine::Offset by) {
    auto gesture = t.startGesture(t.getCenter(cardOf(s)));
    t.pump(std::chrono::milliseconds(16));
    for (int i = 1; i <= 8; ++i) {
      gesture.moveBy({by.dx / 8, by.dy / 8});
      t.pump(std::chrono::milliseconds(16));
    }
    gesture.up();
    t.pumpAndSettle();
    show();  // the window rebuilds with the stored order
  }
};

TEST(RenewalTaskBoard, ShowsTheFourColumnsAndReordersOnlyWithinAColumn) {
  BoardWindow w;
  w.show();
  renewal_samples::expectGolden(w.t, "renewal_board_dark");
  for (const char* header : {"확인 대기", "진행 중", "대기", "완료"}) EXPECT_TRUE(w.t.exists(find::text(header))) << header;

  // "주문 목록 무한 스크롤" and "Deploy preview links" share the in-progress column.
  const RenewalSession& first = w.all[1];
  const RenewalSession& second = w.all[6];
  ASSERT_LT(w.t.getCenter(w.cardOf(first)).dy, w.t.getCenter(w.cardOf(second)).dy);

  // Into another column: refused, nothing changes.
  w.drag(second, {-(w.t.getCenter(w.cardOf(second)).dx - w.t.getCenter(w.cardOf(w.all[0])).dx), 0});
  EXPECT_EQ(w.reorders, 0);

  // Above its neighbour in its own column.
  const double up = w.t.getCenter(w.cardOf(first)).dy - w.t.getCenter(w.cardOf(second)).dy - 30;
  w.drag(second, {0, up});
  EXPECT_EQ(w.reorders, 1);
  EXPECT_EQ(w.order[1], (std::vector<std::string>{cid(second), cid(first)}));
  EXPECT_LT(w.t.getCenter(w.cardOf(second)).dy, w.t.getCenter(w.cardOf(first)).dy);

  w.t.tap(w.cardOf(w.all[2]));
  w.t.pumpAndSettle();
  EXPECT_EQ(w.opened, (std::vector<std::string>{"상품 상세 페이지 정리"}));
}

// A card whose status changes while the board is shown moves to its new column at once,
// into a column that was empty as well as out of one that empties.
TEST(RenewalTaskBoard, ACardMovesToItsNewColumnWhileTheBoardIsShown) {
  BoardWindow w;
  w.all = {card("agent-team/r/task-1", "/p/cafe", "Menu chat", "실행 중"),
           card("agent-team/r/task-2", "/p/cafe", "Menu notes", "실행 중")};
  w.show();
  const double review = w.t.getCenter(w.cardOf(w.all[0])).dx;
  w.all[1].status = "검토 대기";
  w.show();
  w.t.pumpAndSettle();
  ASSERT_TRUE(w.t.exists(w.cardOf(w.all[1])));
  EXPECT_LT(w.t.getCenter(w.cardOf(w.all[1])).dx, review);
}

// In a 1280 window with the task panel docked the board gets about 670: its four columns
// of at least 200 overflow, and the bar under them brings the last one in.
TEST(RenewalTaskBoard, ANarrowBoardShowsItsBarAndItsThumbBringsTheLastColumnIn) {
  BoardWindow w({672, 560});
  w.show();
  renewal_samples::expectGolden(w.t, "renewal_board_narrow_dark");
  const auto last = std::find_if(w.all.begin(), w.all.end(), [](const RenewalSession& s) { return s.column() == 3; });
  ASSERT_NE(last, w.all.end());
  const auto done = w.cardOf(*last);
  EXPECT_GT(w.t.getRect(done).left, 640) << "the last column starts at the edge";
  // The thumb lies along the bottom edge, at the left while the row is at its start.
  w.t.dragFrom({60, 556}, {400, 0});
  w.t.pumpAndSettle();
  EXPECT_LT(w.t.getRect(done).right, 672 - 12) << "the last column's card is in view";
}

}  // namespace renewal_board_test
}  // namespace tarvik
