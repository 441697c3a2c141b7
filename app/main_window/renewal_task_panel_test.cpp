#include "app/main_window/renewal_task_panel.hpp"

#include "app/main_window/renewal_session_samples.hpp"
#include "app/views/tarvik_task_list_row.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik {
namespace renewal_task_panel_test {

using renewal_samples::card;
namespace find = engine::find;

engine::Key key(const std::string& name) { return engine::ValueKey(name); }

TEST(RenewalTaskRowTone, ExactStatusTextWithoutFolding) {
  const std::pair<const char*, CoreBadgeTone> cases[] = {
      {"실패", CoreBadgeTone::destructive}, {"중단됨", CoreBadgeTone::destructive}, {"완료", CoreBadgeTone::success},
      {"검토 대기", CoreBadgeTone::warning}, {"확인 대기", CoreBadgeTone::warning}, {"실행 중", CoreBadgeTone::info},
      {"진행 중", CoreBadgeTone::info},       {"준비 중", CoreBadgeTone::info},       {"멈춤", CoreBadgeTone::neutral},
      {"취소됨", CoreBadgeTone::neutral},     {"대기", CoreBadgeTone::neutral}};
  for (const auto& [status, tone] : cases) EXPECT_EQ(renewalTaskRowTone(status), tone) << status;
}

struct PanelWindow {
  explicit PanelWindow(engine::Size size = {1100, 640}) : window(size) {}
  renewal_samples::Window window;
  engine::WidgetTester& t = window.t;
  std::vector<RenewalSession> sessions = renewal_samples::sessions();
  std::optional<std::string> selected;
  std::vector<std::string> log;

  engine::WidgetRef panel() {
    return RenewalTaskPanel({.sessions = sessions,
                             .onOpen = [this](const RenewalSession& s) { log.push_back("open " + s.title); },
                             .onClose = [this] { log.push_back("close"); },
                             .onAdd = [this] { log.push_back("add"); },
                             .onOpenBoard = [this] { log.push_back("board"); },
                             .selectedId = selected});
  }
  /// Beside the content, as on a wide window.
  void showDocked(double textScale = 1.0) {
    window.show(engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                             .children = {engine::Expanded({.child = renewalPanel(renewalText("작업 공간"))}),
                                          engine::SizedBox({.width = 320, .child = panel()})}}),
                textScale);
  }
  /// Over the right edge of the content, as on a narrow window.
  void showOverlaid(double width) {
    window.show(engine::Stack({.fit = engine::StackFit::expand,
                               .children = {renewalPanel(renewalText("대시보드")),
                                            engine::Positioned({.top = 0,
                                                                .right = 0,
                                                                .bottom = 0,
                                                                .width = std::min(width, 320.0),
                                                                .child = panel()})}}));
  }
  int rows() {
    int n = 0;
    for (const auto& s : sessions) n += t.exists(find::byKey(key("renewal.tasks.row." + renewalSessionRowKey(s))));
    return n;
  }
};

TEST(RenewalTaskPanel, FiltersByBoardColumnWhileTheCountStaysTheTotal) {
  PanelWindow w({1100, 1600});  // tall enough for every row to be built
  w.sessions.push_back(card("x-1", "/home/dev/apps/blog", "중단된 작업", "중단됨"));
  w.sessions.push_back(card("x-2", "/home/dev/apps/blog", "멈춘 작업", "멈춤"));
  w.showDocked();
  EXPECT_EQ(w.rows(), 10);
  EXPECT_TRUE(w.t.exists(find::text("10")));

  w.t.tap(find::byKey(key("renewal.tasks.filter.1")));
  w.t.pumpAndSettle();
  EXPECT_EQ(w.rows(), 2);  // 실행 중, 준비 중
  EXPECT_TRUE(w.t.exists(find::text("10")));

  w.t.tap(find::byKey(key("renewal.tasks.filter.2")));
  w.t.pumpAndSettle();
  EXPECT_EQ(w.rows(), 4);  // 검토 대기, 실패, 중단됨, 멈춤
  for (const char* title : {"결제 화면 오류 고치기", "예약 알림 문구 다듬기", "중단된 작업", "멈춘 작업"}) {
    EXPECT_TRUE(w.t.exists(find::text(title))) << title;
  }
  // This panel shows "중단됨" in the destructive tone although the board folds it to neutral.
  const auto& stopped = w.t.widget<views::TarvikTaskListRow>(
      find::byKey(key("renewal.tasks.row./home/dev/apps/blog/x-1")));
  EXPECT_EQ(stopped.props.tone, CoreBadgeTone::destructive);

  w.sessions = {w.sessions[2]};  // a single waiting card
  w.showDocked();
  EXPECT_TRUE(w.t.exists(find::text("해당 상태의 작업이 없습니다.")));
}

TEST(RenewalTaskPanel, DockedWithASelectedRowAndACollapsedGroup) {
  PanelWindow w;
  w.selected = "agent-team/r1/t2";
  w.showDocked();
  renewal_samples::expectGolden(w.t, "renewal_task_panel_docked_dark");
  const auto& row = w.t.widget<views::TarvikTaskListRow>(
      find::byKey(key("renewal.tasks.row./home/dev/apps/shop/agent-team/r1/t2")));
  EXPECT_TRUE(row.props.selected);

  w.t.tap(find::byKey(key("renewal.tasks.group./home/dev/apps/shop")));
  w.t.pumpAndSettle();
  EXPECT_EQ(w.rows(), 5);
  EXPECT_TRUE(w.t.exists(find::byKey(key("renewal.tasks.group./home/dev/apps/shop"))));
  EXPECT_TRUE(w.t.exists(find::text("3")));  // the collapsed group keeps its count

  w.t.tap(find::byKey(key("renewal.tasks.open./home/dev/apps/booking/c-3")));
  w.t.tap(find::byKey(key("renewal.tasks.add")));
  w.t.tap(find::byKey(key("renewal.tasks.close")));
  w.t.tap(find::byKey(key("renewal.tasks.board")));
  w.t.pump();
  EXPECT_EQ(w.log, (std::vector<std::string>{"open 캘린더 주간 보기", "add", "close", "board"}));
}

TEST(RenewalTaskPanel, LargerTextStillFitsThePanel) {
  PanelWindow w;
  w.selected = "c-2";
  w.showDocked(1.3);
  renewal_samples::expectGolden(w.t, "renewal_task_panel_docked_dark_x1.3");
  EXPECT_TRUE(w.t.exists(find::byKey(key("renewal.tasks.filter.2"))));
}

TEST(RenewalTaskPanel, OverlaidWithoutCards) {
  PanelWindow w;
  w.sessions.clear();
  w.showOverlaid(1100);
  renewal_samples::expectGolden(w.t, "renewal_task_panel_overlaid_dark");
  EXPECT_TRUE(w.t.exists(find::text("아직 작업이 없습니다.\n새 작업을 시작해 보세요.")));
  EXPECT_DOUBLE_EQ(w.t.getSize(find::byKey(key("renewal.tasks.panel"))).width, 320);
}

}  // namespace renewal_task_panel_test
}  // namespace tarvik
