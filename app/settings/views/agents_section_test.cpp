#include "app/settings/views/agents_section.hpp"

#include "app/settings/views/sandbox_section.hpp"
#include "app/settings/views/settings_page.hpp"
#include "app/settings/views/trust_section.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/form/switch_field.hpp"
#include "app/settings/containment_bubblewrap.hpp"
#include "app/settings/views/settings_views_test_support.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace tarvik::agents_section_test {

using settings_views_testing::pumpUntil;
using settings_views_testing::TestFolder;
using settings_views_testing::themedApp;

engine::Finder key(const std::string& name) { return engine::find::byKey(engine::ValueKey(name)); }

/// The section over a preferences file of the test's own, with fake agent command lines on
/// the launcher's search path.
struct AgentsRig {
  explicit AgentsRig(engine::WidgetTester& tester)
      : prefs(platform::PreferencesStore::openBlocking(tester.loop().executor(), folder.path / "preferences.json")),
        launcher(tester.loop().executor(),
                 ToolchainProcessLauncher::Options{
                     .parentEnvironment = EnvironmentMap{{"PATH", (folder.path / "bin").string() + ":/usr/bin:/bin"}}}) {
    std::filesystem::create_directories(folder.path / "bin");
  }
  void tool(const std::string& name, const std::string& script) {
    const auto path = folder.path / "bin" / name;
    std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  engine::WidgetRef section(bool shellLook, AgentSettingsSection::OpenAddress openAddress = {}) {
    return AgentSettingsSection({.launcher = &launcher,
                                 .store = AgentSettingsStore(*prefs),
                                 .shellLook = shellLook,
                                 .openAddress = std::move(openAddress)});
  }

  TestFolder folder;
  std::unique_ptr<platform::PreferencesStore> prefs;
  ToolchainProcessLauncher launcher;
};

std::string textOf(engine::WidgetTester& t, const std::string& name) {
  return t.widget<engine::Text>(key(name)).props.text;
}

bool loaded(engine::WidgetTester& t) { return pumpUntil(t, [&] { return t.exists(key("agents.card.codex")) || t.exists(key("agents.overview")); }); }

TEST(AgentSettingsSection, FirstRunShowsDefaultsAndThePreviewFollowsTheMode) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({820, 2200});
  AgentsRig rig(t);
  t.pumpWidget(themedApp(rig.section(false), true));
  ASSERT_TRUE(loaded(t));
  for (const char* agent : {"codex", "claude", "opencode"}) EXPECT_TRUE(t.exists(key(std::string("agents.card.") + agent)));
  EXPECT_EQ(t.findAll(engine::find::text("✓ 코드 수정")).size(), 3u);
  EXPECT_EQ(t.findAll(engine::find::text("✓ 실행 목록에 표시")).size(), 3u);
  EXPECT_EQ(t.findAll(engine::find::text("기본 에이전트")).size(), 1u);
  EXPECT_EQ(t.findAll(engine::find::text("✓ 기본으로 사용")).size(), 1u);
  EXPECT_EQ(textOf(t, "agents.preview.codex"), "codex --dangerously-bypass-approvals-and-sandbox -- \"[작업 지시]\"");
  t.tap(key("agents.plan.codex"));
  t.pumpAndSettle();
  EXPECT_EQ(textOf(t, "agents.preview.codex"),
            AgentLaunchProfile({.agent = CodingAgent::codex, .planOnly = true}).terminalPreview());
  EXPECT_NE(textOf(t, "agents.preview.codex"), "codex --dangerously-bypass-approvals-and-sandbox -- \"[작업 지시]\"");
}

TEST(AgentSettingsSection, AHiddenAgentCannotBecomeTheDefaultAndSavingStoresTheCard) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({820, 2200});
  AgentsRig rig(t);
  const AgentSettingsStore store(*rig.prefs);
  t.pumpWidget(themedApp(rig.section(false), true));
  ASSERT_TRUE(loaded(t));
  // Claude: make it the default, then hide it; the default button goes disabled.
  t.tap(key("agents.default.claude"));
  t.pumpAndSettle();
  t.tap(key("agents.listed.claude"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(engine::find::text("실행 목록에서 숨김")));
  EXPECT_FALSE(t.widget<kit::Button>(key("agents.default.claude")).enabled());
  t.enterText(key("agents.executable.claude"), "  /opt/claude/bin/claude  ");
  t.tap(key("agents.save.claude"));
  ASSERT_TRUE(pumpUntil(t, [&] { return t.exists(key("agents.message.claude")); }));
  EXPECT_EQ(textOf(t, "agents.message.claude"), "저장했어요. 새 작업부터 적용돼요.");
  const auto profiles = t.loop().runUntilComplete(store.load());
  EXPECT_EQ(profiles.at(CodingAgent::claude),
            (AgentLaunchProfile{.agent = CodingAgent::claude, .executable = "/opt/claude/bin/claude", .enabled = false}));
  EXPECT_EQ(t.loop().runUntilComplete(store.defaultAgent()), CodingAgent::codex);

  // Unsetting the default's own flag and saving leaves the stored default as it was.
  t.tap(key("agents.default.codex"));
  t.pumpAndSettle();
  t.tap(key("agents.save.codex"));
  ASSERT_TRUE(pumpUntil(t, [&] { return t.exists(key("agents.message.codex")); }));
  EXPECT_EQ(t.loop().runUntilComplete(store.defaultAgent()), CodingAgent::codex);
}

