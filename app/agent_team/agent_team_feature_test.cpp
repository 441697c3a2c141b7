#include "app/agent_team/agent_team_feature.hpp"

#include "app/agent_team/agent_team_controller.hpp"
#include "app/agent_team/agent_team_sandbox.hpp"
#include "app/agent_team/team_verification_controller.hpp"
#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/base/errors.hpp"

#include <chrono>
#include <cstdlib>

namespace tarvik {
namespace agent_team_feature_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// A feature over a real repository whose agents find a fake `claude` first on their path.
class AgentTeamFeatureTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    clock = std::make_unique<platform::SystemClock>(loop.context());
    gitLauncher = std::make_shared<ToolchainProcessLauncher>(loop.executor(), ToolchainProcessLauncher::Options{});
    fs::create_directories(base / "bin");
    ASSERT_EQ(std::system(("cd '" + root.string() +
                           "' && git init -q -b main && git config user.name t && git config user.email t@t && "
                           "git config commit.gpgsign false && echo hi > README.md && git add -A && "
                           "git commit -q -m init")
                              .c_str()),
              0);
    const auto agent = base / "bin" / "claude";
    std::ofstream(agent) << "#!/bin/bash\ncat > /dev/null\nsleep 600\n";
    fs::permissions(agent, fs::perms::owner_all);
    feature = std::make_unique<AgentTeamFeature>(
        loop.executor(),
        AgentTeamFeature::Options{.sandboxFactory = [this] { return makeSandbox(); },
                                  .processLauncher = gitLauncher,
                                  .baseDirectory = team(),
                                  .scopeKey = "scope",
                                  .trustOf = [](const RepositoryKey&) -> awaitable<WorkspaceTrust> {
                                    co_return WorkspaceTrust::trusted;
                                  },
                                  .clock = clock.get(),
                                  .onCloseStep = [this](std::string_view step) { closeSteps.emplace_back(step); }});
  }
  void TearDown() override {
    if (feature) run(feature->close());
    feature.reset();
    TempWorkspace::TearDown();
  }

  std::unique_ptr<AgentTeamSandbox> makeSandbox() {
    ++sandboxesMade;
    AgentTeamSandbox::Options options;
    options.openLauncher = [this](std::shared_ptr<PolicyProxyServer> proxy) -> awaitable<std::shared_ptr<ProcessLauncher>> {
      ToolchainProcessLauncher::Options launcher;
      launcher.policyProxy = std::move(proxy);
      launcher.ptySpawner = std::make_shared<DesktopPtySpawner>(loop.executor(), *clock);
      launcher.parentEnvironment = EnvironmentMap{
          {"PATH", (base / "bin").string() + ":/usr/bin:/bin"}, {"HOME", base.string()}, {"LANG", "C.UTF-8"}};
      co_return std::make_shared<ToolchainProcessLauncher>(loop.executor(), std::move(launcher));
    };
    auto sandbox = std::make_unique<AgentTeamSandbox>(loop.executor(), std::move(options));
    lastSandbox = sandbox.get();
    return sandbox;
  }
  fs::path team() const { return base / "agent-teams"; }
  template <class T>
  std::string failureOf(awaitable<T> work) {
    try {
      run(std::move(work));
    } catch (const platform::StateError& error) {
      return error.message();
    } catch (const std::exception& error) {
      return std::string("other: ") + error.what();
    }
    return "<no failure>";
  }
  bool waitUntil(const std::function<bool()>& done) {
    return run([&]() -> awaitable<bool> {
      const auto deadline = clock->now() + 20s;
      while (!done()) {
        if (clock->now() > deadline) co_return false;
        co_await clock->sleepFor(10ms);
      }
      co_return true;
    }());
  }

  std::unique_ptr<platform::SystemClock> clock;
  std::shared_ptr<ToolchainProcessLauncher> gitLauncher;
  std::unique_ptr<AgentTeamFeature> feature;
  int sandboxesMade = 0;
  std::vector<std::string> closeSteps;
  AgentTeamSandbox* lastSandbox = nullptr;
};

TEST_F(AgentTeamFeatureTest, NothingOpensBeforeAViewAsksAndNothingOpensAfterClose) {
  EXPECT_EQ(run(feature->runningTasks()), 0);
  EXPECT_FALSE(feature->hasOwnedIo());
  EXPECT_EQ(sandboxesMade, 0);
  run(feature->close());
  EXPECT_EQ(failureOf(feature->open()), AgentTeamFeature::kClosedMessage);
  EXPECT_EQ(sandboxesMade, 0);
}

