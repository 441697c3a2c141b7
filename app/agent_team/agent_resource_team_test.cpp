#include "app/agent_team/agent_resource_monitor.hpp"

#include "app/agent_team/agent_history_store.hpp"
#include "app/agent_team/agent_team_controller.hpp"
#include "app/agent_team/agent_team_executor.hpp"
#include "app/agent_team/agent_team_sandbox.hpp"
#include "app/agent_team/testing/fake_agent_sandbox.hpp"
#include "app/knowledge/project_knowledge.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace tarvik {
namespace agent_resource_team_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// An agent team over a real repository with fake agents, and a resource monitor over
/// its rows and the real reader.
class AgentResourceTeamTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    clock = std::make_unique<platform::SystemClock>(loop.context());
    gitLauncher = std::make_shared<ToolchainProcessLauncher>(loop.executor(), ToolchainProcessLauncher::Options{});
    fs::create_directories(bin());
    sandbox = testing::makeFakeAgentSandbox(loop.executor(), bin(), base, clock.get());
    shell("git init -q -b main && git config user.name t && git config user.email t@t && "
          "git config commit.gpgsign false && echo hi > README.md && git add -A && git commit -q -m init");
    auto executor = std::make_shared<AgentTeamExecutor>(AgentTeamExecutor::Options{
        .launcher = sandbox->launcher(),
        .launcherFor = [this](const TeamTaskSnapshot& task) { return sandbox->launcherFor(task.spec.networkPolicy()); },
        .processLauncher = gitLauncher,
        .clock = clock.get(),
        .trustOf = [](const RepositoryKey&) -> awaitable<WorkspaceTrust> { co_return WorkspaceTrust::trusted; },
        .worktreesDirectory = base / "agent-teams" / "worktrees"});
    controller = std::make_unique<AgentTeamController>(
        loop.executor(),
        AgentTeamController::Options{.blockedHostEvents = &sandbox->blockedHostEvents(),
                                     .executor = std::move(executor),
                                     .historyStore = std::make_shared<AgentHistoryStore>(base / "history"),
                                     .knowledge = std::make_shared<EmptyProjectKnowledge>(),
                                     .directory = base / "agent-teams",
                                     .clock = clock.get()});
    monitor = std::make_unique<ResourceMonitor>(
        loop.executor(),
        ResourceMonitor::Options{.reader = std::make_shared<ResourceReader>(),
                                 .rows =
                                     [this] {
                                       return agentResourceWorkspaces(
                                           *controller, [this](std::string key) { removedKeys.push_back(key); },
                                           [this](std::string path) { opened.push_back(path); }, baseRows);
                                     },
                                 .clock = clock.get()});
  }
  void TearDown() override {
    monitor->dispose();
    monitor.reset();
    run(controller->close());
    controller.reset();
    run(sandbox->close());
    sandbox.reset();
    loop.run();
    TempWorkspace::TearDown();
  }

  fs::path bin() const { return base / "bin"; }
  void shell(const std::string& command) const {
    ASSERT_EQ(std::system(("cd '" + root.string() + "' && " + command + " >/dev/null 2>&1").c_str()), 0) << command;
  }
  void fakeAgent(const std::string& body) const {
    const auto path = bin() / "claude";
    std::ofstream(path, std::ios::trunc) << "#!/bin/bash\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  static TeamTaskSpec spec(std::string title) {
    return TeamTaskSpec{.title = std::move(title), .prompt = "fix", .provider = CodingAgent::claude};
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
  std::optional<ResourceWorkspace> row(const std::string& key) const {
    for (auto& r : monitor->rows()) {
      if (r.key == key) return r;
    }
    return std::nullopt;
  }
  std::string read(const fs::path& path) const {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  std::unique_ptr<platform::SystemClock> clock;
  std::shared_ptr<ToolchainProcessLauncher> gitLauncher;
  std::unique_ptr<AgentTeamSandbox> sandbox;
  std::unique_ptr<AgentTeamController> controller;
  std::unique_ptr<ResourceMonitor> monitor;
  std::vector<ResourceWorkspace> baseRows;
  std::vector<std::string> removedKeys;
  std::vector<std::string> opened;
};

TEST_F(AgentResourceTeamTest, ARealSampleChargesTheAgentsChildAndGrandchildToItsRow) {
  const auto pids = base / "pids";
  // The agent starts a subshell that starts a sleeper: a child and a grandchild.
  fakeAgent("cat > /dev/null\n( sleep 600 & echo \"$BASHPID $!\" > '" + pids.string() + "'; wait ) &\nwait");
  const auto runId = run(controller->startRun(1, root.string(), {spec("a"), spec("b")}, false));
  const std::string key = "agent-team/" + runId + "/task-1";
  ASSERT_TRUE(waitUntil([&] { return fs::exists(pids) && read(pids).find(' ') != std::string::npos; }));
  const auto task = row(key);
  ASSERT_TRUE(task);
  EXPECT_TRUE(task->running);
  EXPECT_TRUE(task->stop);
  ASSERT_TRUE(task->processId);
  EXPECT_EQ(task->name, "a");
  EXPECT_EQ(task->projectPath, root.string());
  EXPECT_EQ(task->branch, "tarvik/team/" + runId + "/task-1");
  // The queued second task has no worktree yet, so no row.
  EXPECT_FALSE(row("agent-team/" + runId + "/task-2"));

  run(monitor->refresh());
  std::istringstream ids(read(pids));
  int child = 0, grandchild = 0;
  ids >> child >> grandchild;
  const auto* usage = findResourceUsage(monitor->usages(), key);
  ASSERT_NE(usage, nullptr);
  std::vector<int> charged;
  for (const auto& p : usage->processes) charged.push_back(p.pid);
  EXPECT_NE(std::find(charged.begin(), charged.end(), *task->processId), charged.end());
  EXPECT_NE(std::find(charged.begin(), charged.end(), child), charged.end());
  EXPECT_NE(std::find(charged.begin(), charged.end(), grandchild), charged.end());
  EXPECT_GT(usage->memoryBytes, 0);
  // The application keeps what no row owns, this test process among it.
  const auto* app = findResourceUsage(monitor->usages(), ResourceMonitor::kApplicationKey);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->processes.front().pid, ::getpid());

  run(task->stop());
  EXPECT_EQ(controller->runs()[0].tasks[0].status, TeamTaskStatus::cancelled);
}

