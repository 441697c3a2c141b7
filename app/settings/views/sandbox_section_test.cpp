#include "app/settings/views/sandbox_section.hpp"

#include "app/settings/views/network_policy_dialog.hpp"
#include "app/settings/views/settings_views_test_support.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

namespace tarvik::sandbox_section_test {

using settings_views_testing::themedApp;

engine::Finder key(const std::string& name) { return engine::find::byKey(engine::ValueKey(name)); }

TEST(SandboxSection, TheSummaryListsTheMainHostsOfEachTargetWithTheirRisk) {
  const auto groups = sandboxSummaryGroups();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].id, "all");
  EXPECT_EQ(groups[2].label, "Apple 플랫폼");
  std::vector<std::string> all;
  for (const auto& h : groups[0].hosts) all.push_back(h.host);
  EXPECT_EQ(all, (std::vector<std::string>{"pub.dev", "storage.googleapis.com", "github.com"}));
  EXPECT_EQ(groups[0].hosts[0].reason, "패키지 메타데이터 · 업로드 위험 중간");
  for (const auto& h : groups[1].hosts) EXPECT_NE(h.host, "release-assets.githubusercontent.com");
  // Every summary host is in the catalogue, and the button counts the whole catalogue.
  EXPECT_EQ(SandboxDefaults::table().size(), static_cast<std::size_t>(SandboxSection::kHostCount));
}

TEST(SandboxSection, ThePolicyDialogListsEveryHostAndCloses) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({1000, 900});
  t.pumpWidget(themedApp(SandboxSection(), true));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(engine::find::text("전체 14개 호스트 · 읽기 전용")));
  EXPECT_FALSE(t.exists(key("tarvik.settings.sandbox.host.release-assets.githubusercontent.com")));
  t.tap(key("tarvik.settings.sandbox.show_policy"));
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(key("tarvik.settings.sandbox.policy.dialog")));
  for (const DefaultHost& h : SandboxDefaults::table()) EXPECT_TRUE(t.exists(key("tarvik.settings.sandbox.policy." + h.host))) << h.host;
  const auto& assets = t.widget<NetworkPolicyHostRow>(key("tarvik.settings.sandbox.policy.release-assets.githubusercontent.com"));
  EXPECT_EQ(assets.props.riskLabel, "업로드 위험 낮음");
  const auto& denied = t.widget<NetworkPolicyHostRow>(key("tarvik.settings.sandbox.agent.codex.host.github.com"));
  EXPECT_EQ(denied.props.access, "기본 차단");
  EXPECT_TRUE(t.exists(key("tarvik.settings.sandbox.agent.opencode.host.registry.npmjs.org")));
  t.tap(key("tarvik.settings.sandbox.policy.close"));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(key("tarvik.settings.sandbox.policy.dialog")));
}

TEST(SandboxSection, AHostRowNarrowerThan520StacksTheHostAboveItsDetails) {
  for (const double width : {519.0, 520.0}) {
    engine::WidgetTester t({width, 200});
    t.pumpWidget(themedApp(engine::Align({.alignment = engine::Alignment::topLeft(),
                                          .child = NetworkPolicyHostRow({.host = "pub.dev",
                                                                         .purpose = "패키지",
                                                                         .riskLabel = "업로드 위험 중간",
                                                                         .riskLevel = 1,
                                                                         .riskReason = "이유"})}),
                           true));
    t.pumpAndSettle();
    const auto host = t.getRect(engine::find::text("pub.dev"));
    const auto purpose = t.getRect(engine::find::text("패키지"));
    if (width < NetworkPolicyHostRow::kHostColumnFrom) {
      EXPECT_GE(purpose.top, host.bottom);
    } else {
      EXPECT_EQ(purpose.top, host.top);
      EXPECT_GE(purpose.left, 312 + 16);
    }
  }
}

void expectGolden(engine::WidgetTester& t, const std::string& name) {
  const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + ".png");
  EXPECT_TRUE(result.matches) << name << ": " << result.message;
}

TEST(SandboxSectionGolden, SummaryAndPolicyDialog) {
  engine::ReducedMotion::Scope motion(true);
  for (const bool dark : {true, false}) {
    const std::string suffix = dark ? "_dark" : "_light";
    engine::WidgetTester t({1000, 900});
    t.pumpWidget(themedApp(SandboxSection(), dark));
    t.pumpAndSettle();
    // The summary is drawn by the shared dark view whatever the theme; the dialog follows it.
    if (dark) expectGolden(t, "settings_sandbox" + suffix);
    t.tap(key("tarvik.settings.sandbox.show_policy"));
    t.pumpAndSettle();
    expectGolden(t, "settings_sandbox_policy" + suffix);
  }
}

}  // namespace tarvik::sandbox_section_test
