#include "app/agent_team/agent_team_sandbox.hpp"
#include "app/agent_team/team_blocked_host.hpp"
#include "app/agent_team/team_task_request.hpp"

#include "app/settings/containment_bubblewrap.hpp"
#include "app/settings/testing/usable_bubblewrap.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <boost/asio/ip/tcp.hpp>

namespace tarvik {
namespace agent_team_containment_test {

namespace fs = std::filesystem;

/// A sandbox whose launchers contain every agent with the real bubblewrap and relay.
class AgentTeamContainmentTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    bwrap = testing::usableBubblewrap(why);
    if (!bwrap) return;
    prefs = run(platform::PreferencesStore::open(base / "config" / "preferences.json"));
    AgentTeamSandbox::Options options;
    options.openLauncher = [this](std::shared_ptr<PolicyProxyServer> proxy) -> awaitable<std::shared_ptr<ProcessLauncher>> {
      return openContained(std::move(proxy));
    };
    sandbox = std::make_unique<AgentTeamSandbox>(loop.executor(), std::move(options));
  }
  void TearDown() override {
    if (sandbox) run(sandbox->close());
    sandbox.reset();
    prefs.reset();
    loop.run();
    TempWorkspace::TearDown();
  }

  awaitable<std::shared_ptr<ProcessLauncher>> openContained(std::shared_ptr<PolicyProxyServer> proxy) {
    auto source = std::make_shared<BubblewrapContainment>(
        *prefs, BubblewrapContainment::Options{*bwrap, TARVIK_AGENT_RELAY});
    co_return std::make_shared<ToolchainProcessLauncher>(
        loop.executor(), ToolchainProcessLauncher::Options{.policyProxy = std::move(proxy), .seatbeltProfiles = source});
  }

  ProcessRunResult runAgent(ProcessLauncher& launcher, const std::string& script) {
    return run(launcher.run({.executable = "/bin/bash",
                             .profile = SandboxProfile::agent,
                             .arguments = {"-c", script},
                             .workingDirectory = root.string()}));
  }

  std::string why;
  std::optional<std::string> bwrap;
  std::unique_ptr<platform::PreferencesStore> prefs;
  std::unique_ptr<AgentTeamSandbox> sandbox;
};

std::string askThroughProxy(const std::string& host) {
  return "port=${HTTPS_PROXY##*:}\n"
         "exec 3<>/dev/tcp/127.0.0.1/$port && printf 'CONNECT " + host +
         ":443 HTTP/1.1\\r\\n\\r\\n' >&3 && IFS= read -r -t 10 line <&3 && echo \"proxy: ${line%$'\\r'}\"\n";
}

TEST_F(AgentTeamContainmentTest, EachContainedTaskIsRefusedByItsOwnPolicysProxy) {
  if (!bwrap) GTEST_SKIP() << why;
  std::vector<TeamBlockedHost> refused;
  auto subscription = sandbox->blockedHostEvents().listen(
      [&](const BlockedHostEvent& e) { refused.push_back(TeamBlockedHost::fromEvent(e)); });

  const TeamTaskSpec build{.provider = CodingAgent::codex, .allowBuildNetwork = true};
  const TeamTaskSpec plain{.provider = CodingAgent::codex, .allowLoginNetwork = false};
  auto buildLauncher = sandbox->launcherFor(build.networkPolicy());
  auto plainLauncher = sandbox->launcherFor(plain.networkPolicy());

  boost::asio::ip::tcp::acceptor hostPort(loop.executor(), {boost::asio::ip::address_v4::loopback(), 0});
  const auto outside = fs::path("/var/tmp") / ("team-containment-" + std::to_string(::getpid()));
  const auto plainScript =
      askThroughProxy("auth.openai.com") +
      "(exec 4<>/dev/tcp/127.0.0.1/" + std::to_string(hostPort.local_endpoint().port()) +
      ") 2>/dev/null && echo 'loopback: open' || echo 'loopback: closed'\n"
      "(exec 5<>/dev/tcp/1.1.1.1/80) 2>/dev/null && echo 'direct: open' || echo 'direct: closed'\n"
      "echo x > '" + outside.string() + "' 2>/dev/null && echo 'outside: written' || echo 'outside: refused'\n"
      "echo hi > written.txt && echo 'worktree: written'\n";
  const auto plainResult = runAgent(*plainLauncher, plainScript);
  EXPECT_EQ(plainResult.stdout,
            "proxy: HTTP/1.1 403 Forbidden\nloopback: closed\ndirect: closed\noutside: refused\nworktree: written\n")
      << plainResult.stderr;
  EXPECT_FALSE(fs::exists(outside));
  fs::remove(outside);
  EXPECT_EQ(get("written.txt"), "hi\n");

  const auto buildResult = runAgent(*buildLauncher, askThroughProxy("example.org"));
  EXPECT_EQ(buildResult.stdout, "proxy: HTTP/1.1 403 Forbidden\n") << buildResult.stderr;

  EXPECT_EQ(sandbox->proxyKeys(), (std::vector<std::string>{"blocked", "codex", "codex+build"}));
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0], (TeamBlockedHost{.host = "auth.openai.com", .port = 443, .label = "codex"}));
  EXPECT_EQ(refused[0].note(), "OAuth 로그인 · 토큰 갱신 — 작업의 「로그인 호스트 허용」을 켜면 열려요.");
  EXPECT_EQ(refused[1], (TeamBlockedHost{.host = "example.org", .port = 443, .label = "codex+build"}));
}

}  // namespace agent_team_containment_test
}  // namespace tarvik
