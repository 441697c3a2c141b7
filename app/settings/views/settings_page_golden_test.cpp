#include "app/settings/views/about_section.hpp"
#include "app/settings/views/notifications_section.hpp"
#include "app/settings/views/preview_section.hpp"
#include "app/settings/views/settings_page.hpp"
#include "app/settings/views/settings_views_test_support.hpp"
#include "app/settings/views/terminal_section.hpp"
#include "app/views/tarvik_admin_account_section.hpp"

#include <gtest/gtest.h>

namespace tarvik::settings_page_golden_test {

using settings_views_testing::NotificationsRig;
using settings_views_testing::TestFolder;
using settings_views_testing::themedApp;

void expectGolden(engine::WidgetTester& t, const std::string& name) {
  const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + ".png");
  EXPECT_TRUE(result.matches) << result.message;
}

engine::WidgetRef account() {
  return views::TarvikAdminAccountSection({.displayName = "김하늘",
                                           .email = "haneul@example.com",
                                           .identityNote = "로그인할 때 서버에서 확인했어요",
                                           .roleTitle = "Admin",
                                           .roleBadge = "관리자",
                                           .capabilities = {"프로젝트 만들기와 배포", "팀원 초대와 권한 관리"},
                                           .onSignOut = [] {}});
}

/// What the agents slot shows in these pictures: the frame such a section uses.
engine::WidgetRef agentsStandIn(bool shellLook) {
  return SettingsSectionFrame({.title = "코딩 에이전트",
                               .description = "이 컴퓨터에서 쓸 코딩 에이전트를 골라요.",
                               .shellLook = shellLook});
}

TEST(SettingsPageGolden, WorkbenchAndShellLookEitherSideOfTheSideNavigation) {
  engine::ReducedMotion::Scope motion(true);
  TestFolder folder;
  for (const bool dark : {true, false}) {
    for (const bool shellLook : {false, true}) {
      for (const int width : {719, 720}) {
        const std::string name = std::string("settings_page_") + (shellLook ? "shell_" : "workbench_") +
                                 std::to_string(width) + (dark ? "_dark" : "_light");
        SCOPED_TRACE(name);
        engine::WidgetTester t({static_cast<double>(width), 560});
        t.pumpWidget(themedApp(SettingsPage({.closeOverride = [] {},
                                             .initialSection = shellLook ? SettingsSection::account : SettingsSection::agents,
                                             .showHeader = !shellLook,
                                             .accountView = account(),
                                             .agentsView = agentsStandIn(shellLook)}),
                               dark));
        t.pumpAndSettle();
        expectGolden(t, name);
      }
    }
  }
}

