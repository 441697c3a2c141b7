#include "app/agent_team/agent_team_sandbox.hpp"
#include "app/agent_team/team_blocked_host.hpp"

#include "app/toolchain/launched_process.hpp"
#include "app/toolchain/pty_handle.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <map>

namespace tarvik {
namespace agent_team_sandbox_test {

namespace asio = boost::asio;
using platform::StateError;

/// Records each launch with the proxy its launcher was opened with.
struct LaunchLog {
  struct Launch {
    std::string proxyLabel;
    ProcessLaunchRequest request;
  };
  std::vector<Launch> launches;
  std::vector<std::string> opened;
  int failOpens = 0;
};

class RecordingLauncher final : public ProcessLauncher {
 public:
  RecordingLauncher(LaunchLog& log, std::string label) : log_(log), label_(std::move(label)) {}
  awaitable<ProcessRunResult> run(ProcessLaunchRequest request) override {
    log_.launches.push_back({label_, std::move(request)});
    co_return ProcessRunResult{};
  }
  awaitable<std::unique_ptr<LaunchedProcess>> start(ProcessLaunchRequest) override {
    throw std::logic_error("not used");
  }
  awaitable<std::unique_ptr<PtyHandle>> startPty(PtyLaunchRequest request) override {
    log_.launches.push_back({label_, std::move(request.process)});
    co_return nullptr;
  }

 private:
  LaunchLog& log_;
  std::string label_;
};

class AgentTeamSandboxTest : public ::testing::Test {
 protected:
  AgentTeamSandboxTest() {
    AgentTeamSandbox::Options options;
    options.openLauncher = [this](std::shared_ptr<PolicyProxyServer> proxy) -> awaitable<std::shared_ptr<ProcessLauncher>> {
      return open(std::move(proxy));
    };
    sandbox = std::make_unique<AgentTeamSandbox>(loop.executor(), std::move(options));
  }
  ~AgentTeamSandboxTest() override {
    if (sandbox) loop.runUntilComplete(sandbox->close());
  }

  awaitable<std::shared_ptr<ProcessLauncher>> open(std::shared_ptr<PolicyProxyServer> proxy) {
    if (log.failOpens > 0) {
      --log.failOpens;
      throw std::runtime_error("opener failed");
    }
    log.opened.push_back(proxy->label());
    ports[proxy->label()] = proxy->port();
    co_return std::make_shared<RecordingLauncher>(log, proxy->label());
  }

  template <class T>
  T run(awaitable<T> task) {
    return loop.runUntilComplete(std::move(task));
  }

  static ProcessLaunchRequest agentRequest() {
    return ProcessLaunchRequest{.executable = "codex", .profile = SandboxProfile::agent,
                                .environment = {{"HTTP_PROXY", "http://127.0.0.1:1"}, {"LANG", "C"}}};
  }

  std::string proxyVariable(std::size_t launch, const std::string& name) const {
    for (const auto& [key, value] : log.launches.at(launch).request.environment) {
      if (key == name) return value;
    }
    return "<none>";
  }

  platform::EventLoop loop;
  LaunchLog log;
  std::map<std::string, int> ports;
  std::unique_ptr<AgentTeamSandbox> sandbox;
};

TEST_F(AgentTeamSandboxTest, OneProxyPerPolicyKeySharedByEqualPolicies) {
  const AgentNetworkPolicy build{.cli = AgentCli::codex, .build = true};
  const AgentNetworkPolicy plain{.cli = AgentCli::codex};
  run(sandbox->launcherFor(build)->run(agentRequest()));
  run(sandbox->launcherFor(plain)->run(agentRequest()));
  run(sandbox->launcherFor(build)->run(agentRequest()));
  EXPECT_EQ(sandbox->proxyKeys(), (std::vector<std::string>{"blocked", "codex+build", "codex"}));
  EXPECT_EQ(log.opened, (std::vector<std::string>{"blocked", "codex+build", "codex"}));
  ASSERT_EQ(log.launches.size(), 3u);
  const std::string labels[] = {"codex+build", "codex", "codex+build"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(log.launches[i].proxyLabel, labels[i]);
    const auto url = "http://127.0.0.1:" + std::to_string(ports.at(labels[i]));
    // The request's own proxy entry is replaced; its other entries stay.
    for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "http_proxy", "https_proxy"}) {
      EXPECT_EQ(proxyVariable(i, name), url) << name;
    }
    EXPECT_EQ(proxyVariable(i, "NO_PROXY"), "localhost,127.0.0.1,::1");
    EXPECT_EQ(proxyVariable(i, "LANG"), "C");
  }
}

TEST_F(AgentTeamSandboxTest, HumanLaunchGetsNoProxyButOpensTheDenyAllLauncher) {
  const AgentNetworkPolicy login{.cli = AgentCli::claude, .login = true};
  run(sandbox->launcherFor(login)->startPty(
      PtyLaunchRequest{.process = {.executable = "git", .profile = SandboxProfile::humanTerminal}}));
  EXPECT_EQ(sandbox->proxyKeys(), std::vector<std::string>{"blocked"});
  ASSERT_EQ(log.launches.size(), 1u);
  EXPECT_EQ(log.launches[0].proxyLabel, "blocked");
  EXPECT_TRUE(log.launches[0].request.environment.empty());

  run(sandbox->launcher()->run(agentRequest()));
  EXPECT_EQ(log.launches[1].proxyLabel, "blocked");
  EXPECT_EQ(proxyVariable(1, "https_proxy"), "http://127.0.0.1:" + std::to_string(ports.at("blocked")));
}

