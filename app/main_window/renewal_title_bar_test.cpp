#include "app/main_window/renewal_title_bar.hpp"

#include "app/design/components/display/avatar.hpp"
#include "app/design/components/display/badge.hpp"
#include "app/main_window/renewal_shell_test_support.hpp"
#include "app/views/tarvik_account_header.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace renewal_title_bar_test {

using engine::Size;
using engine::WidgetTester;
using renewal_test::keyOf;
using renewal_test::sampleApp;
using renewal_test::sampleSession;
using renewal_test::ShellHarness;
namespace find = engine::find;

void pumpBar(WidgetTester& tester, double width, RenewalTitlebar::Props props) {
  views::registerTarvikIcons();
  tester.pumpWidget(views::look_test::lookRoot(
      engine::Align({.alignment = engine::Alignment::topLeft(),
                     .child = engine::SizedBox({.width = width, .child = RenewalTitlebar(std::move(props))})}),
      1.0, {width, 64}));
  tester.pump();
}

RenewalTitlebar::Props sampleBar() {
  return {.workspaceMenu = renewalButton("민아네 워크스페이스", [] {}, {.height = 32, .quiet = true}),
          .breadcrumb = "작업 보드",
          .onSearch = [] {},
          .accountName = "김민아",
          .accountEmail = "mina@example.com",
          .roleLabel = "Admin",
          .workspaceName = "민아네 카페",
          .onToggleTaskPanel = [] {}};
}

TEST(RenewalTitlebar, BreadcrumbBadgeAndSearchWidthFollowTheBarWidth) {
  const struct {
    double width;
    bool roomy;
    double search;
  } cases[] = {{749, false, 180}, {750, true, 280}, {900, true, 380}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    WidgetTester tester(Size{c.width, 64});
    pumpBar(tester, c.width, sampleBar());
    EXPECT_EQ(tester.exists(find::byKey(keyOf("renewal.breadcrumb"))), c.roomy);
    EXPECT_EQ(tester.exists(find::byKey(keyOf("renewal.path.separator"))), c.roomy);
    EXPECT_EQ(tester.exists(find::byKey(keyOf("renewal.account.status"))), c.roomy);
    EXPECT_EQ(tester.getSize(find::byKey(keyOf("renewal.command-search.frame"))).width, c.search);
    EXPECT_TRUE(tester.exists(find::byKey(keyOf("renewal.account"))));
    const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/renewal_title_bar_" +
                                             std::to_string(static_cast<int>(c.width)) + "_dark.png");
    EXPECT_TRUE(result.matches) << result.message;
  }
}

TEST(RenewalTitlebar, RoleBadgeTones) {
  WidgetTester tester(Size{1000, 64});
  pumpBar(tester, 1000, sampleBar());
  const auto& admin = tester.widget<kit::Badge>(find::byType<kit::Badge>());
  EXPECT_EQ(admin.props.tone, CoreBadgeTone::info);
  EXPECT_FALSE(admin.props.showDot);
  EXPECT_TRUE(tester.exists(find::byKey(keyOf("renewal.titlebar.asset.role-dot"))));

  RenewalTitlebar::Props local = sampleBar();
  local.roleLabel.reset();
  pumpBar(tester, 1000, local);
  const auto& badge = tester.widget<kit::Badge>(find::byType<kit::Badge>());
  EXPECT_EQ(badge.props.tone, CoreBadgeTone::warning);
  EXPECT_TRUE(badge.props.showDot);
  EXPECT_TRUE(tester.exists(find::text("로컬")));

  local.connectionBadge = engine::Text("오프라인");
  local.onToggleTaskPanel = nullptr;
  pumpBar(tester, 1000, local);
  EXPECT_TRUE(tester.exists(find::text("오프라인")));
  EXPECT_FALSE(tester.exists(find::byType<kit::Badge>()));
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("renewal.tasks.toggle"))));
}

TEST(RenewalTitlebar, AvatarLetterAndWorkspaceName) {
  const std::vector<ProjectEntry> projects{sampleApp("/work/apps/cafe", " "), sampleApp("/work/apps/cafe", "민아네 카페")};
  EXPECT_EQ(renewalWorkspaceName(std::nullopt, {}, std::nullopt), "Tarvik");
  EXPECT_EQ(renewalWorkspaceName(" ", projects, "/work/apps/cafe"), "민아네 카페");
  EXPECT_EQ(renewalWorkspaceName("팀", projects, "/work/apps/cafe"), "팀");
  EXPECT_EQ(renewalWorkspaceName(std::nullopt, projects, "/work/apps/cafe/"), "cafe");
  EXPECT_EQ(renewalAvatarLetter("", "  ", renewalWorkspaceName(std::nullopt, {}, std::nullopt)), "T");
  EXPECT_EQ(renewalAvatarLetter("  김민아", "mina@example.com", "x"), "김");
  EXPECT_EQ(renewalAvatarLetter(" ", "mina@example.com", "x"), "m");
  EXPECT_THROW((void)RenewalTitlebar::asset("logo"), platform::ArgumentError);
}

