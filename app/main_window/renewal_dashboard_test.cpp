#include "app/main_window/renewal_dashboard.hpp"

#include "app/main_window/renewal_look.hpp"
#include "app/main_window/renewal_session_samples.hpp"

#include "app/design/components/display/stat.hpp"

#include "engine/headless/widget_tester.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik {
namespace renewal_dashboard_test {

using renewal_samples::card;
namespace find = engine::find;

engine::Key key(const std::string& name) { return engine::ValueKey(name); }

ProjectEntry app(const std::string& name) {
  ProjectEntry entry{};
  entry.path = "/home/dev/apps/" + name;
  entry.name = name;
  return entry;
}

TEST(RenewalDashboard, StatusColoursAndGreetingName) {
  const std::pair<const char*, engine::Color> colours[] = {
      {"실패", RenewalTokens::dangerTone},       {"완료", RenewalTokens::doneTone},
      {"진행 중", RenewalTokens::progressTone},   {"실행 중", RenewalTokens::progressTone},
      {"준비 중", RenewalTokens::progressTone},   {"확인 대기", RenewalTokens::attentionTone},
      {"검토 대기", RenewalTokens::attentionTone}, {"멈춤", RenewalTokens::neutralTone},
      {"중단됨", RenewalTokens::neutralTone},     {"대기", RenewalTokens::neutralTone}};
  for (const auto& [status, colour] : colours) EXPECT_EQ(renewalDashboardStatusColor(status), colour) << status;
  EXPECT_EQ(renewalGreetingName("  \t"), "타르빅");
  EXPECT_EQ(renewalGreetingName(""), "타르빅");
  EXPECT_EQ(renewalGreetingName("김하늘"), "김하늘");
}

struct DashboardWindow {
  renewal_samples::Window window{engine::Size{1280, 720}};
  engine::WidgetTester& t = window.t;
  std::vector<RenewalSession> sessions = renewal_samples::sessions();
  std::vector<ProjectEntry> projects{app("shop"), app("booking"), app("blog")};
  std::string accountName = "김하늘";
  std::vector<std::string> log;

  void show() {
    window.show(RenewalDashboard({.sessions = sessions,
                                  .projects = projects,
                                  .accountName = accountName,
                                  .onAddProject = [this] { log.push_back("add"); },
                                  .onNewApp = [this] { log.push_back("new"); },
                                  .onOpenBoard = [this] { log.push_back("board"); },
                                  .onOpenApps = [this] { log.push_back("apps"); },
                                  .onSelectProject = [this](const std::string& p) { log.push_back("select " + p); },
                                  .actions = {.open = [this](const RenewalSession& s) { log.push_back("open " + s.title); }}}));
  }
  std::optional<std::string> stat(const std::string& label) {
    for (auto* e : t.findAll(find::byType<kit::Stat>())) {
      const auto& s = static_cast<const kit::Stat&>(*e->widgetRef());
      if (s.props.label == label) return s.props.value.value_or("") + "|" + s.props.unit.value_or("") + "|" + s.props.caption;
    }
    return std::nullopt;
  }
  bool shows(const std::string& text) { return t.exists(find::text(text)); }
};

TEST(RenewalDashboard, WithAppsListsWhatWaitsAndTheFirstFiveApps) {
  DashboardWindow w;
  w.sessions.push_back(card("x-1", "/home/dev/apps/blog", "멈춘 빌드", "멈춤"));
  for (const char* name : {"d", "e", "f", "g"}) w.projects.push_back(app(name));
  w.show();
  renewal_samples::expectGolden(w.t, "renewal_dashboard_dark");
  EXPECT_TRUE(w.shows("오늘 확인할 일이 3건 있어요"));
  EXPECT_EQ(w.stat("실행 중 세션"), "2|개|현재 로컬 세션");
  EXPECT_EQ(w.stat("확인 대기"), "3|건|작업 보드에서 확인");
  EXPECT_EQ(w.stat("등록된 앱"), "7|개|이 기기의 프로젝트");
  EXPECT_EQ(w.stat("AI 사용량"), "—||사용량에서 확인");
  for (const char* title : {"결제 화면 오류 고치기", "예약 알림 문구 다듬기", "멈춘 빌드"}) EXPECT_TRUE(w.shows(title)) << title;
  EXPECT_FALSE(w.shows("주문 목록 무한 스크롤"));
  EXPECT_FALSE(w.shows("확인할 작업이 없습니다"));
  EXPECT_TRUE(w.t.exists(find::byKey(key("renewal.dashboard.app./home/dev/apps/e"))));
  EXPECT_FALSE(w.t.exists(find::byKey(key("renewal.dashboard.app./home/dev/apps/f"))));

  w.t.tap(find::byKey(key("renewal.dashboard.app./home/dev/apps/booking")));
  w.t.tap(find::byKey(key("renewal.dashboard.open./home/dev/apps/blog/x-1")));
  w.t.tap(find::byKey(key("renewal.dashboard.board")));
  w.t.tap(find::byKey(key("renewal.dashboard.apps")));
  w.t.tap(find::byKey(key("renewal.dashboard.addFolder")));
  w.t.tap(find::byKey(key("renewal.dashboard.newApp")));
  w.t.pump();
  EXPECT_EQ(w.log, (std::vector<std::string>{"select /home/dev/apps/booking", "open 멈춘 빌드", "board", "apps", "add", "new"}));

  // Nothing waiting.
  w.sessions = {w.sessions[1]};
  w.show();
  EXPECT_TRUE(w.shows("오늘 확인할 일이 0건 있어요"));
  EXPECT_TRUE(w.shows("확인할 작업이 없습니다"));
}

TEST(RenewalDashboard, WithoutAppsInvitesToAddOne) {
  DashboardWindow w;
  w.projects.clear();
  w.accountName = "   ";
  w.show();
  renewal_samples::expectGolden(w.t, "renewal_dashboard_empty_dark");
  EXPECT_TRUE(w.shows("타르빅님, 반가워요"));
  EXPECT_FALSE(w.t.exists(find::byKey(key("renewal.dashboard.addFolder"))));
  EXPECT_FALSE(w.t.exists(find::byKey(key("renewal.dashboard.newApp"))));
  EXPECT_EQ(w.stat("실행 중 세션"), "2|개|현재 로컬 세션");
  EXPECT_TRUE(w.t.exists(find::byKey(key("renewal.dashboard.empty"))));
  w.t.tap(find::byKey(key("renewal.dashboard.add")));
  w.t.tap(find::byKey(key("renewal.dashboard.create")));
  w.t.pump();
  EXPECT_EQ(w.log, (std::vector<std::string>{"add", "new"}));

  w.sessions.clear();
  w.accountName = "김하늘";
  w.show();
  EXPECT_TRUE(w.shows("김하늘님, 반가워요"));
  EXPECT_EQ(w.stat("실행 중 세션"), "0|개|아직 없어요");
}

}  // namespace renewal_dashboard_test
}  // namespace tarvik
