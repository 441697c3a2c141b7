#include "app/shell/ade_app_settings.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "engine/headless/widget_tester.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::ade_app_settings_test {

using engine::find::byKey;

engine::Key settingsKey(std::string name) { return engine::ValueKey(std::move(name)); }

TEST(AdeAppSettings, TheBreadcrumbNamesTheChosenSection) {
  const std::vector<std::pair<SettingsSection, std::string>> cases{
      {SettingsSection::agents, "설정 / 에이전트"},
      {SettingsSection::account, "설정 / " + std::string(labelOf(SettingsSection::account))},
      {SettingsSection::trust, "설정 / " + std::string(labelOf(SettingsSection::trust))}};
  for (const auto& [section, title] : cases) EXPECT_EQ(adeSettingsTitle(section), title);
}

TEST(AdeAppSettings, TheAccountSectionSaysWhereTheAccountWasConfirmedAndSignsOut) {
  views::registerTarvikIcons();
  views::ensureTarvikFontsRegistered();
  for (const bool offline : {false, true}) {
    SCOPED_TRACE(offline ? "offline" : "online");
    engine::WidgetTester t({960, 560});
    int signOuts = 0;
    std::vector<std::string> titles;
    const CustomerAccount account{.email = "admin@tarvik.test", .displayName = "김하늘", .businessName = "타르빅"};
    AdeSettingsPageInputs in{.views = {.account = adeAccountSection(account, offline, [&] { ++signOuts; })}};
    t.pumpWidget(kit::KuvoApp({.home = adeSettingsPage(std::move(in), {.onClose = {},
                                                                      .onTitleChanged = [&](std::string title) {
                                                                        titles.push_back(std::move(title));
                                                                      }}),
                               .theme = RenewalTokens::theme(),
                               .darkTheme = RenewalTokens::theme(),
                               .themeMode = CoreThemeMode::dark}));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(engine::find::text(offline ? "마지막으로 확인한 계정 · 오프라인 복원" : "서버에서 확인한 계정")));
    EXPECT_TRUE(t.exists(engine::find::text("로컬 작업")));
    EXPECT_TRUE(t.exists(engine::find::textContaining(offline ? "이전에 확인한 Admin 계정으로 로컬 작업을 계속할 수 있어요."
                                                              : "로그인할 때 서버에서 확인한 권한이에요.")));
    const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/ade_settings_account_" +
                                        (offline ? "offline" : "online") + "_dark.png");
    EXPECT_TRUE(result.matches) << result.message;
    t.tap(engine::find::text("로그아웃"));
    t.pumpAndSettle();
    EXPECT_EQ(signOuts, 1);
    t.tap(byKey(settingsKey("tarvik.settings.nav.agents")));
    t.pumpAndSettle();
    EXPECT_EQ(titles, std::vector<std::string>{"설정 / 에이전트"});
  }
}

}  // namespace tarvik::ade_app_settings_test
