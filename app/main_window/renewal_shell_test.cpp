#include "app/main_window/renewal_shell.hpp"

#include "app/main_window/renewal_shell_test_support.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_navigation_item.hpp"

#include "app/design/components/form/text_field.hpp"

#include "engine/editing/text_editing_value.hpp"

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

class RenewalShellFrame : public ::testing::Test, public ShellHarness {};

TEST_F(RenewalShellFrame, StartsHomeWithoutAFolderAndOnTheWorkbenchWithOne) {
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

TEST_F(RenewalShellFrame, FolderChangesPickTheDestination) {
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

TEST_F(RenewalShellFrame, VisitedPagesKeepTheirStateAcrossDestinations) {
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

TEST_F(RenewalShellFrame, AnOpenTaskCoversPagesButNotTheAccountPage) {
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

TEST_F(RenewalShellFrame, KeysGoToTheSlotOnScreenNotToAFieldLeftFocusedInAHiddenOne) {
  engine::TextEditingController draft, terminal;
  props.agentTeamPageBuilder = [&](engine::BuildContext&, const RenewalAgentTeamPageArgs&) -> engine::WidgetRef {
    return kit::TextField({.key = keyOf("test.draft"), .controller = &draft});
  };
  show();
  leaveWorkbench();
  tap("renewal.nav.agentTeam");
  tap("test.draft");
  tester.typeText("ab");
  settle();
  ASSERT_EQ(draft.text(), "ab");

  // The opened task takes the keyboard as it opens, although the page below held it.
  task->open("agent-team/r1/t1", [&](engine::BuildContext&) -> engine::WidgetRef {
    return kit::TextField({.controller = &terminal, .autofocus = true});
  });
  settle();
  ASSERT_EQ(slot(), kTaskSlot);
  tester.typeText("cd");
  settle();
  EXPECT_EQ(terminal.text(), "cd");
  EXPECT_EQ(draft.text(), "ab");

  // Back on a page without a field: keys reach neither hidden field.
  tap("renewal.nav.apps");
  tester.typeText("ef");
  settle();
  EXPECT_EQ(draft.text(), "ab");
  EXPECT_EQ(terminal.text(), "cd");
}

TEST_F(RenewalShellFrame, AccountPageRemembersThePageBeforeTheFirstVisit) {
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

TEST_F(RenewalShellFrame, UnconnectedDestinationsShowTheUnavailablePage) {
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

TEST(RenewalShellTaskPanel, FollowsTheWidthUntilToggled) {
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
    // An open task brings the toggle back on a narrow window.
    shell.task->open("c1", [](engine::BuildContext&) -> engine::WidgetRef { return engine::SizedBox({}); });
    shell.settle();
    EXPECT_TRUE(shell.has("renewal.tasks.toggle"));
  }
}

TEST_F(RenewalShellFrame, LockedOutIgnoresKeysAndClicks) {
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

TEST_F(RenewalShellFrame, ShortcutsNeedExactlyControlAndFireOnRepeat) {
  show();
  press(kKeyK, {.shift = true, .control = true});
  EXPECT_FALSE(tester.exists(find::text("검색 · 명령")));
  press(kKeyK, {.control = true, .numLock = true});
  EXPECT_TRUE(tester.exists(find::text("검색 · 명령")));

  ShellHarness other;
  other.props.folder = "/work/apps/cafe";
  other.show();
  other.tester.sendKeyRepeat(kComma, kCtrl);
  other.settle();
  EXPECT_EQ(other.breadcrumb(), "설정 / 계정");
}

TEST_F(RenewalShellFrame, TheToggleFoldsTheWorkbenchsSidebarOnTheWorkbenchAndTheShellsElsewhere) {
  engine::ValueNotifier<bool> collapsed(false);
  int toggled = 0;
  props.folder = "/work/apps/cafe";
  props.workbenchSidebarCollapsed = &collapsed;
  props.onToggleWorkbenchSidebar = [&] { ++toggled; };
  show();
  const auto toggle = [this] {
    return tester.widget<views::TarvikSidebarToggle>(find::byType<views::TarvikSidebarToggle>()).props.collapsed;
  };
  EXPECT_FALSE(toggle());
  collapsed.setValue(true);
  settle();
  EXPECT_TRUE(toggle());
  const auto press = [this] {
    tester.tap(find::byType<views::TarvikSidebarToggle>());
    settle();
  };
  press();
  EXPECT_EQ(toggled, 1);

  leaveWorkbench();
  EXPECT_FALSE(toggle());
  press();
  EXPECT_EQ(toggled, 1);
  EXPECT_TRUE(toggle());
  EXPECT_EQ(tester.getSize(find::byKey(keyOf("renewal.sidebar"))).width, RenewalShell::kCompactSidebarWidth);
}

TEST(RenewalShellLockOut, KeepsTheFrameInViewAndTheNoticeUsable) {
  ShellHarness shell;
  int retried = 0;
  shell.props.interactive = false;
  shell.props.notice = engine::Padding(
      {.padding = engine::EdgeInsets::all(16),
       .child = views::TarvikAlert({.title = "작업 공간 확인이 필요해요",
                                    .message = std::string("이 작업 공간의 권한이 바뀌었어요. 저장 중인 내용을 정리한 뒤 다른 작업 "
                                                           "공간을 선택해 주세요."),
                                    .tone = views::TarvikAlertTone::danger,
                                    .action = renewalButton("다시 확인", [&retried] { ++retried; },
                                                            {.height = 32, .key = keyOf("retry")})})});
  shell.show();
  EXPECT_TRUE(shell.tester.exists(find::text("작업 공간 확인이 필요해요")));
  shell.expectGolden("renewal_shell_locked");
  shell.tap("retry");
  EXPECT_EQ(retried, 1);
  shell.tester.tap(find::text("대시보드 화면의 내용"));
  shell.tap("renewal.account");
  EXPECT_FALSE(shell.has("renewal.account-menu"));
}

TEST_F(RenewalShellFrame, NavigationRequestsFromTheContentOnly) {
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

TEST_F(RenewalShellFrame, OpeningACardSelectsItAndLeavesForTheWorkbenchUnlessItIsATeamTask) {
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

TEST_F(RenewalShellFrame, EvidenceRequestsCountUpAndShowTheKnowledgePage) {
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

TEST(RenewalShellLook, EveryDestination) {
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