TEST(RenewalBreadcrumb, FollowsTheDestinationTaskAndFolder) {
  const std::vector<ProjectEntry> projects{sampleApp("/work/apps/cafe", "민아네 카페")};
  using D = RenewalDestination;
  const struct {
    RenewalBreadcrumbInput input;
    const char* want;
  } cases[] = {
      {{.destination = D::workbench, .taskLabel = "에이전트 터미널"}, ""},
      {{.destination = D::account, .accountTitle = "설정 / 알림", .taskLabel = "에이전트 터미널"}, "설정 / 알림"},
      {{.destination = D::board, .taskLabel = "에이전트 터미널"}, "에이전트 터미널"},
      {{.destination = D::apps, .detailAppName = "민아네 카페"}, "앱 / 민아네 카페"},
      {{.destination = D::knowledge, .projects = &projects}, "지식"},
      {{.destination = D::knowledge, .folder = "/work/apps/cafe/", .projects = &projects}, "지식 / 민아네 카페"},
      {{.destination = D::knowledge, .folder = "/work/other", .projects = &projects}, "지식 / other"},
      {{.destination = D::newApp}, "새 앱"},
  };
  for (const auto& c : cases) EXPECT_EQ(renewalBreadcrumb(c.input), c.want) << c.want;
}

std::vector<std::string> labels(std::string_view typed, bool folderOpen = true) {
  const std::vector<ProjectEntry> projects{sampleApp("/a", "Deploy Tool"), sampleApp("/b", "민아네 카페")};
  const std::vector<RenewalSession> sessions{sampleSession("s1", "deploy 스크립트", "완료"), sampleSession("s2", "메뉴", "대기")};
  std::vector<std::string> out;
  const RenewalCommandActions actions{.selectApp = [](const ProjectEntry&) {},
                                      .openSession = [](const RenewalSession&) {},
                                      .go = [](RenewalDestination) {},
                                      .openTaskPanel = [] {},
                                      .searchWorkspace = [] {},
                                      .settings = [] {}};
  for (const auto& e : renewalCommandEntries(renewalLowerCase(typed), projects, sessions, folderOpen, actions)) {
    out.push_back(e.label + (e.action ? "" : " (off)"));
  }
  return out;
}

TEST(RenewalCommandEntries, PlainSubstringMatchInFixedOrder) {
  using L = std::vector<std::string>;
  EXPECT_EQ(labels("deploy"), (L{"앱 · Deploy Tool", "세션 · deploy 스크립트", "배포 관리"}));
  EXPECT_EQ(labels("DEPLOY"), labels("deploy"));
  EXPECT_EQ(labels("배포"), (L{"배포 관리"}));
  EXPECT_EQ(labels("tasks"), (L{"작업 현황 · 리소스 관리"}));
  EXPECT_EQ(labels("", false), (L{"앱 · Deploy Tool", "앱 · 민아네 카페", "세션 · deploy 스크립트", "세션 · 메뉴", "배포 관리",
                                  "스토어 스크린샷 만들기", "작업 현황 · 리소스 관리", "현재 앱의 파일 검색 (off)",
                                  "대시보드로 이동", "설정 열기"}));
}

TEST(RenewalCommandDialog, EntriesCloseTheDialogThenAct) {
  ShellHarness shell({1099, 720});
  shell.show();
  shell.press(engine::LogicalKeyboardKey::character(U'k'), {.control = true});
  ASSERT_TRUE(shell.tester.exists(find::text("검색 · 명령")));
  shell.expectGolden("renewal_command_dialog");
  // A query that matches nothing says so, in the palette's words.
  shell.tester.enterText(find::byKey(keyOf("renewal.command.query")), "없는 이름");
  shell.settle();
  EXPECT_TRUE(shell.has("renewal.command.empty"));
  EXPECT_TRUE(shell.tester.exists(find::text("검색 결과가 없어요")));
  EXPECT_TRUE(shell.tester.exists(find::text("다른 이름으로 찾아보세요.")));
  shell.expectGolden("renewal_command_dialog_empty");
  shell.tester.enterText(find::byKey(keyOf("renewal.command.query")), "TASKS");
  shell.settle();
  EXPECT_FALSE(shell.tester.exists(find::text("배포 관리")));
  shell.tap("renewal.command.resources");
  EXPECT_FALSE(shell.tester.exists(find::text("검색 · 명령")));
  EXPECT_TRUE(shell.has("renewal.tasks.overlay"));

  // Reopened, the query starts empty; choosing an app leaves for the workbench.
  shell.tap("renewal.search");
  EXPECT_TRUE(shell.tester.exists(find::text("배포 관리")));
  shell.tester.tap(find::text("앱 · 민아네 카페"));
  shell.settle();
  EXPECT_FALSE(shell.tester.exists(find::text("검색 · 명령")));
  EXPECT_EQ(shell.events, std::vector<std::string>{"pick /work/apps/cafe"});
  EXPECT_EQ(shell.slot(), 0);
}

TEST(RenewalAccountMenu, ControlEOpensItAndEachRowClosesItFirst) {
  ShellHarness shell;
  shell.show();
  shell.press(engine::LogicalKeyboardKey::character(U'e'), {.control = true});
  ASSERT_TRUE(shell.has("renewal.account-menu"));
  EXPECT_EQ(shell.tester.getSize(find::byKey(keyOf("renewal.account-menu"))).width, RenewalTitlebar::kMenuWidth);
  shell.expectGolden("renewal_account_menu");
  shell.tester.tap(find::text("단축키"));
  shell.settle();
  EXPECT_FALSE(shell.has("renewal.account-menu"));
  EXPECT_EQ(shell.events, std::vector<std::string>{"shortcuts"});

  shell.tap("renewal.account");
  shell.tester.tap(find::byPredicate([](const engine::Widget& w) {
    const auto* item = dynamic_cast<const views::TarvikAccountMenuItem*>(&w);
    return item && item->props.label == "멤버 · 권한";
  }));
  shell.settle();
  EXPECT_EQ(shell.breadcrumb(), "멤버 · 권한");
}

}  // namespace renewal_title_bar_test
}  // namespace tarvik
