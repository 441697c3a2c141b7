#include "app/store_screenshots/store_screenshots_desktop.hpp"

#include "app/settings/containment_bubblewrap.hpp"
#include "app/settings/testing/usable_bubblewrap.hpp"
#include "app/store_screenshots/store_screenshots_run.hpp"
#include "app/terminal/tarvik_xterm_session.hpp"
#include "app/toolchain/policy_proxy_server.hpp"
#include "app/toolchain/proxy_dialer.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/clock.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <fstream>

namespace tarvik {
namespace store_screenshots_containment_test {

namespace fs = std::filesystem;
namespace ip = boost::asio::ip;

class FixedResolver final : public RepositoryResolver {
 public:
  awaitable<RepositoryLocation> locate(std::string directory) override {
    co_return RepositoryLocation{.realPath = directory, .key = RepositoryKey{.value = "repo", .path = directory}};
  }
};

/// Every name resolves to one public address, as a real provider's would.
class PublicResolver final : public ProxyResolver {
 public:
  awaitable<std::vector<ip::address>> resolve(const std::string&) override {
    co_return std::vector<ip::address>{ip::make_address("93.184.216.34")};
  }
};

/// Every connection the proxy makes upstream reaches the test's own server.
class LocalDialer final : public ProxyDialer {
 public:
  explicit LocalDialer(std::uint16_t port) : port_(port) {}
  awaitable<ip::tcp::socket> connect(ip::address, std::uint16_t) override {
    ip::tcp::socket socket(co_await boost::asio::this_coro::executor);
    co_await socket.async_connect({ip::address_v4::loopback(), port_}, boost::asio::use_awaitable);
    co_return socket;
  }

 private:
  std::uint16_t port_;
};

awaitable<void> serveGreeting(ip::tcp::acceptor& acceptor) {
  for (;;) {
    auto socket = co_await acceptor.async_accept(boost::asio::use_awaitable);
    static const std::string greeting = "upstream says hello\n";
    co_await boost::asio::async_write(socket, boost::asio::buffer(greeting), boost::asio::use_awaitable);
  }
}

awaitable<std::shared_ptr<SeatbeltProfileSource>> bubblewrap(platform::PreferencesStore* prefs,
                                                             std::optional<std::string> bwrap) {
  co_return std::make_shared<BubblewrapContainment>(*prefs,
                                                    BubblewrapContainment::Options{std::move(bwrap), TARVIK_AGENT_RELAY});
}

/// The run with the program's launchers, contained by bubblewrap (or by its absence), its
/// proxy's upstream the test's greeting server. The fake `claude` lives in the project,
/// since the sandbox has a /tmp of its own.
class StoreScreenshotsContainmentTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    clock = std::make_unique<platform::SystemClock>(loop.context());
    prefs = run(platform::PreferencesStore::open(base / "config" / "preferences.json"));
    upstream.emplace(loop.executor(), ip::tcp::endpoint{ip::address_v4::loopback(), 0});
    loop.spawn(serveGreeting(*upstream), "test.upstream");
    outside = fs::path("/var/tmp") / ("store-containment-" + std::to_string(::getpid()));
    fs::create_directories(outside);
    std::ofstream(outside / "screen.png") << "png";
    claude = root / ".tools" / "claude";
    fs::create_directories(claude.parent_path());
    std::ofstream(claude) << "#!/bin/bash\n"
                             "d=$(dirname \"$0\")\n"
                             "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$d/calls\"; done\n"
                             "echo --end >> \"$d/calls\"\n"
                             "ask() {\n"
                             "  exec 3<>/dev/tcp/127.0.0.1/${HTTPS_PROXY##*:} || { echo \"$1: no proxy\"; return; }\n"
                             "  printf 'CONNECT %s:443 HTTP/1.1\\r\\nHost: %s:443\\r\\n\\r\\n' \"$1\" \"$1\" >&3\n"
                             "  IFS= read -r -t 10 status <&3\n"
                             "  while IFS= read -r -t 10 header <&3 && [ \"${header%$'\\r'}\" != '' ]; do :; done\n"
                             "  body=''; [[ $status == *' 200 '* ]] && IFS= read -r -t 10 body <&3\n"
                             "  exec 3>&-\n"
                             "  echo \"$1: ${status%$'\\r'} $body\"\n"
                             "}\n"
                             "{\n"
                             "  ask api.anthropic.com\n"
                             "  ask blocked.example.org\n"
                             "  echo hi > written.txt && echo 'project: written'\n"
                             "  cat '" + (outside / "screen.png").string() + "' && echo ' read'\n"
                             "  (echo x > '" + (outside / "new.png").string() + "') 2>/dev/null && echo 'extra: written' "
                             "|| echo 'extra: refused'\n"
                             "  (echo x > '" + elsewhere().string() + "') 2>/dev/null && echo 'elsewhere: written' "
                             "|| echo 'elsewhere: refused'\n"
                             "} > \"$d/report.part\" 2>&1\n"
                             "mv \"$d/report.part\" \"$d/report.$(grep -c -- --end \"$d/calls\")\"\n"
                             "exec sleep 600\n";
    fs::permissions(claude, fs::perms::owner_all);
  }
  void TearDown() override {
    if (storeRun) run(storeRun->close());
    storeRun.reset();
    upstream->close();
    loop.run();
    upstream.reset();
    prefs.reset();
    fs::remove_all(outside);
    fs::remove(elsewhere());
    TempWorkspace::TearDown();
  }

