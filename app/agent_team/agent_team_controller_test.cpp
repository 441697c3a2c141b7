#include "app/agent_team/agent_team_controller.hpp"

#include "app/agent_team/agent_history_store.hpp"
#include "app/agent_team/agent_team_executor.hpp"
#include "app/agent_team/agent_team_run_file.hpp"
#include "app/agent_team/agent_team_sandbox.hpp"
#include "app/agent_team/testing/fake_agent_sandbox.hpp"
#include "app/knowledge/knowledge_context.hpp"
#include "app/knowledge/knowledge_trace.hpp"
#include "app/knowledge/project_knowledge.hpp"
#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/terminal/tarvik_xterm_session.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/cancel_signal.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/base/errors.hpp"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace tarvik {
namespace agent_team_controller_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using S = TeamTaskStatus;

/// A real repository, a sandbox whose agents find fake `claude`, `codex` and `opencode`
/// first on their search path, and a controller over them.
class AgentTeamControllerTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    clock = std::make_unique<platform::SystemClock>(loop.context());
    gitLauncher = std::make_shared<ToolchainProcessLauncher>(loop.executor(), ToolchainProcessLauncher::Options{});
    fs::create_directories(bin());
    sandbox = testing::makeFakeAgentSandbox(loop.executor(), bin(), base, clock.get());
    shell("git init -q -b main && git config user.name t && git config user.email t@t && "
          "git config commit.gpgsign false && echo hi > README.md && git add -A && git commit -q -m init");
    controller = makeController();
  }
  void TearDown() override {
    if (controller) run(controller->close());
    controller.reset();
    if (sandbox) run(sandbox->close());
    sandbox.reset();
    loop.run();
    TempWorkspace::TearDown();
  }

  fs::path team() const { return base / "agent-teams"; }
  fs::path bin() const { return base / "bin"; }

  std::unique_ptr<AgentTeamController> makeController(std::shared_ptr<ProjectKnowledge> knowledge = nullptr) {
    auto executor = std::make_shared<AgentTeamExecutor>(AgentTeamExecutor::Options{
        .launcher = sandbox->launcher(),
        .launcherFor = [this](const TeamTaskSnapshot& task) { return sandbox->launcherFor(task.spec.networkPolicy()); },
        .processLauncher = gitLauncher,
        .clock = clock.get(),
        .trustOf = [](const RepositoryKey&) -> awaitable<WorkspaceTrust> { co_return WorkspaceTrust::trusted; },
        .worktreesDirectory = team() / "worktrees"});
    return std::make_unique<AgentTeamController>(
        loop.executor(), AgentTeamController::Options{
                             .maintenanceGuard = maintenanceGuard,
                             .blockedHostEvents = &sandbox->blockedHostEvents(),
                             .executor = std::move(executor),
                             .historyStore = std::make_shared<AgentHistoryStore>(team() / "history" / "scope"),
                             .knowledge = knowledge ? knowledge : std::make_shared<EmptyProjectKnowledge>(),
                             .directory = team(),
                             .clock = clock.get()});
  }

  void shell(const std::string& command) const {
    ASSERT_EQ(std::system(("cd '" + root.string() + "' && " + command + " >/dev/null 2>&1").c_str()), 0) << command;
  }
  std::string read(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  /// A fake agent `name` that runs `body` with bash.
  void fakeAgent(const std::string& name, const std::string& body) const {
    const auto path = bin() / name;
    std::ofstream(path, std::ios::trunc) << "#!/bin/bash\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }

  static TeamTaskSpec spec(std::string title, CodingAgent agent = CodingAgent::claude, bool interactive = false) {
    return TeamTaskSpec{.title = std::move(title), .prompt = "fix the bug", .provider = agent,
                        .interactive = interactive};
  }
  TeamTaskSnapshot task(const std::string& runId, const std::string& taskId) const {
    for (const auto& r : controller->runs()) {
      if (r.id != runId) continue;
      for (const auto& t : r.tasks) {
        if (t.id == taskId) return t;
      }
    }
    ADD_FAILURE() << "no task " << runId << "/" << taskId;
    return {};
  }
  /// Runs the loop until `done` holds, for at most 20 s.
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
  bool settled(const std::string& runId) {
    return waitUntil([&] {
      for (const auto& r : controller->runs()) {
        if (r.id == runId) {
          return std::none_of(r.tasks.begin(), r.tasks.end(), [](const auto& t) { return isActive(t.status); });
        }
      }
      return true;
    }) && waitUntil([&] { return !controller->hasOwnedIo(); });
  }
  template <class T>
  std::string failureOf(awaitable<T> work) {
    try {
      run(std::move(work));
    } catch (const platform::ArgumentError& error) {
      return error.message();
    } catch (const platform::StateError& error) {
      return error.message();
    } catch (const std::exception& error) {
      return error.what();
    }
    return "<no failure>";
  }
  static bool gone(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
      if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  std::unique_ptr<platform::SystemClock> clock;
  std::shared_ptr<ToolchainProcessLauncher> gitLauncher;
  std::unique_ptr<AgentTeamSandbox> sandbox;
  std::unique_ptr<AgentTeamController> controller;
  AgentTeamController::Guard maintenanceGuard{};
};

const std::string kClaudeSuccess = R"(echo '{"type":"result","is_error":false}')";

TEST_F(AgentTeamControllerTest, RefusesRunsItCannotStart) {
  const std::vector<TeamTaskSpec> nine(9, spec("t"));
  auto blank = spec("t");
  blank.prompt = "   ";
  const std::string tasks = "제목과 지시가 있는 작업 1~8개를 추가하세요.";
  EXPECT_EQ(failureOf(controller->startRun(1, root.string(), nine, false)), tasks);
  EXPECT_EQ(failureOf(controller->startRun(1, root.string(), {}, false)), tasks);
  EXPECT_EQ(failureOf(controller->startRun(1, root.string(), {blank}, false)), tasks);
  EXPECT_EQ(failureOf(controller->startRun(0, root.string(), {spec("t")}, false)), "동시 실행 수는 1~4입니다.");
  EXPECT_EQ(failureOf(controller->startRun(5, root.string(), {spec("t")}, false)), "동시 실행 수는 1~4입니다.");
  put("dirty.txt", "x");
  EXPECT_EQ(failureOf(controller->startRun(1, root.string(), {spec("t")}, false)),
            "커밋하지 않은 변경이 있습니다. 커밋하거나 보관한 뒤 시작하세요.");
  EXPECT_TRUE(controller->runs().empty());
  EXPECT_FALSE(controller->busy());
}

TEST_F(AgentTeamControllerTest, ThreeTasksAtConcurrencyOneRunInOrderOnTheirOwnBranches) {
  const auto log = base / "order.log";
  fakeAgent("claude", "cat > /dev/null\necho \"start $(basename \"$PWD\")\" >> '" + log.string() +
                          "'\nsleep 0.2\necho \"end $(basename \"$PWD\")\" >> '" + log.string() + "'\n" +
                          kClaudeSuccess);
  int notified = 0;
  auto listening = controller->addListener([&] { ++notified; });
  const auto runId = run(controller->startRun(1, root.string(), {spec("a"), spec("b"), spec("c")}, true));
  EXPECT_TRUE(controller->busy());
  ASSERT_TRUE(settled(runId));
  EXPECT_EQ(read(log), "start task-1\nend task-1\nstart task-2\nend task-2\nstart task-3\nend task-3\n");
  EXPECT_GT(notified, 0);
  const auto runs = controller->runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].id.ends_with("-1"));
  for (const auto& t : runs[0].tasks) {
    EXPECT_EQ(t.status, S::review) << t.id << " " << t.error.value_or("");
    EXPECT_EQ(t.branch, "tarvik/team/" + runId + "/" + t.id);
    EXPECT_EQ(t.worktreePath, (team() / "worktrees" / runId / t.id).string());
    EXPECT_EQ(t.exitCode, 0);
    EXPECT_EQ(t.evidence, nullptr);
  }
  // The file on disk holds the newest state.
  const auto stored = agent_team_run_file::decode(read(team() / "agent-teams.json"));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].toJson(), runs[0].toJson());
  // Each task has a started and a finished event, the second after the first.
  const auto events = run(controller->historyStore().read());
  ASSERT_EQ(events.size(), 6u);
  for (const auto& event : events) {
    if (event.kind == "finished") {
      ASSERT_EQ(event.parents.size(), 1u);
      EXPECT_TRUE(event.files.has_value());
      EXPECT_EQ(event.details["status"], "review");
    }
  }
  // A checkpoint of a finished task records its files.
  run(controller->checkpoint(runId, "task-2"));
  EXPECT_EQ(run(controller->historyStore().read()).size(), 7u);
  // The review mark goes both ways, and only for reviewed tasks.
  run(controller->setReviewed(runId, "task-1", true));
  EXPECT_EQ(task(runId, "task-1").status, S::completed);
  run(controller->setReviewed(runId, "task-1", false));
  EXPECT_EQ(task(runId, "task-1").status, S::review);
  run(controller->renameTask(runId, "task-3", "  new name  "));
  EXPECT_EQ(task(runId, "task-3").spec.title, "new name");
  // An edit completes once the file holds it.
  const auto renamed = agent_team_run_file::decode(read(team() / "agent-teams.json"));
  ASSERT_EQ(renamed.size(), 1u);
  EXPECT_EQ(renamed[0].tasks[2].spec.title, "new name");
  EXPECT_EQ(failureOf(controller->renameTask(runId, "task-3", "   ")), "작업 이름을 입력해 주세요.");
  EXPECT_EQ(failureOf(controller->renameTask(runId, "task-9", "x")), "알 수 없는 작업입니다: " + runId + "/task-9");
}

