#include "app/builder/builder_sandbox.hpp"

#include "app/toolchain/policy_proxy_server.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "platform/async/cancel_signal.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

namespace tarvik {
namespace {

class EchoLauncher final : public ProcessLauncher {
 public:
  int runs = 0;
  awaitable<ProcessRunResult> run(ProcessLaunchRequest request) override {
    ++runs;
    co_return ProcessRunResult{0, request.executable, ""};
  }
  awaitable<std::unique_ptr<LaunchedProcess>> start(ProcessLaunchRequest) override { co_return nullptr; }
  awaitable<std::unique_ptr<PtyHandle>> startPty(PtyLaunchRequest) override { co_return nullptr; }
};

bool accepts(int port) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  boost::system::error_code error;
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, error);
  return !error;
}

/// How a spawned launch ended.
struct Launch {
  bool done = false;
  std::string output;
  std::string error;
};

class SandboxTest : public ::testing::Test {
 protected:
  SandboxTest() {
    sandbox = std::make_unique<BuilderSandbox>(
        loop.executor(), [this] { return startProxy(); },
        [this](std::shared_ptr<PolicyProxyServer>) { return makeLauncher(); });
  }

  awaitable<std::shared_ptr<PolicyProxyServer>> startProxy() {
    ++starts;
    if (gated) co_await gate.wait();
    if (failNextStart) {
      failNextStart = false;
      throw std::runtime_error("no port");
    }
    const std::vector<std::string> hosts{"example.com"};
    HostAllowList allow(hosts);
    std::string label = "test";
    auto proxy = co_await PolicyProxyServer::start(std::move(allow), std::move(label));
    proxies.push_back(proxy);
    co_return proxy;
  }
  awaitable<std::shared_ptr<ProcessLauncher>> makeLauncher() {
    ++launchers;
    co_return inner;
  }

  std::shared_ptr<Launch> launch(const std::string& executable) {
    auto outcome = std::make_shared<Launch>();
    auto run = [](ProcessLauncher& launcher, std::string exe, std::shared_ptr<Launch> out) -> awaitable<void> {
      ProcessLaunchRequest request;
      request.executable = std::move(exe);
      try {
        auto result = co_await launcher.run(std::move(request));
        out->output = result.stdout;
      } catch (const platform::StateError& e) {
        out->error = e.code();
      } catch (const std::exception& e) {
        out->error = e.what();
      }
      out->done = true;
    };
    loop.spawn(run(sandbox->launcher(), executable, outcome));
    loop.poll();
    return outcome;
  }
  void settle() {
    for (int i = 0; i < 20; ++i) loop.poll();
  }

  platform::EventLoop loop;
  std::shared_ptr<EchoLauncher> inner = std::make_shared<EchoLauncher>();
  std::vector<std::shared_ptr<PolicyProxyServer>> proxies;
  int starts = 0;
  int launchers = 0;
  bool gated = false;
  bool failNextStart = false;
  platform::CancelSignal gate;
  std::unique_ptr<BuilderSandbox> sandbox;
};

TEST_F(SandboxTest, StartsOneProxyForLaunchesThatArriveTogether) {
  sandbox->launcher();
  EXPECT_EQ(starts, 0);
  EXPECT_TRUE(sandbox->blockedHostsSince({}).empty());
  gated = true;
  auto a = launch("a");
  auto b = launch("b");
  gate.cancel();
  settle();
  ASSERT_TRUE(a->done && b->done);
  EXPECT_EQ(a->output, "a");
  EXPECT_EQ(b->output, "b");
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(launchers, 1);
  loop.runUntilComplete(sandbox->close());
}

TEST_F(SandboxTest, AFailedStartIsTriedAgainAndBlockedHostsAreListedOnce) {
  failNextStart = true;
  auto first = launch("a");
  settle();
  EXPECT_EQ(first->error, "no port");
  auto second = launch("b");
  settle();
  EXPECT_EQ(second->output, "b");
  EXPECT_EQ(starts, 2);

  auto& log = proxies.at(0)->log();
  const auto t0 = platform::WallTime(std::chrono::seconds(1000));
  log.record({"old.example", t0 - std::chrono::seconds(1), "test"});
  log.record({"evil.example", t0, "test"});
  log.record({"other.example", t0 + std::chrono::seconds(1), "test"});
  log.record({"evil.example", t0 + std::chrono::seconds(2), "test"});
  EXPECT_EQ(sandbox->blockedHostsSince(t0), (std::vector<std::string>{"evil.example", "other.example"}));
  loop.runUntilComplete(sandbox->close());
}

TEST_F(SandboxTest, CloseWinsOverAStartingProxyAndOverAnOpenedLauncher) {
  gated = true;
  auto starting = launch("a");
  loop.runUntilComplete(sandbox->close());
  gate.cancel();
  settle();
  EXPECT_EQ(starting->error, BuilderSandbox::kClosedMessage);
  ASSERT_EQ(proxies.size(), 1u);
  EXPECT_FALSE(accepts(proxies[0]->port()));
  EXPECT_EQ(launchers, 0);
}

TEST_F(SandboxTest, ALauncherOpenedBeforeCloseRefusesLaterLaunches) {
  auto opened = launch("a");
  settle();
  ASSERT_EQ(opened->output, "a");
  const int port = proxies.at(0)->port();
  loop.runUntilComplete(sandbox->close());
  EXPECT_FALSE(accepts(port));
  auto late = launch("b");
  settle();
  EXPECT_EQ(late->error, BuilderSandbox::kClosedMessage);
  EXPECT_EQ(inner->runs, 1);
  EXPECT_EQ(starts, 1);
}

}  // namespace
}  // namespace tarvik
