#include "app/store_screenshots/store_screenshots_run.hpp"

#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/terminal/tarvik_xterm_session.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/clock.hpp"

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <fstream>

namespace tarvik {
namespace store_screenshots_run_test {

namespace fs = std::filesystem;

class FixedResolver final : public RepositoryResolver {
 public:
  awaitable<RepositoryLocation> locate(std::string directory) override {
    co_return RepositoryLocation{.realPath = directory, .key = RepositoryKey{.value = "repo", .path = directory}};
  }
};

/// Runs a fake `claude` that logs its arguments (one per line, then "--end") and waits
/// for the terminal to end it unless the file "quick" exists; no containment.
class StoreScreenshotsRunTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    bin = base / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "claude") << "#!/bin/sh\n"
                                  << "d=$(dirname \"$0\")\n"
                                  << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$d/calls\"; done\n"
                                  << "echo --end >> \"$d/calls\"\n"
                                  << "[ -e \"$d/quick\" ] && exit 0\n"
                                  << "exec sleep 600\n";
    fs::permissions(bin / "claude", fs::perms::owner_all);
    clock = std::make_unique<platform::SystemClock>(loop.context());
    auto makeLauncher = [this](std::shared_ptr<PolicyProxyServer> proxy) -> awaitable<std::shared_ptr<ProcessLauncher>> {
      ++launchersMade;
      ToolchainProcessLauncher::Options options;
      options.policyProxy = std::move(proxy);
      options.ptySpawner = std::make_shared<DesktopPtySpawner>(loop.executor(), *clock);
      options.parentEnvironment = EnvironmentMap{{"PATH", bin.string() + ":/usr/bin:/bin"}};
      co_return std::make_shared<ToolchainProcessLauncher>(loop.executor(), std::move(options));
    };
    storeRun = std::make_unique<StoreScreenshotsRun>(StoreScreenshotsRun::Options{
        .executor = loop.executor(),
        .clock = clock.get(),
        .trustOf = [this](const RepositoryKey&) -> awaitable<WorkspaceTrust> { co_return trust; },
        .resolver = std::make_shared<FixedResolver>(),
        .makeLauncher = makeLauncher,
        .startProxy = {}});
  }
  void TearDown() override {
    if (storeRun) run(storeRun->close());
    storeRun.reset();
    loop.run();
    TempWorkspace::TearDown();
  }
  void startShop() {
    auto request = StoreScreenshotsDraft().copyWith({.appName = "Shop"}).toRequest(root.string());
    run(storeRun->start("claude", " opus ", root.string(), std::move(request)));
  }
  /// Every call's arguments.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> out(1);
    std::ifstream in(bin / "calls");
    for (std::string line; std::getline(in, line);) {
      if (line == "--end") {
        out.emplace_back();
      } else {
        out.back().push_back(line);
      }
    }
    out.pop_back();
    return out;
  }
  template <class P>
  bool waitFor(P done) {
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < give) {
      if (loop.context().stopped()) loop.context().restart();  // out of work after an earlier run
      loop.context().run_one_for(std::chrono::milliseconds(20));
    }
    return done();
  }

  fs::path bin;
  WorkspaceTrust trust = WorkspaceTrust::trusted;
  int launchersMade = 0;
  std::unique_ptr<platform::SystemClock> clock;
  std::unique_ptr<StoreScreenshotsRun> storeRun;
};

TEST_F(StoreScreenshotsRunTest, UntrustedRepositoryStartsNothing) {
  trust = WorkspaceTrust::untrusted;
  startShop();
  EXPECT_EQ(storeRun->error(), std::string(StoreScreenshotsRun::kUntrustedMessage));
  EXPECT_EQ(storeRun->session(), nullptr);
  EXPECT_FALSE(storeRun->starting());
  EXPECT_EQ(launchersMade, 0);
  EXPECT_EQ(storeRun->request()->appName, "Shop");
}

TEST_F(StoreScreenshotsRunTest, AllowAndResumeNeedsAStartAndHosts) {
  run(storeRun->allowAndResume({"cdn.example.com"}));
  EXPECT_TRUE(storeRun->allowedExtraHosts().empty());
  EXPECT_EQ(storeRun->session(), nullptr);
  std::ofstream(bin / "quick") << "";
  startShop();
  ASSERT_TRUE(waitFor([&] { return calls().size() == 1 && !storeRun->running(); }));
  run(storeRun->allowAndResume({}));
  EXPECT_FALSE(storeRun->starting());
  EXPECT_EQ(launchersMade, 1);
}