TEST_F(AgentTeamControllerTest, AHeadlessAgentsExitCodeAndResultDecideItsEnd) {
  fakeAgent("claude", "cat > /dev/null\necho '{\"type\":\"result\"}'\necho oops >&2\nexit 2");
  const auto runId = run(controller->startRun(2, root.string(), {spec("a")}, false));
  ASSERT_TRUE(settled(runId));
  const auto failed = task(runId, "task-1");
  EXPECT_EQ(failed.status, S::failed);
  EXPECT_EQ(failed.error, "에이전트 종료 코드: 2");
  EXPECT_EQ(failed.exitCode, 2);
  EXPECT_NE(failed.output.find("oops"), std::string::npos) << failed.output;
  EXPECT_EQ(failureOf(controller->setReviewed(runId, "task-1", true)), "검토 대기 또는 완료된 작업만 변경할 수 있습니다.");
}

// Output alone is written with a delay rather than on every piece, and reaches the file
// while the agent still runs; the end of the task writes the last of it.
TEST_F(AgentTeamControllerTest, OutputReachesTheRunFileWhileTheAgentRuns) {
  const auto go = base / "go";
  fakeAgent("claude", "cat > /dev/null\nfor i in $(seq 1 200); do echo \"piece $i\"; done\n"
                      "while [ ! -e '" + go.string() + "' ]; do sleep 0.01; done\necho last\n");
  const auto runId = run(controller->startRun(1, root.string(), {spec("a")}, false));
  const auto stored = [&] {
    const auto text = read(team() / "agent-teams.json");
    if (text.empty()) return std::string();
    const auto runs = agent_team_run_file::decode(text);
    return runs.empty() || runs[0].tasks.empty() ? std::string() : runs[0].tasks[0].output;
  };
  ASSERT_TRUE(waitUntil([&] { return stored().find("piece 200\n") != std::string::npos; }));
  EXPECT_EQ(task(runId, "task-1").status, S::running);
  EXPECT_EQ(stored(), task(runId, "task-1").output);
  std::ofstream(go.string()) << "";
  ASSERT_TRUE(settled(runId));
  EXPECT_TRUE(stored().ends_with("piece 200\nlast\n")) << stored();
}