TEST_F(AgentResourceTeamTest, ChecksGuardOpenFoldersAndRemovalsCloseTheirRows) {
  fakeAgent("cat > /dev/null\nif [ \"$(basename \"$PWD\")\" = task-2 ]; then echo x > new.txt; fi\n"
            "echo '{\"type\":\"result\",\"is_error\":false}'");
  const auto runId = run(controller->startRun(1, root.string(), {spec("clean"), spec("changed"), spec("open")}, false));
  ASSERT_TRUE(waitUntil([&] {
    const auto runs = controller->runs();
    return std::none_of(runs[0].tasks.begin(), runs[0].tasks.end(), [](const auto& t) { return isActive(t.status); });
  }));
  ASSERT_TRUE(waitUntil([&] { return !controller->hasOwnedIo(); }));
  const std::string one = "agent-team/" + runId + "/task-1", two = "agent-team/" + runId + "/task-2",
                    three = "agent-team/" + runId + "/task-3";
  // The third worktree holds the open folder.
  baseRows = {{.key = "workspace/x", .path = *controller->runs()[0].tasks[2].worktreePath + "/lib"}};
  run(monitor->scan(false));
  EXPECT_EQ(monitor->checkErrors().count(one), 0u);
  EXPECT_EQ(monitor->checkErrors().at(two),
            "Bad state: 커밋하지 않은 변경 또는 추적되지 않은 파일(무시된 파일 포함)이 있습니다.");
  EXPECT_EQ(monitor->changes().at(two), std::vector<std::string>({"?? new.txt"}));
  EXPECT_EQ(monitor->checkErrors().at(three), "Bad state: 작업 공간이 열려 있습니다. 먼저 다른 프로젝트로 이동해 주세요.");
  EXPECT_EQ(monitor->checkErrors().at("workspace/x"), "Bad state: 등록된 프로젝트 · 삭제 대상 아님");

  monitor->selectAll(monitor->rows());
  EXPECT_EQ(monitor->selected(), std::vector<std::string>({one}));
  run(monitor->removeSelected());
  EXPECT_EQ(removedKeys, std::vector<std::string>({one}));
  EXPECT_FALSE(row(one));

  run(monitor->forceRemove(two));
  EXPECT_EQ(removedKeys, std::vector<std::string>({one, two}));
  EXPECT_EQ(controller->runs()[0].tasks.size(), 1u);

  row(three)->open();
  EXPECT_EQ(opened, std::vector<std::string>({*controller->runs()[0].tasks[0].worktreePath}));
}

}  // namespace agent_resource_team_test
}  // namespace tarvik