  void makeRun(std::optional<std::string> bwrap) {
    auto* store = prefs.get();
    ContainmentStarter containment = [store, bwrap] { return bubblewrap(store, bwrap); };
    const auto port = upstream->local_endpoint().port();
    storeRun = std::make_unique<StoreScreenshotsRun>(StoreScreenshotsRun::Options{
        .executor = loop.executor(),
        .clock = clock.get(),
        .trustOf = [](const RepositoryKey&) -> awaitable<WorkspaceTrust> { co_return WorkspaceTrust::trusted; },
        .resolver = std::make_shared<FixedResolver>(),
        .makeLauncher = storeScreenshotsRunLaunchers(loop.executor(), *clock, std::move(containment)),
        .startProxy = [port](HostAllowList hosts) {
          PolicyProxyServer::Options options;
          options.resolver = std::make_shared<PublicResolver>();
          options.dialer = std::make_shared<LocalDialer>(port);
          return PolicyProxyServer::start(std::move(hosts), "store-screenshots", std::move(options));
        }});
  }
  void start() {
    auto request = StoreScreenshotsDraft()
                       .copyWith({.source = ScreenSourceKind::folder, .folderPath = outside.string(), .appName = "Shop"})
                       .toRequest(root.string());
    run(storeRun->start(claude.string(), "", root.string(), std::move(request)));
  }
  std::string report(int call) const {
    std::ifstream in(claude.parent_path() / ("report." + std::to_string(call)));
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  std::vector<std::string> arguments(int call) const {
    std::vector<std::vector<std::string>> out(1);
    std::ifstream in(claude.parent_path() / "calls");
    for (std::string line; std::getline(in, line);) {
      if (line == "--end") {
        out.emplace_back();
      } else {
        out.back().push_back(line);
      }
    }
    return call < static_cast<int>(out.size()) ? out[call] : std::vector<std::string>{};
  }
  template <class P>
  bool waitFor(P done, platform::Duration limit = std::chrono::seconds(30)) {
    const auto give = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < give) {
      if (loop.context().stopped()) loop.context().restart();
      loop.context().run_one_for(std::chrono::milliseconds(20));
    }
    return done();
  }
  /// Outside the project and the sandbox's own /tmp.
  fs::path elsewhere() const { return outside.string() + "-elsewhere"; }
  bool reported(int call) const { return fs::exists(claude.parent_path() / ("report." + std::to_string(call))); }

  std::unique_ptr<platform::SystemClock> clock;
  std::unique_ptr<platform::PreferencesStore> prefs;
  std::optional<ip::tcp::acceptor> upstream;
  fs::path outside;
  fs::path claude;
  std::unique_ptr<StoreScreenshotsRun> storeRun;
};

TEST_F(StoreScreenshotsContainmentTest, ContainedSessionReachesOnlyItsHostsAndWritesOnlyTheProject) {
  std::string why;
  auto bwrap = testing::usableBubblewrap(why);
  if (!bwrap) GTEST_SKIP() << why;
  makeRun(bwrap);
  start();
  ASSERT_NE(storeRun->session(), nullptr) << storeRun->error().value_or("");
  ASSERT_TRUE(waitFor([&] { return reported(1); })) << "the fake claude never finished its checks";
  EXPECT_EQ(report(1),
            "api.anthropic.com: HTTP/1.1 200 Connection Established upstream says hello\n"
            "blocked.example.org: HTTP/1.1 403 Forbidden \n"
            "project: written\n"
            "png read\n"
            "extra: refused\n"
            "elsewhere: refused\n");
  EXPECT_EQ(get("written.txt"), "hi\n");
  EXPECT_FALSE(fs::exists(outside / "new.png"));
  EXPECT_FALSE(fs::exists(elsewhere()));

  // The refusal shows by the next poll.
  ASSERT_TRUE(waitFor([&] { return !storeRun->blockedHosts().empty(); },
                      StoreScreenshotsRun::kPollInterval + std::chrono::milliseconds(500)));
  EXPECT_EQ(storeRun->blockedHosts(), std::vector<std::string>{"blocked.example.org"});
  EXPECT_TRUE(storeRun->running());

  const auto id = storeRun->sessionId();
  run(storeRun->allowAndResume({"blocked.example.org"}));
  ASSERT_TRUE(waitFor([&] { return reported(2); })) << storeRun->error().value_or("");
  const auto resumed = arguments(1);
  ASSERT_GE(resumed.size(), 2u);
  EXPECT_EQ(resumed[0], "--resume");
  EXPECT_EQ(resumed[1], id);
  EXPECT_NE(report(2).find("blocked.example.org: HTTP/1.1 200 Connection Established upstream says hello\n"),
            std::string::npos)
      << report(2);
  EXPECT_TRUE(storeRun->blockedHosts().empty());
}

TEST_F(StoreScreenshotsContainmentTest, WithoutBubblewrapTheStartFailsUnlessUncontainedIsAllowed) {
  makeRun(std::nullopt);
  start();
  EXPECT_EQ(storeRun->session(), nullptr);
  ASSERT_TRUE(storeRun->error().has_value());
  EXPECT_TRUE(storeRun->error()->starts_with("Claude Code 를 시작하지 못했어요. ContainmentUnavailable: bubblewrap(bwrap)을 찾을 수 없어"))
      << *storeRun->error();
  EXPECT_FALSE(storeRun->starting());

  run(prefs->setBool(BubblewrapContainment::kAllowUncontainedKey, true));
  start();
  ASSERT_NE(storeRun->session(), nullptr) << storeRun->error().value_or("");
  EXPECT_EQ(storeRun->error(), std::nullopt);
  ASSERT_TRUE(waitFor([&] { return reported(1); }));
  // Uncontained, the session still goes through its proxy.
  EXPECT_NE(report(1).find("blocked.example.org: HTTP/1.1 403 Forbidden"), std::string::npos) << report(1);
}

}  // namespace store_screenshots_containment_test
}  // namespace tarvik