TEST_F(AgentTeamControllerTest, CancellingAQueuedAndARunningTaskLeavesNoProcess) {
  const auto pids = base / "pids";
  fakeAgent("claude", "sleep 600 &\necho \"$$ $!\" >> '" + pids.string() + "'\nwait");
  const auto runId = run(controller->startRun(1, root.string(), {spec("a"), spec("b")}, false));
  ASSERT_TRUE(waitUntil([&] { return task(runId, "task-1").status == S::running && fs::exists(pids) && !read(pids).empty(); }));
  EXPECT_EQ(task(runId, "task-2").status, S::queued);
  EXPECT_TRUE(controller->processIdFor(runId, "task-1").has_value());
  EXPECT_EQ(failureOf(controller->removeTask(runId, "task-1")), "실행 중인 작업을 먼저 중지해 주세요.");

  run(controller->cancelTask(runId, "task-2"));
  EXPECT_EQ(task(runId, "task-2").status, S::cancelled);
  run(controller->cancelTask(runId, "task-1"));
  EXPECT_EQ(task(runId, "task-1").status, S::cancelled);
  std::istringstream ids(read(pids));
  pid_t agent = 0, child = 0;
  ids >> agent >> child;
  EXPECT_TRUE(gone(agent));
  EXPECT_TRUE(gone(child));
  ASSERT_TRUE(settled(runId));
  // The pump passed over the cancelled task: it never started.
  EXPECT_EQ(task(runId, "task-2").worktreePath, std::nullopt);
  EXPECT_FALSE(controller->processIdFor(runId, "task-1").has_value());
}