TEST(AgentSettingsSection, TheLoginCommandIsCopiedAndARefusedGuideNamesItsAddress) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({820, 2200});
  AgentsRig rig(t);
  std::vector<std::string> opened;
  t.pumpWidget(themedApp(rig.section(false,
                                     [&](std::string address) -> awaitable<bool> {
                                       opened.push_back(address);
                                       co_return false;
                                     }),
                         true));
  ASSERT_TRUE(loaded(t));
  t.tap(key("agents.copy_login.claude"));
  ASSERT_TRUE(pumpUntil(t, [&] { return t.exists(key("agents.message.claude")); }));
  EXPECT_EQ(textOf(t, "agents.message.claude"), "로그인 명령을 복사했어요. 터미널에서 실행해 주세요.");
  bool copied = false;
  t.binding().spawn([](engine::WidgetTester& tester, bool& copied) -> awaitable<void> {
    copied = co_await tester.dispatcher().clipboard().getText() == std::optional<std::string>("claude auth login");
  }(t, copied));
  EXPECT_TRUE(pumpUntil(t, [&] { return copied; }));

  t.tap(key("agents.install.codex"));
  ASSERT_TRUE(pumpUntil(t, [&] { return t.exists(key("agents.message.codex")); }));
  ASSERT_EQ(opened, std::vector<std::string>{std::string(codingAgentInstallGuide(CodingAgent::codex))});
  EXPECT_EQ(textOf(t, "agents.message.codex"), "완료하지 못했어요. 브라우저에서 " + opened[0] + " 을 열어 주세요.");
}

TEST(AgentSettingsSection, UnreadableProfilesOfferAReload) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({820, 900});
  AgentsRig rig(t);
  t.loop().runUntilComplete(rig.prefs->setString(AgentSettingsStore::profileKey(CodingAgent::claude), "[1]"));
  t.pumpWidget(themedApp(rig.section(false), true));
  ASSERT_TRUE(pumpUntil(t, [&] { return t.exists(key("agents.reload")); }));
  EXPECT_TRUE(t.exists(engine::find::text("설정을 불러오지 못했어요. 다시 시도해 주세요.")));
  t.loop().runUntilComplete(rig.prefs->remove(AgentSettingsStore::profileKey(CodingAgent::claude)));
  t.tap(key("agents.reload"));
  EXPECT_TRUE(loaded(t));
}

TEST(AgentSettingsSection, AProbeOfAnUnsavedCommandDoesNotMarkTheAgentInstalled) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({820, 1400});
  AgentsRig rig(t);
  rig.tool("codex", "echo codex-cli 0.42.0");
  rig.tool("codex-next", "echo codex-cli 0.50.0");
  t.pumpWidget(themedApp(rig.section(true), true));
  ASSERT_TRUE(loaded(t));
  EXPECT_EQ(t.findAll(engine::find::text("확인 전")).size(), 2u);

  // The saved command: installed.
  t.tap(key("agents.open.codex"));
  t.pumpAndSettle();
  t.tap(key("agents.check.codex"));
  ASSERT_TRUE(pumpUntil(t, [&] { return t.exists(key("agents.message.codex")); }));
  EXPECT_EQ(textOf(t, "agents.message.codex"), "codex-cli 0.42.0 · 설치 확인됨 (로그인 상태는 별도 확인)");
  t.tap(key("agents.overview.back"));
  t.pumpAndSettle();
  EXPECT_EQ(t.findAll(engine::find::text("설치됨")).size(), 1u);

  // Another, unsaved executable: the card says it ran, the overview does not count it.
  t.tap(key("agents.open.codex"));
  t.pumpAndSettle();
  t.enterText(key("agents.executable.codex"), "codex-next");
  t.tap(key("agents.check.codex"));
  ASSERT_TRUE(pumpUntil(t, [&] { return t.exists(engine::find::text("codex-cli 0.50.0 · 설치 확인됨 (로그인 상태는 별도 확인)")); }));
  t.tap(key("agents.overview.back"));
  t.pumpAndSettle();
  EXPECT_EQ(t.findAll(engine::find::text("확인 전")).size(), 2u);

  // A tool that fails reports its exit code on the card.
  rig.tool("claude", "exit 127");
  t.tap(key("agents.open.claude"));
  t.pumpAndSettle();
  t.tap(key("agents.check.claude"));
  ASSERT_TRUE(pumpUntil(t, [&] { return t.exists(key("agents.message.claude")); }));
  EXPECT_EQ(textOf(t, "agents.message.claude"), "완료하지 못했어요. CLI 확인 실패 (종료 코드 127)");
}