TEST_F(AgentTeamSandboxTest, FailedOpenIsForgottenAndRetried) {
  log.failOpens = 1;
  EXPECT_THROW(run(sandbox->launcher()->run(agentRequest())), std::runtime_error);
  run(sandbox->launcher()->run(agentRequest()));
  EXPECT_EQ(log.opened, std::vector<std::string>{"blocked"});
  // The deny-all proxy started by the failed attempt is kept and reused.
  EXPECT_EQ(sandbox->proxyKeys(), std::vector<std::string>{"blocked"});
}

TEST_F(AgentTeamSandboxTest, CloseRefusesEveryLaterLaunchAndCanRepeat) {
  auto early = sandbox->launcherFor(AgentNetworkPolicy{.cli = AgentCli::opencode});
  run(early->run(agentRequest()));
  run(sandbox->close());
  EXPECT_TRUE(sandbox->proxyKeys().empty());
  for (auto* launcher : {early.get(), sandbox->launcher().get()}) {
    try {
      run(launcher->run(agentRequest()));
      ADD_FAILURE() << "launched after close";
    } catch (const StateError& error) {
      EXPECT_EQ(error.message(), "멀티에이전트 샌드박스가 이미 닫혔습니다.");
    }
  }
  EXPECT_EQ(log.launches.size(), 1u);
  run(sandbox->close());
}

awaitable<std::string> askProxy(int port, std::string request) {
  auto executor = co_await asio::this_coro::executor;
  asio::ip::tcp::socket socket(executor);
  co_await socket.async_connect({asio::ip::address_v4::loopback(), static_cast<std::uint16_t>(port)},
                                asio::use_awaitable);
  co_await asio::async_write(socket, asio::buffer(request), asio::use_awaitable);
  std::string answer;
  auto [error, n] = co_await asio::async_read(socket, asio::dynamic_buffer(answer),
                                              asio::as_tuple(asio::use_awaitable));
  (void)error;
  (void)n;
  co_return answer;
}

TEST_F(AgentTeamSandboxTest, RefusalsOfEveryProxyReachOneStreamWithTheirLabel) {
  std::vector<TeamBlockedHost> seen;
  auto subscription =
      sandbox->blockedHostEvents().listen([&](const BlockedHostEvent& e) { seen.push_back(TeamBlockedHost::fromEvent(e)); });
  run(sandbox->launcherFor(AgentNetworkPolicy{.cli = AgentCli::codex})->run(agentRequest()));
  auto first = askProxy(ports.at("codex"), "CONNECT auth.openai.com:443 HTTP/1.1\r\nHost: auth.openai.com\r\n\r\n");
  run(std::move(first));
  auto second = askProxy(ports.at("blocked"), "CONNECT pub.dev:443 HTTP/1.1\r\nHost: pub.dev\r\n\r\n");
  run(std::move(second));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (TeamBlockedHost{.host = "auth.openai.com", .port = 443, .label = "codex"}));
  EXPECT_EQ(seen[0].provider(), CodingAgent::codex);
  EXPECT_EQ(seen[0].note(), "OAuth 로그인 · 토큰 갱신 — 작업의 「로그인 호스트 허용」을 켜면 열려요.");
  EXPECT_EQ(seen[1].label, "blocked");
  EXPECT_EQ(seen[1].provider(), std::nullopt);
  EXPECT_EQ(seen[1].note(), std::nullopt);
  EXPECT_EQ(sandbox->blockedHostLog().events().size(), 2u);
}

TEST(TeamBlockedHost, NotesNameThePurposeAndTheSwitchThatOpensIt) {
  using R = BlockedHostReason;
  struct Row {
    TeamBlockedHost host;
    std::optional<std::string> note;
  };
  const std::string login = "OAuth 로그인 · 토큰 갱신";
  const std::string pub = "패키지 메타데이터·아카이브";
  const Row rows[] = {
      {{"auth.openai.com", R::notAllowed, 443, "codex"}, login + " — 작업의 「로그인 호스트 허용」을 켜면 열려요."},
      {{"auth.openai.com", R::notAllowed, 443, "codex+login"}, login},
      {{"pub.dev", R::notAllowed, 443, "claude"}, pub + " — 작업의 「빌드 네트워크 허용」을 켜면 열려요."},
      {{"pub.dev", R::notAllowed, 443, "claude+login+build"}, pub},
      {{"pub.dev", R::port, 8443, "claude"}, std::nullopt},
      {{"example.org", R::notAllowed, 443, "codex"}, std::nullopt},
      {{"auth.openai.com", R::notAllowed, 443, "blocked"}, std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(row.host.note(), row.note) << row.host.host << " " << row.host.label;
}

TEST(TeamNetworkSummary, SentencesFollowTheFlags) {
  const auto plain = teamNetworkSummary(AgentNetworkPolicy{.cli = AgentCli::codex});
  EXPECT_TRUE(plain.starts_with("모델 호출 호스트는 항상 열려 있어요. 패키지·빌드 호스트"));
  EXPECT_EQ(plain.find("로그인"), std::string::npos);

  const auto both = teamNetworkSummary(AgentNetworkPolicy{.cli = AgentCli::claude, .build = true, .login = true});
  EXPECT_EQ(both,
            "모델 호출 호스트는 항상 열려 있어요. 빌드·패키지 호스트도 열려요. 업로드가 가능한 호스트(storage.googleapis.com · github.com · api.github.com)도 "
            "함께 열리니 신뢰하는 저장소에서만 켜세요. 로그인·토큰 갱신 호스트(claude.ai · console.anthropic.com · "
            "platform.claude.com)도 열려요.");
}

}  // namespace agent_team_sandbox_test
}  // namespace tarvik
