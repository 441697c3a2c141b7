#include "app/main_window/renewal_shell.hpp"

#include "app/main_window/renewal_shell_test_support.hpp"
#include "app/views/tarvik_navigation_item.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace renewal_shell_test {

using engine::LogicalKeyboardKey;
using renewal_test::keyOf;
using renewal_test::ShellHarness;
namespace find = engine::find;

constexpr int kWorkbenchSlot = 0, kPageSlot = 1, kKnowledgeSlot = 2, kAgentTeamSlot = 3, kTaskSlot = 4;

const auto kCtrl = engine::KeyModifiers{.control = true};
const LogicalKeyboardKey kKeyK = LogicalKeyboardKey::character(U'k');
const LogicalKeyboardKey kComma = LogicalKeyboardKey::character(U',');
const LogicalKeyboardKey kKeyE = LogicalKeyboardKey::character(U'e');

class Shell : public ::testing::Test, public ShellHarness {};

TEST_F(Shell, StartsHomeWithoutAFolderAndOnTheWorkbenchWithOne) {
  show();
  EXPECT_EQ(slot(), kPageSlot);
  EXPECT_TRUE(has("renewal.sidebar"));
  EXPECT_EQ(tester.getSize(find::byKey(keyOf("renewal.sidebar"))).width, RenewalShell::kSidebarWidth);

  ShellHarness withFolder;
  withFolder.props.folder = "/work/apps/cafe";
  withFolder.show();
  EXPECT_EQ(withFolder.slot(), kWorkbenchSlot);
  EXPECT_FALSE(withFolder.has("renewal.sidebar"));
  EXPECT_EQ(withFolder.breadcrumb(), "");
}

TEST_F(Shell, FolderChangesPickTheDestination) {
  show();
  ASSERT_TRUE(pageArgs);
  pageArgs->setPendingAgentTeamPath("/work/apps/deploy-tool");
  settle();

  props.folder = "/work/apps/cafe";  // not the pending one
  refresh();
  EXPECT_EQ(slot(), kWorkbenchSlot);

  props.folder = "/work/apps/deploy-tool";
  refresh();
  EXPECT_EQ(slot(), kAgentTeamSlot);
  EXPECT_EQ(created["멀티에이전트"], 1);

  props.folder.reset();
  refresh();
  EXPECT_EQ(slot(), kPageSlot);
  EXPECT_TRUE(tester.exists(find::text("대시보드")));
  ASSERT_TRUE(pageArgs);
  EXPECT_FALSE(pageArgs->pendingAgentTeamPath);
}

TEST_F(Shell, VisitedPagesKeepTheirStateAcrossDestinations) {
  props.folder = "/work/apps/cafe";
  show();
  leaveWorkbench();
  for (const char* d : {"knowledge", "apps", "agentTeam", "board", "knowledge", "agentTeam"}) {
    tap("renewal.nav." + std::string(d));
  }
  EXPECT_EQ(slot(), kAgentTeamSlot);
  EXPECT_EQ(created["지식"], 1);
  EXPECT_EQ(created["멀티에이전트"], 1);
  EXPECT_EQ(created["작업 공간"], 1);
  EXPECT_EQ(created["앱"], 1);

  tap("renewal.sidebar.back");
  EXPECT_EQ(slot(), kWorkbenchSlot);
  EXPECT_EQ(created["작업 공간"], 1);
}