TEST_F(AgentTeamControllerTest, AnInteractiveTaskEndsInReviewAndKeepsItsTerminalUntilRemoved) {
  fakeAgent("codex", "if [ \"$1\" = --help ]; then exit 0; fi\necho \"interactive $*\"");
  const auto runId = run(controller->startRun(1, root.string(), {spec("a", CodingAgent::codex, true)}, false));
  ASSERT_TRUE(settled(runId));
  const auto done = task(runId, "task-1");
  EXPECT_EQ(done.status, S::review) << done.error.value_or("");
  EXPECT_NE(done.output.find("interactive"), std::string::npos) << done.output;
  ASSERT_NE(controller->terminalFor(runId, "task-1"), nullptr);
  EXPECT_FALSE(controller->processIdFor(runId, "task-1").has_value());

  const auto worktree = *done.worktreePath;
  EXPECT_EQ(run(controller->removeTask(runId, "task-1")), std::nullopt);
  EXPECT_EQ(controller->terminalFor(runId, "task-1"), nullptr);
  EXPECT_TRUE(controller->runs().empty());
  EXPECT_FALSE(fs::exists(worktree));
  EXPECT_EQ(read(team() / "agent-teams.json"), "[]");
}

TEST_F(AgentTeamControllerTest, RemovalKeepsChangesOnRequestAndRefusesOtherwise) {
  fakeAgent("claude", "cat > /dev/null\necho changed > agent.txt\n" + kClaudeSuccess);
  const auto runId = run(controller->startRun(1, root.string(), {spec("a"), spec("b")}, false));
  ASSERT_TRUE(settled(runId));
  EXPECT_EQ(failureOf(controller->removeTask(runId, "task-1")),
            "커밋하지 않은 변경 또는 추적되지 않은 파일(무시된 파일 포함)이 있습니다.");
  EXPECT_EQ(controller->runs()[0].tasks.size(), 2u);
  const auto reference = run(controller->removeTask(runId, "task-1", false, true));
  ASSERT_TRUE(reference);
  EXPECT_TRUE(reference->starts_with("refs/tarvik/worktree-backups/" + runId + "/task-1/"));
  EXPECT_EQ(run(controller->removeTask(runId, "task-2", true)), std::nullopt);
  EXPECT_TRUE(controller->runs().empty());
}

TEST_F(AgentTeamControllerTest, ARestartTurnsActiveTasksInterrupted) {
  fakeAgent("claude", "cat > /dev/null\nsleep 600");
  const auto runId = run(controller->startRun(1, root.string(), {spec("a"), spec("b")}, false));
  ASSERT_TRUE(waitUntil([&] { return task(runId, "task-1").status == S::running; }));
  // The application ends without closing: the file still shows the active tasks.
  const auto file = read(team() / "agent-teams.json");
  run(controller->close());
  controller.reset();
  std::ofstream(team() / "agent-teams.json", std::ios::trunc) << file;

  controller = makeController();
  run(controller->restore());
  for (const auto* id : {"task-1", "task-2"}) {
    EXPECT_EQ(task(runId, id).status, S::interrupted);
    EXPECT_EQ(task(runId, id).error, "앱이 종료되어 중단되었습니다. 작업 폴더를 확인하세요.");
  }
  EXPECT_EQ(agent_team_run_file::decode(read(team() / "agent-teams.json"))[0].tasks[0].status, S::interrupted);
  EXPECT_FALSE(controller->busy());
}

}  // namespace agent_team_controller_test
}  // namespace tarvik

