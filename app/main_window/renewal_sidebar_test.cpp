#include "app/main_window/renewal_sidebar.hpp"

#include "app/main_window/renewal_shell_test_support.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "app/views/tarvik_navigation_item.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace renewal_sidebar_test {

using engine::Size;
using engine::WidgetTester;
using renewal_test::keyOf;
using renewal_test::sampleSession;
namespace find = engine::find;

struct SidebarCase {
  RenewalDestination destination = RenewalDestination::home;
  bool compact = false;
  std::optional<std::string> folder{};
  engine::WidgetRef usageCard{};
};

class Sidebar : public ::testing::Test {
 protected:
  void show(const SidebarCase& c) {
    views::registerTarvikIcons();
    const double width = c.compact ? 64 : 232;
    tester.pumpWidget(views::look_test::lookRoot(
        engine::Align({.alignment = engine::Alignment::topLeft(),
                       .child = engine::SizedBox(
                           {.width = width,
                            .height = kWindow.height,
                            .child = RenewalSidebar({.destination = c.destination,
                                                     .compact = c.compact,
                                                     .sessions = &sessions,
                                                     .projectCount = 2,
                                                     .folder = c.folder,
                                                     .usageCard = c.usageCard,
                                                     .onGo = [this](RenewalDestination d) { went.push_back(d); },
                                                     .onSettings = [this] { ++settings; },
                                                     .onReturnFromAccount = [this] { ++returned; }})})}),
        1.0, kWindow));
    tester.pump();
  }
  bool selected(const std::string& name) {
    return tester.widget<views::TarvikNavigationItem>(find::byKey(keyOf("renewal.nav." + name))).props.selected;
  }
  std::optional<int> boardCount() {
    const auto& count = tester.widget<views::TarvikNavigationItem>(find::byKey(keyOf("renewal.nav.board"))).props.count;
    return count ? std::optional<int>(count->props.count) : std::nullopt;
  }
  void expectGolden(const std::string& name) {
    const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark.png");
    EXPECT_TRUE(result.matches) << result.message;
  }

  static constexpr Size kWindow{240, 720};
  WidgetTester tester{kWindow};
  std::vector<RenewalSession> sessions;
  std::vector<RenewalDestination> went;
  int settings = 0;
  int returned = 0;
};

TEST_F(Sidebar, ListsTheDestinationsInOrderUnderTwoHeadings) {
  EXPECT_EQ(RenewalSidebar::rows(),
            (std::vector<RenewalDestination>{RenewalDestination::home, RenewalDestination::apps, RenewalDestination::board,
                                             RenewalDestination::knowledge, RenewalDestination::agentTeam,
                                             RenewalDestination::deploy, RenewalDestination::usage, RenewalDestination::logs,
                                             RenewalDestination::members}));
  sessions = {sampleSession("a", "리뷰", "검토 대기"), sampleSession("b", "실패", "실패"),
              sampleSession("c", "멈춤", "멈춤"), sampleSession("d", "진행", "실행 중"), sampleSession("e", "인증", "인증 필요")};
  show({.folder = "/work/apps/cafe"});
  EXPECT_EQ(boardCount(), 3);
  EXPECT_TRUE(tester.exists(find::text("운영")));
  EXPECT_TRUE(tester.exists(find::text("관리")));
  EXPECT_TRUE(tester.exists(find::text("작업 공간으로 돌아가기")));
  EXPECT_TRUE(tester.exists(find::text("등록된 앱 2개")));
  expectGolden("renewal_sidebar");

  tester.tap(find::byKey(keyOf("renewal.nav.logs")));
  tester.tap(find::byKey(keyOf("renewal.sidebar.back")));
  tester.tap(find::byKey(keyOf("renewal.newWorktree")));
  tester.pump();
  EXPECT_EQ(went, (std::vector<RenewalDestination>{RenewalDestination::logs, RenewalDestination::workbench,
                                                   RenewalDestination::agentTeam}));

  sessions = {sampleSession("d", "진행", "실행 중")};
  show({});
  EXPECT_EQ(boardCount(), std::nullopt);
  EXPECT_TRUE(tester.exists(find::text("프로젝트 선택")));
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("renewal.sidebar.back"))));
}

TEST_F(Sidebar, MarksTheRowOfTheCurrentDestination) {
  show({.destination = RenewalDestination::newApp});
  EXPECT_TRUE(selected("apps"));

  show({.destination = RenewalDestination::account, .folder = "/work/apps/cafe"});
  EXPECT_TRUE(selected("settings"));
  EXPECT_FALSE(selected("home"));
  EXPECT_TRUE(tester.exists(find::text("이전 화면으로 돌아가기")));
  tester.tap(find::byKey(keyOf("renewal.sidebar.back")));
  tester.tap(find::byKey(keyOf("renewal.nav.settings")));
  tester.pump();
  EXPECT_EQ(returned, 1);
  EXPECT_EQ(settings, 1);

  show({.destination = RenewalDestination::account});
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("renewal.sidebar.back"))));
}

TEST_F(Sidebar, CompactKeepsRowsAndHeadingsOnly) {
  show({.compact = true, .folder = "/work/apps/cafe"});
  for (RenewalDestination d : RenewalSidebar::rows()) {
    EXPECT_TRUE(tester.exists(find::byKey(keyOf("renewal.nav." + std::string(platform::enumValueName(d))))));
  }
  EXPECT_EQ(tester.findAll(find::byType<views::TarvikNavigationSection>()).size(), 2u);
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("renewal.sidebar.back"))));
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("renewal.newWorktree"))));
  expectGolden("renewal_sidebar_compact");
}

TEST_F(Sidebar, TheBudgetCardTakesThePlaceOfTheProjectPanel) {
  show({.folder = "/work/apps/cafe", .usageCard = renewalPanel(renewalText("회사 AI 예산 42%"), {.radius = 12})});
  EXPECT_TRUE(tester.exists(find::text("회사 AI 예산 42%")));
  EXPECT_FALSE(tester.exists(find::text("선택한 프로젝트")));
}

}  // namespace renewal_sidebar_test
}  // namespace tarvik