TEST_F(StoreScreenshotsRunTest, ResumesTheSameConversationWithTheAllowedHosts) {
  startShop();
  ASSERT_NE(storeRun->session(), nullptr) << storeRun->error().value_or("");
  EXPECT_TRUE(storeRun->running());
  ASSERT_TRUE(waitFor([&] { return calls().size() == 1; }));
  const auto first = calls()[0];
  const auto id = storeRun->sessionId();
  EXPECT_EQ(std::vector<std::string>(first.begin(), first.begin() + 5),
            (std::vector<std::string>{"--session-id", id, "--dangerously-skip-permissions", "--model", "opus"}));
  EXPECT_EQ(first[5], "--");

  // Stopping ends the child; the session stays shown with its exit.
  run(storeRun->stop());
  ASSERT_TRUE(waitFor([&] { return !storeRun->running(); }));
  ASSERT_NE(storeRun->session(), nullptr);

  run(storeRun->allowAndResume({"cdn.example.com"}));
  ASSERT_TRUE(waitFor([&] { return calls().size() == 2; }));
  const auto resumed = calls()[1];
  EXPECT_EQ(std::vector<std::string>(resumed.begin(), resumed.begin() + 2), (std::vector<std::string>{"--resume", id}));
  EXPECT_EQ(resumed.back(), "막혔던 호스트(cdn.example.com)를 허용했어. 하던 작업을 이어서 해줘.");
  EXPECT_EQ(storeRun->allowedExtraHosts(), (std::set<std::string>{"cdn.example.com"}));

  // A new start gets a new conversation; the allowed hosts stay.
  startShop();
  ASSERT_TRUE(waitFor([&] { return calls().size() == 3; }));
  EXPECT_EQ(calls()[2][0], "--session-id");
  EXPECT_NE(calls()[2][1], id);
  EXPECT_EQ(storeRun->allowedExtraHosts().size(), 1u);
  // Three sessions so far: two replaced, both still kept.
  EXPECT_EQ(storeRun->retiredSessions(), 2u);
  EXPECT_EQ(launchersMade, 3);
}

TEST_F(StoreScreenshotsRunTest, ThirdReplacementDisposesTheFirstSession) {
  std::ofstream(bin / "quick") << "";
  std::vector<TarvikXtermSession*> sessions;
  for (int i = 0; i < 4; ++i) {
    startShop();
    ASSERT_NE(storeRun->session(), nullptr);
    sessions.push_back(storeRun->session());
  }
  EXPECT_EQ(storeRun->retiredSessions(), 2u);
  EXPECT_EQ(storeRun->session(), sessions[3]);
}

TEST_F(StoreScreenshotsRunTest, CloseWhileOpeningLeavesNoSessionAndNoError) {
  bool started = false;
  loop.spawn(
      [](StoreScreenshotsRun& r, std::string root, bool& done) -> awaitable<void> {
        auto request = StoreScreenshotsDraft().copyWith({.appName = "Shop"}).toRequest(root);
        co_await r.start("claude", "", root, std::move(request));
        done = true;
      }(*storeRun, root.string(), started),
      "test");
  ASSERT_TRUE(waitFor([&] { return storeRun->starting(); }));
  run(storeRun->close());
  ASSERT_TRUE(waitFor([&] { return started; }));
  EXPECT_EQ(storeRun->error(), std::nullopt);
  EXPECT_TRUE(storeRun->session() == nullptr || storeRun->session()->disposed());
  EXPECT_FALSE(storeRun->running());
}

TEST_F(StoreScreenshotsRunTest, ResultsFolder) {
  EXPECT_EQ(storeRun->resultsFolder(), std::nullopt);
  trust = WorkspaceTrust::untrusted;
  startShop();
  EXPECT_EQ(storeRun->resultsFolder(), std::nullopt);
  fs::create_directories(root / "store-assets");
  EXPECT_EQ(storeRun->resultsFolder(), (root / "store-assets").string());
  fs::create_directories(root / "store-assets" / "Shop");
  EXPECT_EQ(storeRun->resultsFolder(), (root / "store-assets" / "Shop").string());
}

}  // namespace store_screenshots_run_test
}  // namespace tarvik