TEST(SettingsPageGolden, NotificationsInEachPermissionStateWhileLoadingAndFailed) {
  engine::ReducedMotion::Scope motion(true);
  struct Case {
    const char* name;
    NotificationPermission permission;
    bool failing;
    bool hold;
  };
  const Case cases[] = {{"authorized", NotificationPermission::authorized, false, false},
                        {"denied", NotificationPermission::denied, false, false},
                        {"not_determined", NotificationPermission::notDetermined, false, false},
                        {"unsupported", NotificationPermission::unsupported, false, false},
                        {"loading", NotificationPermission::authorized, false, true},
                        {"error", NotificationPermission::authorized, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    engine::WidgetTester t({760, 720});
    NotificationsRig rig(t, folder.path);
    rig.permission = c.permission;
    rig.failing = c.failing;
    rig.hold = c.hold;
    t.pumpWidget(themedApp(NotificationSection({.service = &rig.service}), true));
    t.runAsync([&] { return rig.permissionCalls > 0 && !rig.service.busy(); }, std::chrono::milliseconds(c.hold ? 200 : 30000));
    t.pumpAndSettle();
    expectGolden(t, std::string("settings_notifications_") + c.name + "_dark");
    rig.hold = false;
    rig.held.clear();
    t.pumpWidget(engine::SizedBox({}));
    t.runAsync([&] { return !rig.service.busy(); });
    // Let replies still on their way land before the rig goes.
    t.runAsync([] { return false; }, std::chrono::milliseconds(200));
  }
}

TEST(SettingsPageGolden, PreviewAndTerminalSections) {
  engine::ReducedMotion::Scope motion(true);
  TestFolder folder;
  engine::WidgetTester t({760, 720});
  auto prefs = platform::PreferencesStore::openBlocking(t.loop().executor(), folder.path / "preferences.json");
  // The first and last switch rows cannot be changed in this run: they are dimmed. The
  // development environment draws its settings dark only, so there is no light picture.
  t.pumpWidget(themedApp(PreviewSection({.store = PreviewSettingsStore(*prefs)}), true));
  settings_views_testing::pumpUntil(t, [&] { return t.exists(engine::find::byKey(engine::ValueKey(std::string("tarvik.settings.preview.reflect")))); });
  t.pumpAndSettle();
  expectGolden(t, "settings_preview_dark");

  const std::vector<TerminalShellOption> options{
      {.id = "system", .label = "bash (로그인 셸)", .shell = {}, .available = true},
      {.id = "zsh", .label = "zsh", .shell = {}, .available = true},
      {.id = "fish", .label = "fish", .shell = {}, .available = false}};
  engine::WidgetTester terminal({760, 560});
  terminal.pumpWidget(themedApp(TerminalSection({.store = TerminalSettingsStore(*prefs),
                                          .workspaceShellId = "system",
                                          .options = options}),
                         true));
  terminal.pumpAndSettle();
  expectGolden(terminal, "settings_terminal_dark");
}

TEST(SettingsPageGolden, AboutWithTheLicencesDialog) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({760, 640});
  const TarvikLicenseSource licenses = []() -> awaitable<std::vector<TarvikLicenseEntry>> {
    co_return std::vector<TarvikLicenseEntry>{
        {.packages = {"libcairo2"}, .paragraphs = {"Copyright 2002 University of Southern California", "LGPL-2.1"}},
        {.packages = {"pretendard", "@fontsource/geist-mono"}, .paragraphs = {"SIL Open Font License 1.1"}}};
  };
  t.pumpWidget(themedApp(AboutSection({.toolkitVersion = "3.50.0",
                                       .languageVersion = "3.14.0",
                                       .versionLabel = []() -> awaitable<std::optional<std::string>> { co_return "1.8.2"; },
                                       .onCheckForUpdates = [] {},
                                       .licenses = licenses}),
                         true));
  t.pumpAndSettle();
  expectGolden(t, "settings_about_dark");
  t.tap(engine::find::byKey(engine::ValueKey(std::string("tarvik.settings.about.licenses"))));
  settings_views_testing::pumpUntil(t, [&] { return t.exists(engine::find::text("libcairo2")); });
  t.pumpAndSettle();
  expectGolden(t, "settings_about_licenses_dark");
}

TEST(SettingsPageGolden, ALongLicenceScrollsInsideTheDialog) {
  engine::ReducedMotion::Scope motion(true);
  const TarvikLicenseSource licenses = []() -> awaitable<std::vector<TarvikLicenseEntry>> {
    std::string text;
    for (int i = 0; i < 400; ++i) text += (i ? "\n" : "") + ("Files: boost/libs/part-" + std::to_string(i) + "/*");
    co_return std::vector<TarvikLicenseEntry>{{.packages = {"libboost1.81-dev"}, .paragraphs = {text, "BSL-1.0"}}};
  };
  for (const bool dark : {true, false}) {
    engine::WidgetTester t({760, 640});
    t.pumpWidget(themedApp(AboutSection({.toolkitVersion = "3.50.0",
                                         .languageVersion = "3.14.0",
                                         .onCheckForUpdates = [] {},
                                         .licenses = licenses}),
                           dark));
    t.pumpAndSettle();
    t.tap(engine::find::byKey(engine::ValueKey(std::string("tarvik.settings.about.licenses"))));
    settings_views_testing::pumpUntil(t, [&] { return t.exists(engine::find::text("libboost1.81-dev")); });
    t.pumpAndSettle();
    t.scroll(engine::find::byKey(engine::ValueKey(std::string("tarvik.settings.about.licenses.entries"))), {0, 900});
    t.pumpAndSettle();
    expectGolden(t, std::string("settings_about_licenses_scrolled_") + (dark ? "dark" : "light"));
  }
}

TEST(SettingsPageGolden, AccountUnder420PutsSignOutOnItsOwnLine) {
  engine::ReducedMotion::Scope motion(true);
  for (const int width : {440, 520}) {
    engine::WidgetTester t({static_cast<double>(width), 560});
    t.pumpWidget(themedApp(account(), true));
    t.pumpAndSettle();
    expectGolden(t, "settings_account_" + std::to_string(width) + "_dark");
  }
}

}  // namespace tarvik::settings_page_golden_test
