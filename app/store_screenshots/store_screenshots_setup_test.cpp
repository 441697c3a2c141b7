#include "app/store_screenshots/store_screenshots_setup.hpp"

#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/terminal/tarvik_xterm_session.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/clock.hpp"

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <fstream>

namespace tarvik {
namespace store_screenshots_setup_test {

namespace fs = std::filesystem;
using Steps = std::vector<ClaudeSetupStep>;

TEST(ClaudeSetupStep, MissingStepsInOrder) {
  using S = ClaudePluginState;
  struct Case {
    ClaudePluginInventory inventory;
    Steps want;
  };
  for (const auto& c : std::vector<Case>{
           {{}, {ClaudeSetupStep::addOfficialMarketplace, ClaudeSetupStep::addTarvikMarketplace,
                 ClaudeSetupStep::installStoreScreenshots, ClaudeSetupStep::installFigma}},
           {{.hasOfficialMarketplace = true, .storeScreenshots = S::enabled}, {ClaudeSetupStep::installFigma}},
           {{.storeScreenshots = S::enabled, .figmaPlugin = S::disabled}, {ClaudeSetupStep::enableFigma}},
           {{.hasTarvikMarketplace = true, .storeScreenshots = S::missing, .figmaPlugin = S::enabled},
            {ClaudeSetupStep::installStoreScreenshots}},
           {{.storeScreenshots = S::disabled, .figmaPlugin = S::disabled},
            {ClaudeSetupStep::enableStoreScreenshots, ClaudeSetupStep::enableFigma}},
           {{.storeScreenshots = S::enabled, .figmaPlugin = S::enabled}, {}},
       }) {
    EXPECT_EQ(claudeSetupStepsMissingFrom(c.inventory), c.want);
  }
  EXPECT_EQ(claudeSetupStepCommandLine(ClaudeSetupStep::addTarvikMarketplace),
            "claude plugin marketplace add tarvik-hq/tarvik-claude-plugins");
  EXPECT_EQ(platform::enumToString(ClaudeSetupStep::enableFigma), "ClaudeSetupStep.enableFigma");
}

TEST(ClaudeSetupStep, CanStartNeedsEverythingButAConfirmedFigmaStatus) {
  const ClaudePluginInventory ready{.storeScreenshots = ClaudePluginState::enabled,
                                    .figmaPlugin = ClaudePluginState::enabled};
  const StoreScreenshotsReadiness complete{.executable = "/bin/claude", .version = "2", .inventory = ready,
                                           .figma = FigmaMcpConnected{}};
  EXPECT_TRUE(complete.canStart());
  auto failed = complete;
  failed.figma = FigmaMcpFailed{"timeout"};
  EXPECT_TRUE(failed.canStart());
  auto login = complete;
  login.figma = FigmaMcpNeedsLogin{};
  EXPECT_FALSE(login.canStart());
  auto missing = complete;
  missing.inventory->figmaPlugin = ClaudePluginState::disabled;
  EXPECT_FALSE(missing.canStart());
  auto problem = complete;
  problem.problem = "x";
  EXPECT_FALSE(problem.canStart());
  EXPECT_TRUE(StoreScreenshotsReadiness{}.missingSteps().empty());
}

TEST(ClaudeSetupStep, OutputIsCleanedForTheLog) {
  EXPECT_EQ(StoreScreenshotsSetup::cleanOutput("\x1B[32m✔\x1B[0m done\r\n 10%\r 50%\r100%\a\tok\x7F\n"),
            "✔ done\n 10% 50%100%\tok\n");
}

/// A fake `claude` answering from files beside it: NAME.out, NAME.err, NAME.exit, where
/// NAME is the arguments joined by "_"; every call is logged.
class StoreScreenshotsSetupTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    bin = base / "bin";
    fs::create_directories(bin);
    clock = std::make_unique<platform::SystemClock>(loop.context());
    launcher = std::make_unique<ToolchainProcessLauncher>(
        loop.executor(), ToolchainProcessLauncher::Options{
                             .ptySpawner = std::make_shared<DesktopPtySpawner>(loop.executor(), *clock),
                             .parentEnvironment = EnvironmentMap{{"PATH", bin.string() + ":/usr/bin:/bin"}}});
    setup = std::make_unique<StoreScreenshotsSetup>(StoreScreenshotsSetup::Options{
        .executor = loop.executor(), .clock = clock.get(), .launcher = [this]() -> ProcessLauncher& { return *launcher; }});
  }
  void TearDown() override {
    run(setup->close());
    setup.reset();
    launcher.reset();
    loop.run();
    TempWorkspace::TearDown();
  }
  void installClaude() {
    std::ofstream(bin / "claude") << "#!/bin/sh\n"
                                  << "d=$(dirname \"$0\"); n=$(echo \"$*\" | tr ' /' '__')\n"
                                  << "echo \"$*\" >> \"$d/calls\"\n"
                                  << "[ -e \"$d/$n.err\" ] && cat \"$d/$n.err\" >&2\n"
                                  << "[ -e \"$d/$n.out\" ] && cat \"$d/$n.out\"\n"
                                  << "[ -e \"$d/$n.exit\" ] && exit $(cat \"$d/$n.exit\")\n"
                                  << "exit 0\n";
    fs::permissions(bin / "claude", fs::perms::owner_all);
    answer("--version", "out", "2.0.14 (Claude Code)\n");
    answer("plugin_marketplace_list_--json", "out", "[]");
    answer("plugin_list_--json", "out", "[]");
  }
  void answer(const std::string& call, const std::string& suffix, const std::string& text) {
    std::ofstream(bin / (call + "." + suffix)) << text;
  }
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    std::ifstream in(bin / "calls");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  long callCount(const std::string& call) const {
    const auto all = calls();
    return std::count(all.begin(), all.end(), call);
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
  std::unique_ptr<platform::SystemClock> clock;
  std::unique_ptr<ToolchainProcessLauncher> launcher;
  std::unique_ptr<StoreScreenshotsSetup> setup;
};

TEST_F(StoreScreenshotsSetupTest, ReadinessOfEachShape) {
  run(setup->probe(root.string()));
  ASSERT_TRUE(setup->readiness());
  EXPECT_EQ(setup->readiness()->problem,
            "Claude Code CLI(claude)를 찾지 못했어요. 설치한 뒤 다시 확인하거나 에이전트 설정에서 실행 경로를 지정해 주세요.");
  EXPECT_FALSE(setup->readiness()->executable);

  installClaude();
  answer("plugin_list_--json", "out", "not a list");
  run(setup->probe(root.string()));
  EXPECT_EQ(setup->readiness()->executable, (bin / "claude").string());
  EXPECT_EQ(setup->readiness()->problem,
            "Claude Code 상태를 확인하지 못했어요. claude plugin list 출력에서 목록을 찾지 못했습니다.");
  EXPECT_FALSE(setup->readiness()->inventory);

  // Figma switched off: one step, and its status is not asked.
  answer("plugin_list_--json", "out",
         R"([{"id":"store-screenshots@tarvik","enabled":true},{"id":"figma@claude-plugins-official","enabled":false}])");
  run(setup->probe(root.string()));
  EXPECT_EQ(setup->readiness()->version, "2.0.14 (Claude Code)");
  EXPECT_EQ(setup->readiness()->missingSteps(), Steps{ClaudeSetupStep::enableFigma});
  EXPECT_EQ(setup->readiness()->figma, FigmaMcpStatus(FigmaMcpMissing{}));
  EXPECT_FALSE(setup->readiness()->canStart());
  EXPECT_EQ(callCount("mcp get plugin:figma:figma"), 0);

  answer("plugin_list_--json", "out",
         R"([{"id":"store-screenshots@tarvik","enabled":true},{"id":"figma@claude-plugins-official","enabled":true}])");
  answer("mcp_get_plugin:figma:figma", "out", "  Status: ✓ Connected\n");
  run(setup->probe(root.string()));
  EXPECT_TRUE(setup->readiness()->canStart());
  EXPECT_FALSE(setup->probing());
}

TEST_F(StoreScreenshotsSetupTest, InstallStopsAtAFailingStepAndProbesAgain) {
  installClaude();
  run(setup->probe(root.string()));
  ASSERT_EQ(setup->readiness()->missingSteps().size(), 4u);
  answer("plugin_marketplace_add_anthropics_claude-plugins-official", "out", "\x1B[1mAdding\x1B[0m 10%\r100%\a\r\n");
  answer("plugin_marketplace_add_tarvik-hq_tarvik-claude-plugins", "err", "remote: Repository not found.\n");
  answer("plugin_marketplace_add_tarvik-hq_tarvik-claude-plugins", "exit", "128");
  run(setup->install());
  EXPECT_EQ(setup->error(), "tarvik 마켓플레이스 추가에 실패했어요(종료 코드 128). 아래 기록을 확인해 주세요.");
  EXPECT_TRUE(setup->gitHubAccessFailure());
  EXPECT_FALSE(setup->installing());
  EXPECT_EQ(setup->log(),
            "$ claude plugin marketplace add anthropics/claude-plugins-official\nAdding 10%100%\n"
            "$ claude plugin marketplace add tarvik-hq/tarvik-claude-plugins\nremote: Repository not found.\n");
  const auto all = calls();
  const auto installCalls =
      std::count_if(all.begin(), all.end(), [](const std::string& c) { return c.starts_with("plugin install"); });
  EXPECT_EQ(installCalls, 0);
  // The install ends with a new probe of its own.
  ASSERT_TRUE(setup->probing());
  ASSERT_TRUE(waitFor([&] { return !setup->probing(); }));

  fs::remove(bin / "plugin_marketplace_add_tarvik-hq_tarvik-claude-plugins.exit");
  answer("plugin_install_store-screenshots@tarvik", "out", std::string(20'000, 'x') + "END");
  run(setup->install());
  EXPECT_EQ(setup->error(), std::nullopt);
  EXPECT_FALSE(setup->gitHubAccessFailure());
  EXPECT_EQ(setup->log().size(), StoreScreenshotsSetup::kLogLimit);
  EXPECT_TRUE(setup->log().ends_with("xxxEND$ claude plugin install figma@claude-plugins-official\n"));
  ASSERT_TRUE(waitFor([&] { return !setup->probing(); }));
}

TEST_F(StoreScreenshotsSetupTest, NewestProbeWinsAndAnotherProjectClearsAtOnce) {
  installClaude();
  run(setup->probe(root.string()));
  ASSERT_TRUE(setup->readiness());
  // Stored: asking again for the same project starts nothing.
  const auto before = calls().size();
  run(setup->ensureProbed(root.string()));
  EXPECT_EQ(calls().size(), before);

  const auto other = base / "other";
  fs::create_directories(other);
  answer("--version", "out", "3.0.0\n");
  std::vector<std::pair<bool, bool>> seen;  // (readiness, probing) at each change
  auto watching = setup->addListener([&] { seen.emplace_back(setup->readiness().has_value(), setup->probing()); });
  loop.spawn(setup->probe(other.string()), "test");
  loop.spawn(setup->probe(other.string()), "test");
  loop.spawn(setup->ensureProbed(other.string()), "test");  // a probe runs: nothing new
  ASSERT_TRUE(waitFor([&] { return !seen.empty() && !setup->probing(); }))
      << seen.size() << " " << setup->probing() << " " << calls().size();
  watching.cancel();
  // Cleared at once; probing until the second probe stored its result, once.
  EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{false, true}, {false, true}, {true, false}}));
  EXPECT_EQ(setup->readiness()->version, "3.0.0");
  EXPECT_EQ(callCount("--version"), 3);