TEST(AgentSettingsSection, TheOverviewOpensUnavailableToolsAndOpenCode) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({820, 1200});
  AgentsRig rig(t);
  t.pumpWidget(themedApp(rig.section(true), true));
  ASSERT_TRUE(loaded(t));
  t.tap(key("agents.summary.Gemini CLI.open"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(engine::find::text("Gemini CLI는 아직 사용할 수 없어요")));
  EXPECT_FALSE(t.exists(key("agents.overview")));
  t.tap(key("agents.overview.back"));
  t.pumpAndSettle();
  t.tap(key("agents.open.opencode"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(key("agents.card.opencode")));
  EXPECT_FALSE(t.exists(key("agents.card.codex")));
  EXPECT_TRUE(t.exists(engine::find::text("OpenCode")));
}

TEST(AgentSettingsSection, TheUncontainedSwitchIsStored) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({820, 2200});
  AgentsRig rig(t);
  const AgentSettingsStore store(*rig.prefs);
  t.pumpWidget(themedApp(rig.section(false), true));
  ASSERT_TRUE(loaded(t));
  EXPECT_FALSE(t.widget<kit::SwitchField>(key("agents.allow_uncontained")).props.value);
  t.tap(key("agents.allow_uncontained"));
  // Until the file holds the key: the write must be over before the rig and its folder go.
  const auto written = [&] {
    std::ifstream in(rig.folder.path / "preferences.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find(BubblewrapContainment::kAllowUncontainedKey) != std::string::npos;
  };
  ASSERT_TRUE(pumpUntil(t, written));
  EXPECT_TRUE(store.allowUncontained());
  EXPECT_TRUE(t.widget<kit::SwitchField>(key("agents.allow_uncontained")).props.value);
}

TEST(SettingsPageSections, ThePageShowsTheAgentsSandboxAndTrustSections) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({1000, 900});
  AgentsRig rig(t);
  t.pumpWidget(themedApp(SettingsPage({.agentsView = rig.section(false),
                                       .sandboxView = SandboxSection(),
                                       .trustView = WorkspaceTrustSection({.store = WorkspaceTrustStore(*rig.prefs)})}),
                         true));
  EXPECT_TRUE(loaded(t));
  t.tap(key("tarvik.settings.nav.sandbox"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(key("tarvik.settings.sandbox.group.android")));
  t.tap(key("tarvik.settings.nav.trust"));
  EXPECT_TRUE(pumpUntil(t, [&] { return t.exists(key("tarvik.settings.trust.empty")); }));
  t.tap(key("tarvik.settings.nav.agents"));
  EXPECT_TRUE(loaded(t));
}

void expectGolden(engine::WidgetTester& t, const std::string& name) {
  const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + ".png");
  EXPECT_TRUE(result.matches) << name << ": " << result.message;
}

TEST(AgentSettingsSectionGolden, CardsOverviewAndTheCodexCardInBothThemes) {
  engine::ReducedMotion::Scope motion(true);
  for (const bool dark : {true, false}) {
    const std::string suffix = dark ? "_dark" : "_light";
    {
      engine::WidgetTester t({820, 1900});
      AgentsRig rig(t);
      t.pumpWidget(themedApp(rig.section(false), dark));
      ASSERT_TRUE(loaded(t));
      t.pumpAndSettle();
      expectGolden(t, "settings_agents_cards" + suffix);
    }
    engine::WidgetTester t({820, 1000});
    AgentsRig rig(t);
    t.pumpWidget(themedApp(rig.section(true), dark));
    ASSERT_TRUE(loaded(t));
    t.pumpAndSettle();
    expectGolden(t, "settings_agents_overview" + suffix);
    t.tap(key("agents.open.codex"));
    t.pumpAndSettle();
    expectGolden(t, "settings_agents_codex" + suffix);
  }
}

}  // namespace tarvik::agents_section_test