TEST_F(Shell, AnOpenTaskCoversPagesButNotTheAccountPage) {
  show();
  ASSERT_NE(task, nullptr);
  task->open("agent-team/r1/t1", [this](engine::BuildContext&) -> engine::WidgetRef {
    return renewal_test::CountedPage("터미널", &created);
  });
  settle();
  EXPECT_EQ(slot(), kTaskSlot);
  EXPECT_EQ(breadcrumb(), "에이전트 터미널");
  ASSERT_TRUE(panelArgs);
  EXPECT_EQ(panelArgs->selectedId, "agent-team/r1/t1");

  // Reopening the same id keeps the task's view.
  task->open("agent-team/r1/t1", [this](engine::BuildContext&) -> engine::WidgetRef {
    return renewal_test::CountedPage("터미널", &created);
  }, "로그인 테스트");
  settle();
  EXPECT_EQ(created["터미널"], 1);
  EXPECT_EQ(breadcrumb(), "로그인 테스트");

  press(kComma, kCtrl);
  EXPECT_EQ(slot(), kPageSlot);
  EXPECT_TRUE(task->isOpen());
  EXPECT_EQ(breadcrumb(), "설정 / 계정");

  ASSERT_TRUE(accountArgs);
  accountArgs->onTitleChanged("설정 / 알림");
  settle();
  EXPECT_EQ(breadcrumb(), "설정 / 알림");
  accountArgs->onClose();
  settle();
  EXPECT_EQ(slot(), kTaskSlot);

  tap("renewal.nav.apps");
  EXPECT_FALSE(task->isOpen());
  EXPECT_EQ(slot(), kPageSlot);
  EXPECT_EQ(breadcrumb(), "앱");
}

TEST_F(Shell, AccountPageRemembersThePageBeforeTheFirstVisit) {
  show();
  tap("renewal.nav.board");
  press(kComma, kCtrl);
  tap("renewal.nav.settings");  // again, while already on the account page: a fresh page
  EXPECT_EQ(created["계정 설정"], 2);
  EXPECT_TRUE(tester.widget<views::TarvikNavigationItem>(find::byKey(keyOf("renewal.nav.settings"))).props.selected);
  accountArgs->onClose();
  settle();
  EXPECT_TRUE(tester.widget<views::TarvikNavigationItem>(find::byKey(keyOf("renewal.nav.board"))).props.selected);

  ShellHarness fresh;
  fresh.show();
  fresh.press(kComma, kCtrl);
  fresh.accountArgs->onClose();
  fresh.settle();
  EXPECT_TRUE(fresh.tester.widget<views::TarvikNavigationItem>(find::byKey(keyOf("renewal.nav.home"))).props.selected);
}

TEST_F(Shell, UnconnectedDestinationsShowTheUnavailablePage) {
  show();
  tap("renewal.nav.usage");
  EXPECT_TRUE(tester.exists(find::text("사용량")));
  EXPECT_TRUE(tester.exists(find::text("이 계정의 사용량 집계가 연결되지 않았습니다.")));
  EXPECT_TRUE(tester.exists(find::text("설정 열기")));
  expectGolden("renewal_shell_unavailable");
  tap("renewal.unavailable.action");
  EXPECT_EQ(breadcrumb(), "설정 / 계정");

  tap("renewal.nav.logs");
  EXPECT_TRUE(tester.exists(find::text("앱을 열면 작업 공간의 실행 로그를 확인할 수 있습니다.")));
  tap("renewal.unavailable.action");
  EXPECT_EQ(breadcrumb(), "앱");
}