namespace tarvik {
namespace agent_team_controller_test {

TEST_F(AgentTeamControllerTest, AFailedRunFileWriteFailsTheStartAndALaterWriteClearsIt) {
  fakeAgent("claude", "cat > /dev/null\n" + kClaudeSuccess);
  // A folder where the temporary file belongs makes every write fail.
  fs::create_directories(team() / "agent-teams.json.tmp");
  const auto failure = failureOf(controller->startRun(1, root.string(), {spec("a"), spec("b")}, false));
  EXPECT_TRUE(failure.starts_with("실행 기록 저장 실패: ")) << failure;
  ASSERT_EQ(controller->persistError(), failure);
  const auto runs = controller->runs();
  ASSERT_EQ(runs.size(), 1u);
  for (const auto& t : runs[0].tasks) {
    EXPECT_EQ(t.status, S::failed);
    EXPECT_EQ(t.error, failure);
  }
  fs::remove(team() / "agent-teams.json.tmp");
  run(controller->renameTask(runs[0].id, "task-1", "renamed"));
  EXPECT_EQ(controller->persistError(), std::nullopt);
  EXPECT_EQ(agent_team_run_file::decode(read(team() / "agent-teams.json"))[0].tasks[0].spec.title, "renamed");
}

TEST_F(AgentTeamControllerTest, KeepsTheTwentyNewestDistinctRefusedHosts) {
  int notified = 0;
  auto listening = controller->addListener([&] { ++notified; });
  auto& events = sandbox->blockedHostEvents();
  for (int i = 0; i < 21; ++i) {
    events.emit(BlockedHostEvent{.host = "h" + std::to_string(i) + ".example", .at = {}, .label = "codex", .port = 443});
  }
  EXPECT_EQ(notified, 21);
  auto hosts = controller->blockedHosts();
  ASSERT_EQ(hosts.size(), 20u);
  EXPECT_EQ(hosts.front().host, "h1.example");
  EXPECT_EQ(hosts.back().host, "h20.example");
  events.emit(BlockedHostEvent{.host = "h20.example", .at = {}, .label = "codex", .port = 443});
  EXPECT_EQ(notified, 21);
  controller->clearBlockedHosts();
  controller->clearBlockedHosts();
  EXPECT_EQ(notified, 22);
  EXPECT_TRUE(controller->blockedHosts().empty());
}

}  // namespace agent_team_controller_test
}  // namespace tarvik

namespace tarvik {
namespace agent_team_controller_test {

/// Knowledge whose graph answers every prompt with one evidence item naming it, or whose
/// load fails.
class PromptKnowledge final : public ProjectKnowledge {
 public:
  class Graph final : public ProjectKnowledge::Graph {
   public:
    bool isEmpty() const override { return false; }
    std::shared_ptr<const KnowledgeTrace> search(std::string_view question,
                                                 const KnowledgeRetrieverSettings& settings) const override {
      EXPECT_EQ(settings.maxSeeds, 3);
      EXPECT_EQ(settings.excerptLimit, 480);
      return std::make_shared<const KnowledgeTrace>(KnowledgeTrace{
          .question = std::string(question),
          .evidence = {{.rank = 1, .label = "Guide", .sourceFile = "docs/guide.md", .excerpt = std::string(question)}}});
    }
  };
  explicit PromptKnowledge(bool fails) : fails_(fails) {}
  awaitable<std::shared_ptr<const ProjectKnowledge::Graph>> load(std::string folder) override {
    ++loads;
    lastFolder = folder;
    if (fails_) throw std::runtime_error("no graph");
    co_return std::make_shared<Graph>();
  }
  int loads = 0;
  std::string lastFolder;