  // Closing drops a running probe's result.
  loop.spawn(setup->probe(root.string()), "test");
  ASSERT_TRUE(waitFor([&] { return setup->probing(); }));
  run(setup->close());
  loop.run();
  EXPECT_FALSE(setup->readiness());
}

TEST_F(StoreScreenshotsSetupTest, FigmaSignInTerminal) {
  installClaude();
  answer("plugin_list_--json", "out", R"([{"id":"figma@claude-plugins-official","enabled":true}])");
  answer("mcp_get_plugin:figma:figma", "out", "Status: △ Needs authentication\n");
  run(setup->probe(root.string()));
  ASSERT_EQ(setup->readiness()->figma, FigmaMcpStatus(FigmaMcpNeedsLogin{}));

  std::vector<TarvikXtermSession*> shown;
  for (int i = 0; i < 4; ++i) {
    run(setup->startFigmaLogin());
    ASSERT_NE(setup->loginSession(), nullptr) << setup->error().value_or("");
    shown.push_back(setup->loginSession());
    ASSERT_TRUE(waitFor([&] { return !setup->loginSession()->isRunning() && !setup->probing(); }));
    setup->closeFigmaLogin();
    EXPECT_EQ(setup->loginSession(), nullptr);
  }
  EXPECT_EQ(setup->retiredSessions(), 2u);
  EXPECT_EQ(callCount("mcp login plugin:figma:figma"), 4);
}

}  // namespace store_screenshots_setup_test
}  // namespace tarvik