TEST(ShellTaskPanel, FollowsTheWidthUntilToggled) {
  const struct {
    double width;
    bool docked;
  } cases[] = {{1099, false}, {1100, true}, {200, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    ShellHarness shell({c.width, 720});
    shell.show();
    EXPECT_EQ(shell.has("renewal.tasks.docked"), c.docked);
    EXPECT_FALSE(shell.has("renewal.tasks.overlay"));
    // Outside the workbench a narrow window offers no toggle while no task is open.
    EXPECT_EQ(shell.has("renewal.tasks.toggle"), c.docked);
    if (c.docked) {
      EXPECT_EQ(shell.tester.getSize(find::byKey(keyOf("renewal.tasks.docked"))).width, 320);
      shell.expectGolden("renewal_shell_tasks_docked");
      shell.tap("renewal.tasks.toggle");
      EXPECT_FALSE(shell.has("renewal.tasks.docked"));
      continue;
    }
    shell.pageArgs->setTaskPanelOpen(true);
    shell.settle();
    EXPECT_FALSE(shell.has("renewal.tasks.docked"));
    ASSERT_TRUE(shell.has("renewal.tasks.overlay"));
    EXPECT_EQ(shell.tester.getSize(find::byKey(keyOf("renewal.tasks.overlay"))).width, std::min(c.width, 320.0));
    if (c.width == 1099) shell.expectGolden("renewal_shell_tasks_overlaid");
    shell.panelArgs->onClose();
    shell.settle();
    EXPECT_FALSE(shell.has("renewal.tasks.overlay"));
  }
}

TEST_F(Shell, LockedOutIgnoresKeysAndClicks) {
  props.interactive = false;
  show();
  press(kKeyK, kCtrl);
  press(kComma, kCtrl);
  press(kKeyE, kCtrl);
  tester.tap(find::byKey(keyOf("renewal.nav.board")));
  settle();
  EXPECT_FALSE(tester.exists(find::text("검색 · 명령")));
  EXPECT_FALSE(has("renewal.account-menu"));
  EXPECT_EQ(breadcrumb(), "대시보드");

  props.interactive = true;
  refresh();
  press(kKeyE, kCtrl);
  EXPECT_TRUE(has("renewal.account-menu"));
}

TEST_F(Shell, ShortcutsNeedExactlyControl) {
  show();
  press(kKeyK, {.shift = true, .control = true});
  EXPECT_FALSE(tester.exists(find::text("검색 · 명령")));
  press(kKeyK, {.control = true, .numLock = true});
  EXPECT_TRUE(tester.exists(find::text("검색 · 명령")));
}

TEST_F(Shell, NavigationRequestsFromTheContentOnly) {
  show();
  ASSERT_NE(panelContext, nullptr);
  panelContext->dispatchNotification(renewalNavigationRequest(RenewalDestination::board));
  settle();
  EXPECT_EQ(breadcrumb(), "대시보드");

  engine::BuildContext& page = tester.element(find::text("대시보드 화면의 내용"));
  page.dispatchNotification(renewalNavigationRequest(RenewalDestination::board));
  settle();
  EXPECT_EQ(breadcrumb(), "작업 보드");
}

TEST_F(Shell, OpeningACardSelectsItAndLeavesForTheWorkbenchUnlessItIsATeamTask) {
  int opened = 0;
  for (auto& s : props.sessions) s.onOpen = [&opened] { ++opened; };
  props.folder = "/work/apps/cafe";
  show();
  leaveWorkbench(RenewalDestination::board);
  panelArgs->onOpenSession(props.sessions[3]);  // agent-team task
  settle();
  EXPECT_EQ(breadcrumb(), "작업 보드");
  panelArgs->onOpenSession(props.sessions[0]);
  settle();
  EXPECT_EQ(slot(), kWorkbenchSlot);
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(panelArgs->selectedId, "s1");
}

TEST_F(Shell, EvidenceRequestsCountUpAndShowTheKnowledgePage) {
  props.folder = "/work/apps/cafe";
  show();
  leaveWorkbench(RenewalDestination::agentTeam);
  agentTeamArgs->onShowEvidence(nullptr);
  settle();
  EXPECT_EQ(slot(), kKnowledgeSlot);
  EXPECT_EQ(knowledgeArgs->evidence->serial, 0);
  agentTeamArgs->onShowEvidence(nullptr);
  settle();
  EXPECT_EQ(knowledgeArgs->evidence->serial, 1);
  EXPECT_EQ(created["지식"], 1);
}

TEST(ShellLook, EveryDestination) {
  for (RenewalDestination d : platform::enumValues<RenewalDestination>()) {
    const std::string name(platform::enumValueName(d));
    SCOPED_TRACE(name);
    ShellHarness shell;
    shell.props.folder = "/work/apps/cafe";
    shell.show();
    if (d == RenewalDestination::account) {
      shell.press(kComma, kCtrl);
    } else if (d != RenewalDestination::workbench) {
      shell.leaveWorkbench(d);
    }
    shell.expectGolden("renewal_shell_" + name);
  }
}

}  // namespace renewal_shell_test
}  // namespace tarvik
