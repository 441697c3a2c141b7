#include "app/main_window/renewal_board_page.hpp"

#include "app/main_window/renewal_session_samples.hpp"

#include "app/design/components/display/loading.hpp"
#include "app/design/components/form/text_field.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/headless/widget_tester.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik {
namespace renewal_board_page_test {

using renewal_samples::titles;
namespace find = engine::find;

engine::Key key(const std::string& name) { return engine::ValueKey(name); }

/// The last element `finder` finds (menus and dialogs sit above the page).
engine::Finder lastOf(engine::WidgetTester& t, const engine::Finder& finder) {
  const auto found = t.findAll(finder);
  const engine::Element* last = found.empty() ? nullptr : found.back();
  return {[last](const engine::Element& e) { return &e == last; }, "last " + finder.description};
}

TEST(RenewalBoardStatus, FoldingAndTones) {
  struct Case {
    const char* status;
    const char* folded;
    CoreBadgeTone tone;
  };
  for (const Case& c : {Case{"검토 대기", "확인 대기", CoreBadgeTone::warning}, Case{"확인 대기", "확인 대기", CoreBadgeTone::warning},
                        Case{"실행 중", "진행 중", CoreBadgeTone::info}, Case{"준비 중", "진행 중", CoreBadgeTone::info},
                        Case{"중단됨", "멈춤", CoreBadgeTone::neutral}, Case{"취소됨", "취소됨", CoreBadgeTone::neutral},
                        Case{"실패", "실패", CoreBadgeTone::destructive}, Case{"완료", "완료", CoreBadgeTone::success},
                        Case{"인증 필요", "인증 필요", CoreBadgeTone::neutral}}) {
    EXPECT_EQ(renewalNormalizedStatus(c.status), c.folded) << c.status;
    EXPECT_EQ(renewalBoardTone(c.status), c.tone) << c.status;
  }
  // Statuses not in the fixed list follow it in first-seen order, folded and once each.
  EXPECT_EQ(renewalBoardStatusChoices(renewal_samples::sessions()),
            (std::vector<std::string>{"대기", "진행 중", "확인 대기", "멈춤", "실패", "완료", "인증 필요", "취소됨"}));
}

TEST(RenewalBoardMatches, QueryAppAgentAndStatusFilters) {
  const auto all = renewal_samples::sessions();
  struct Case {
    RenewalBoardFilter filter;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases{
      {{.query = "   "}, titles(all)},
      // Neither the worktree nor the branch shows in a row, but both are searched.
      {{.query = "worktrees/t1"}, {"결제 화면 오류 고치기"}},
      {{.query = "INFINITE-scroll"}, {"주문 목록 무한 스크롤"}},
      {{.query = "deploy"}, {"Deploy preview links"}},
      {{.query = "booking"}, {"예약 알림 문구 다듬기", "캘린더 주간 보기", "가격표 추가"}},
      {{.project = "/home/dev/apps/blog"}, {"Deploy preview links", "댓글 스팸 필터"}},
      // Cards without an agent drop out under any agent filter.
      {{.agents = {"Tarvik AI"}}, {"상품 상세 페이지 정리", "예약 알림 문구 다듬기"}},
      {{.agents = {"codex", "opencode"}}, {"주문 목록 무한 스크롤", "Deploy preview links"}},
      {{.status = "진행 중"}, {"주문 목록 무한 스크롤", "Deploy preview links"}},
      {{.status = "확인 대기"}, {"결제 화면 오류 고치기"}},
      {{.query = "shop", .status = "완료"}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(titles(renewalBoardMatches(all, c.filter)), c.want) << c.filter.query;
  }
}

/// The board page as the window shows it, with the window's list switch, search text and
/// manual order.
struct PageWindow {
  renewal_samples::Window window{engine::Size{1280, 720}};
  engine::WidgetTester& t = window.t;
  std::vector<RenewalSession> sessions = renewal_samples::sessions();
  bool listView = false;
  std::string query;
  RenewalColumnOrder order;
  std::vector<std::string> opened;
  int newSessions = 0;

  void show() {
    window.show(page());
  }
  engine::WidgetRef page() {
    return RenewalBoardPage({.sessions = sessions,
                                  .listView = listView,
                                  .query = query,
                                  .onToggleListView = [this] { listView = !listView, window.rebuild(page()); },
                                  .onQueryChanged = [this](const std::string& q) { query = q, window.rebuild(page()); },
                                  .onNewSession = [this] { ++newSessions; },
                                  .actions = {.open = [this](const RenewalSession& s) { opened.push_back(s.title); }},
                                  .columnOrder = order,
                                  .onReorder = [this](int c, std::vector<std::string> ids) { order[c] = std::move(ids); }});
  }
  void choose(const std::string& chip, const std::string& entry) {
    t.tap(find::byKey(key("renewal.board.filter." + chip)));
    t.pumpAndSettle();
    // The menu's entry is the last text of that name (badges and tags come first).
    ASSERT_TRUE(t.exists(find::text(entry))) << entry;
    t.tap(lastOf(t, find::text(entry)));
    t.pumpAndSettle();
  }
  bool shows(const std::string& title) { return t.exists(find::text(title)); }
  std::string countText() {
    for (int n = 0; n <= 8; ++n) {
      if (t.exists(find::text(std::to_string(n) + "개 세션"))) return std::to_string(n) + "개 세션";
    }
    return "";
  }
};

TEST(RenewalBoardPage, WithoutCardsShowsTheEmptyState) {
  PageWindow w;
  w.sessions.clear();
  w.show();
  EXPECT_TRUE(w.shows("진행 중인 세션이 없어요"));
  EXPECT_FALSE(w.t.exists(find::byKey(key("renewal.board.search"))));
  w.t.tap(lastOf(w.t, find::text("새 세션")));
  w.t.pump();
  EXPECT_EQ(w.newSessions, 1);
}

TEST(RenewalBoardPage, FiltersAndSearchSurviveTheListBoardSwitch) {
  PageWindow w;
  w.show();
  renewal_samples::expectGolden(w.t, "renewal_board_page_dark");
  EXPECT_EQ(w.countText(), "8개 세션");

  w.choose("status", "진행 중");
  EXPECT_EQ(w.countText(), "2개 세션");
  EXPECT_TRUE(w.shows("주문 목록 무한 스크롤"));
  EXPECT_FALSE(w.shows("상품 상세 페이지 정리"));

  w.t.tap(find::byKey(key("renewal.board.view-toggle")));
  w.t.pumpAndSettle();
  ASSERT_TRUE(w.listView);
  EXPECT_TRUE(w.t.exists(find::byKey(key("renewal.board.grouped-list"))));
  EXPECT_EQ(w.countText(), "2개 세션");
  // Badges keep the card's own text.
  EXPECT_TRUE(w.shows("실행 중"));
  EXPECT_TRUE(w.shows("준비 중"));

  // A status no card has leaves the body at the no-match text; reset clears everything.
  w.t.enterText(find::byKey(key("renewal.board.search")), "없는 세션");
  w.t.pumpAndSettle();
  EXPECT_EQ(w.query, "없는 세션");
  EXPECT_TRUE(w.shows("조건에 맞는 세션이 없습니다."));
  w.t.tap(find::byKey(key("renewal.board.reset")));
  w.t.pumpAndSettle();
  EXPECT_EQ(w.query, "");
  EXPECT_EQ(w.countText(), "8개 세션");
  const auto& field = w.t.widget<kit::TextField>(find::byKey(key("renewal.board.search")));
  ASSERT_NE(field.props.controller, nullptr);
  EXPECT_EQ(field.props.controller->text(), "");
}

TEST(RenewalBoardPage, GroupsCountOverAllCardsAndCollapse) {
  PageWindow w;
  w.listView = true;
  w.show();
  renewal_samples::expectGolden(w.t, "renewal_board_list_dark");
  EXPECT_TRUE(w.shows("1 / 3 완료"));  // booking: one of three done
  w.choose("agent", "Tarvik AI");
  // Only one booking card matches, but the header still counts all three.
  EXPECT_TRUE(w.shows("1 / 3 완료"));
  EXPECT_TRUE(w.shows("예약 알림 문구 다듬기"));
  EXPECT_FALSE(w.shows("가격표 추가"));
  w.t.sendKeyEvent(engine::LogicalKeyboardKey::escape);
  w.t.pumpAndSettle();

  w.t.tap(find::byKey(key("renewal.board.group./home/dev/apps/booking")));
  w.t.pumpAndSettle();
  EXPECT_FALSE(w.shows("예약 알림 문구 다듬기"));
  EXPECT_TRUE(w.shows("1 / 3 완료"));
  EXPECT_TRUE(w.shows("상품 상세 페이지 정리"));

  w.t.tap(find::text("상품 상세 페이지 정리"));
  w.t.pumpAndSettle();
  EXPECT_EQ(w.opened, (std::vector<std::string>{"상품 상세 페이지 정리"}));
}

}  // namespace renewal_board_page_test
}  // namespace tarvik
