#include "app/agent_team/team_blocked_hosts_panel.hpp"
#include "app/agent_team/team_network_switches.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace tarvik {
namespace team_network_views_test {

engine::Finder byKey(const std::string& key) { return engine::find::byKey(engine::ValueKey(key)); }

/// `child` on the page's dark panel surface, at the top left.
engine::WidgetRef onPanel(engine::WidgetRef child) {
  return kit::KuvoApp({.home = engine::ColoredBox(
                           {.color = engine::Color(0xFF1D2025),
                            .child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                                    .child = engine::Padding({.padding = engine::EdgeInsets::all(16),
                                                                              .child = std::move(child)})})}),
                       .theme = views::TarvikTheme::dark(),
                       .darkTheme = views::TarvikTheme::dark(),
                       .themeMode = CoreThemeMode::dark});
}

TEST(TeamNetworkSwitches, SwitchesCallWithTheNegatedFlagAndLoginOnlyWhereItExists) {
  engine::ReducedMotion::Scope motion(true);
  std::optional<bool> build, login;
  auto switches = [&](CodingAgent provider, bool enabled) {
    return TeamNetworkSwitches({.draft = 3,
                                .provider = provider,
                                .allowBuild = true,
                                .allowLogin = true,
                                .enabled = enabled,
                                .onBuildChanged = [&](bool v) { build = v; },
                                .onLoginChanged = [&](bool v) { login = v; }});
  };
  {
    engine::WidgetTester t({520, 240});
    t.pumpWidget(onPanel(switches(CodingAgent::claude, true)));
    t.pumpAndSettle();
    t.tap(byKey("team.buildNetwork.3"));
    t.tap(byKey("team.loginNetwork.3"));
    EXPECT_EQ(build, false);
    EXPECT_EQ(login, false);
  }
  {
    // opencode has no sign-in hosts: no login switch, and the summary never names login hosts.
    engine::WidgetTester t({520, 240});
    t.pumpWidget(onPanel(switches(CodingAgent::opencode, true)));
    t.pumpAndSettle();
    EXPECT_FALSE(t.exists(byKey("team.loginNetwork.3")));
    const auto& summary = t.widget<engine::Text>(byKey("team.networkSummary.3"));
    EXPECT_EQ(summary.props.text, teamNetworkSummary(AgentNetworkPolicy{.cli = AgentCli::opencode, .build = true}));
  }
  {
    build.reset();
    engine::WidgetTester t({520, 240});
    t.pumpWidget(onPanel(switches(CodingAgent::codex, false)));
    t.pumpAndSettle();
    t.tap(byKey("team.buildNetwork.3"));
    EXPECT_EQ(build, std::nullopt);
  }
}

TEST(TeamBlockedHostsPanel, ListsNewestFirstWithKeysReasonsAndNotes) {
  engine::ReducedMotion::Scope motion(true);
  int cleared = 0;
  const std::vector<TeamBlockedHost> hosts{
      {"auth.openai.com", BlockedHostReason::notAllowed, 443, "codex"},
      {"pub.dev", BlockedHostReason::port, 8443, "claude+build"},
      {"93.184.216.34", BlockedHostReason::ipLiteral, 443, "blocked"},
      {"intranet.example", BlockedHostReason::nonPublicAddress, 443, "opencode+build"},
  };
  engine::WidgetTester t({560, 480});
  t.pumpWidget(onPanel(TeamBlockedHostsPanel({.hosts = hosts, .onClear = [&] { ++cleared; }})));
  t.pumpAndSettle();
  const char* keys[] = {"team.blocked.opencode.intranet.example.nonPublicAddress",
                        "team.blocked.null.93.184.216.34.ipLiteral", "team.blocked.claude.pub.dev.port",
                        "team.blocked.codex.auth.openai.com.notAllowed"};
  double lastTop = -1;
  for (const char* key : keys) {
    ASSERT_TRUE(t.exists(byKey(key))) << key;
    const double top = t.getRect(byKey(key)).top;
    EXPECT_GT(top, lastTop) << key;
    lastTop = top;
  }
  t.tap(byKey("team.blocked.clear"));
  EXPECT_EQ(cleared, 1);

  const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/team_blocked_hosts_panel.png");
  EXPECT_TRUE(result.matches) << result.message;
}

TEST(TeamNetworkSwitches, Golden) {
  engine::ReducedMotion::Scope motion(true);
  auto draft = [](int number, CodingAgent provider, bool build, bool login, bool enabled) {
    return TeamNetworkSwitches({.draft = number,
                                .provider = provider,
                                .allowBuild = build,
                                .allowLogin = login,
                                .enabled = enabled,
                                .onBuildChanged = [](bool) {},
                                .onLoginChanged = [](bool) {}});
  };
  engine::WidgetTester t({520, 420});
  t.pumpWidget(onPanel(engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                       .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                       .spacing = 24,
                                       .children = {draft(1, CodingAgent::codex, false, false, true),
                                                    draft(2, CodingAgent::claude, true, true, true),
                                                    draft(3, CodingAgent::opencode, true, true, false)}})));
  t.pumpAndSettle();
  const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/team_network_switches.png");
  EXPECT_TRUE(result.matches) << result.message;
}

}  // namespace team_network_views_test
}  // namespace tarvik