 private:
  bool fails_;
};

TEST_F(AgentTeamControllerTest, EachTaskCarriesTheEvidenceOfItsPromptInFrontOfIt) {
  fakeAgent("claude", "cat > \"$(dirname \"$0\")/../stdin-$(basename \"$PWD\").log\"\n" + kClaudeSuccess);
  run(controller->close());
  auto knowledge = std::make_shared<PromptKnowledge>(false);
  controller = makeController(knowledge);
  auto second = spec("b");
  second.prompt = "add the login";
  const auto runId = run(controller->startRun(2, root.string(), {spec("a"), second}, true));
  ASSERT_TRUE(settled(runId));
  EXPECT_EQ(knowledge->loads, 1);
  EXPECT_EQ(fs::canonical(knowledge->lastFolder), fs::canonical(root));
  for (const auto* id : {"task-1", "task-2"}) {
    const auto t = task(runId, id);
    ASSERT_NE(t.evidence, nullptr);
    EXPECT_EQ(t.evidence->question, t.spec.prompt);
    EXPECT_EQ(read(base / ("stdin-" + std::string(id) + ".log")), KnowledgeContext::prepend(t.evidence, t.spec.prompt) + "\n");
  }
  // The run file keeps the traces.
  EXPECT_EQ(agent_team_run_file::decode(read(team() / "agent-teams.json"))[0].tasks[1].evidence->question,
            "add the login");

  // A graph that cannot be loaded gives no evidence, and the run goes on.
  run(controller->close());
  auto failing = std::make_shared<PromptKnowledge>(true);
  controller = makeController(failing);
  const auto plain = run(controller->startRun(1, root.string(), {spec("c")}, true));
  ASSERT_TRUE(settled(plain));
  EXPECT_EQ(task(plain, "task-1").evidence, nullptr);
  EXPECT_EQ(read(base / "stdin-task-1.log"), "fix the bug\n");
  // Without the knowledge switch nothing is loaded.
  const auto unasked = run(controller->startRun(1, root.string(), {spec("d")}, false));
  ASSERT_TRUE(settled(unasked));
  EXPECT_EQ(failing->loads, 1);
}

}  // namespace agent_team_controller_test
}  // namespace tarvik

namespace tarvik {
namespace agent_team_controller_test {

TEST_F(AgentTeamControllerTest, ATaskBeingRemovedOrCheckpointedTakesNoOtherEdit) {
  fakeAgent("claude", "cat > /dev/null\n" + kClaudeSuccess);
  run(controller->close());
  // The maintenance guard holds every removal and checkpoint until the gate opens.
  auto gate = std::make_shared<platform::CancelSignal>();
  maintenanceGuard = [gate]() -> awaitable<void> { co_await gate->wait(); };
  controller = makeController();
  const auto runId = run(controller->startRun(1, root.string(), {spec("a"), spec("b")}, false));
  ASSERT_TRUE(settled(runId));
  const std::string tidying = "작업을 정리하고 있습니다. 잠시 후 다시 시도해 주세요.";

  auto removal = platform::SharedResult<std::optional<std::string>>::start(loop.executor(),
                                                                          controller->removeTask(runId, "task-1"));
  auto checkpoint = platform::SharedResult<void>::start(loop.executor(), controller->checkpoint(runId, "task-2"));
  ASSERT_TRUE(waitUntil([&] { return controller->busy(); }));
  EXPECT_EQ(failureOf(controller->renameTask(runId, "task-1", "x")), tidying);
  EXPECT_EQ(failureOf(controller->setReviewed(runId, "task-1", true)), tidying);
  EXPECT_EQ(failureOf(controller->checkpoint(runId, "task-1")), tidying);
  EXPECT_EQ(failureOf(controller->checkpoint(runId, "task-2")), tidying);
  EXPECT_EQ(failureOf(controller->removeTask(runId, "task-2")), tidying);
  EXPECT_EQ(failureOf(controller->startRun(1, root.string(), {spec("c")}, false)), "실행 중인 팀이 있습니다.");

  gate->cancel();
  EXPECT_EQ(run(removal.get()), std::nullopt);
  run(checkpoint.get());
  ASSERT_EQ(controller->runs()[0].tasks.size(), 1u);
  EXPECT_EQ(controller->runs()[0].tasks[0].id, "task-2");
  EXPECT_FALSE(controller->busy());
}

}  // namespace agent_team_controller_test
}  // namespace tarvik