TEST_F(AgentTeamFeatureTest, AnUnreadableRunFileFailsOpenForGoodLeavesTheFileAndNoProxy) {
  fs::create_directories(team());
  std::ofstream(team() / "agent-teams.json") << R"({"runs":[]})";
  const auto failure = failureOf(feature->open());
  EXPECT_NE(failure, "<no failure>");
  EXPECT_EQ(failureOf(feature->open()), failure);
  EXPECT_EQ(sandboxesMade, 1);
  std::ifstream in(team() / "agent-teams.json");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), R"({"runs":[]})");
  // The sandbox was closed before the failure reached the caller.
  ASSERT_NE(lastSandbox, nullptr);
  EXPECT_TRUE(lastSandbox->proxyKeys().empty());
  auto launcher = lastSandbox->launcher();
  EXPECT_EQ(failureOf(launcher->run({.executable = "true", .profile = SandboxProfile::agent})),
            AgentTeamSandbox::kClosedMessage);
  EXPECT_EQ(run(feature->runningTasks()), 0);
  EXPECT_FALSE(feature->hasOwnedIo());
  run(feature->close());
}

TEST_F(AgentTeamFeatureTest, CountsActiveTasksAndCloseEndsEverything) {
  auto* controller = run(feature->open());
  EXPECT_EQ(run(feature->open()), controller);
  auto* checks = run(feature->openChecks());
  ASSERT_NE(checks, nullptr);
  TeamTaskSpec spec{.title = "a", .prompt = "p", .provider = CodingAgent::claude};
  const auto runId = run(controller->startRun(1, root.string(), {spec, spec}, false));
  ASSERT_TRUE(waitUntil([&] { return controller->runs()[0].tasks[0].status == TeamTaskStatus::running; }));
  // One running and one queued; the verification is idle.
  EXPECT_EQ(run(feature->runningTasks()), 2);
  EXPECT_TRUE(feature->hasOwnedIo());

  auto first = feature->close();
  auto second = feature->close();
  run(std::move(first));
  run(std::move(second));
  const auto runs = controller->runs();
  for (const auto& task : runs[0].tasks) EXPECT_EQ(task.status, TeamTaskStatus::cancelled);
  EXPECT_EQ(closeSteps, (std::vector<std::string>{"checks.prepareClose", "team.close", "sandbox.close", "checks.close"}));
  EXPECT_TRUE(checks->closed());
  EXPECT_EQ(failureOf(controller->startRun(1, root.string(), {spec}, false)), "닫힌 에이전트 팀입니다.");
  EXPECT_EQ(failureOf(lastSandbox->launcher()->run({.executable = "true", .profile = SandboxProfile::agent})),
            AgentTeamSandbox::kClosedMessage);
  EXPECT_EQ(run(feature->runningTasks()), 0);
  (void)runId;
}

TEST_F(AgentTeamFeatureTest, AVerificationInProgressCountsAsARunningTask) {
  put("pubspec.yaml", "name: app\n");
  put("lib/app.dart", "");
  put("test/app_test.dart", "");
  ASSERT_EQ(std::system(("cd '" + root.string() + "' && git add -A && git commit -q -m app").c_str()), 0);
  std::ofstream(base / "bin" / "claude", std::ios::trunc)
      << "#!/bin/bash\ncat > /dev/null\necho '{\"type\":\"result\"}'\n";
  std::ofstream(base / "bin" / "dart") << "#!/bin/bash\nif [ \"$1\" = test ]; then exec sleep 600; fi\n";
  fs::permissions(base / "bin" / "dart", fs::perms::owner_all);

  auto* controller = run(feature->open());
  auto* checks = run(feature->openChecks());
  TeamTaskSpec spec{.title = "a", .prompt = "p", .provider = CodingAgent::claude};
  const auto runId = run(controller->startRun(1, root.string(), {spec}, false));
  ASSERT_TRUE(waitUntil([&] { return controller->runs()[0].tasks[0].status == TeamTaskStatus::review; }));
  EXPECT_EQ(run(feature->runningTasks()), 0);
  const TeamRunTask target{controller->runs()[0], controller->runs()[0].tasks[0]};
  auto verifying = platform::SharedResult<void>::start(loop.executor(), checks->verify(target));
  ASSERT_TRUE(waitUntil([&] { return checks->verifying(); }));
  EXPECT_EQ(run(feature->runningTasks()), 1);
  EXPECT_TRUE(feature->hasOwnedIo());
  run(feature->close());
  run(verifying.get());
  EXPECT_FALSE(checks->verifying());
  (void)runId;
}

}  // namespace agent_team_feature_test
}  // namespace tarvik
