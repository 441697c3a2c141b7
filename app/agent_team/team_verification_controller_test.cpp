#include "app/agent_team/team_verification_controller.hpp"
#include "app/agent_team/team_verification_team.hpp"

#include "app/agent_team/agent_history_store.hpp"
#include "app/agent_team/agent_team_controller.hpp"
#include "app/agent_team/agent_team_executor.hpp"
#include "app/agent_team/agent_team_run_file.hpp"
#include "app/agent_team/agent_team_sandbox.hpp"
#include "app/agent_team/testing/fake_agent_sandbox.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/base/errors.hpp"
#include "platform/fs/atomic_file.hpp"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace tarvik {
namespace team_verification_controller_test {

namespace fs = std::filesystem;
using State = TeamCheckState;
using Target = TeamVerificationController::Target;

/// A team whose runs the test sets; every change notifies.
class ScriptedVerificationTeam final : public TeamVerificationTeam, public engine::ChangeNotifier {
 public:
  std::vector<TeamRunSnapshot> runs() const override { return runs_; }
  TrustLookup trustLookup() const override {
    return [this](const RepositoryKey&) -> awaitable<WorkspaceTrust> {
      co_return trusted ? WorkspaceTrust::trusted : WorkspaceTrust::untrusted;
    };
  }
  void setRuns(std::vector<TeamRunSnapshot> runs) {
    runs_ = std::move(runs);
    notifyListeners();
  }
  void setStatus(const std::string& taskId, TeamTaskStatus status) {
    for (auto& task : runs_.front().tasks) {
      if (task.id == taskId) task.status = status;
    }
    notifyListeners();
  }
  bool trusted = true;

 private:
  std::vector<TeamRunSnapshot> runs_;
};

bool verificationTestProcessGone(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

/// A real repository (`root`) with a task worktree under the agent-team folder's
/// "worktrees", a team holding that finished task, and a fake `dart` on the sandbox
/// launchers' search path that passes the analysis and runs "test.sh" for tests.
class TeamVerificationControllerTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    clock = std::make_unique<platform::SystemClock>(loop.context());
    fs::create_directories(bin());
    sandbox = testing::makeFakeAgentSandbox(loop.executor(), bin(), base);
    std::ofstream(bin() / "dart") << "#!/bin/bash\n"
                                  << "dir='" << base.string() << "'\n"
                                  << "{ pwd; printf '%s\\n' \"$@\"; echo; } >> \"$dir/dart.log\"\n"
                                  << "if [ \"$1\" = test ]; then source \"$dir/test.sh\"; fi\n";
    fs::permissions(bin() / "dart", fs::perms::owner_all);
    passingTests();

    put("pubspec.yaml", "name: app\n");
    put("lib/app.dart", "");
    put("test/app_test.dart", "");
    ASSERT_EQ(std::system(("cd '" + root.string() +
                           "' && git init -q -b main && git config user.name t && git config user.email t@t && "
                           "git config commit.gpgsign false && git add -A && git commit -q -m init && "
                           "git worktree add -q -b tarvik/team/run-1/task-1 '" +
                           worktree().string() + "' 2>/dev/null")
                              .c_str()),
              0);
    team.setRuns({TeamRunSnapshot{
        .id = "run-1",
        .repositoryPath = root.string(),
        .baseSha = "0",
        .tasks = {TeamTaskSnapshot{.id = "task-1",
                                   .spec = {.title = "one", .prompt = "p"},
                                   .status = TeamTaskStatus::review,
                                   .worktreePath = worktree().string()},
                  TeamTaskSnapshot{.id = "task-2", .spec = {.title = "two", .prompt = "p"}}}}});
    makeController();
  }
  void TearDown() override {
    controller.reset();
    if (sandbox) run(sandbox->close());
    sandbox.reset();
    loop.run();
    TempWorkspace::TearDown();
  }

  void makeController(platform::Duration closeWait = std::chrono::seconds(5)) {
    controller.reset();
    controller = std::make_unique<TeamVerificationController>(
        loop.executor(), team,
        TeamVerificationController::Options{
            .accessGuard = [this]() -> awaitable<void> {
              if (!accessAllowed) throw platform::StateError("로컬 작업을 할 수 없습니다.");
              co_return;
            },
            .launcherFor = [this](const TeamTaskSnapshot& task) {
              return sandbox->launcherFor(task.spec.networkPolicy());
            },
            .directory = teamFolder(),
            .worktreesDirectory = teamFolder() / "worktrees",
            .clock = clock.get(),
            .checkTimeLimit = std::chrono::seconds(2),
            .closeWait = closeWait});
    listening = controller->addListener([this] { ++notifications; });
  }

  fs::path bin() const { return base / "bin"; }
  fs::path teamFolder() const { return base / "agent-teams"; }
  fs::path worktree() const { return teamFolder() / "worktrees" / "run-1" / "task-1"; }
  fs::path historyFile() const { return teamFolder() / "verification-runs.json"; }
  std::string fileText() const { return fs::exists(historyFile()) ? platform::readFileBytes(historyFile()) : ""; }
  std::string readText(const fs::path& path) const { return fs::exists(path) ? platform::readFileBytes(path) : ""; }
  /// Whether the hanging test run has written its pid (the shell creates the file first).
  bool pidWritten() const { return readText(base / "test.pid").ends_with('\n'); }
  void testScript(const std::string& body) const { std::ofstream(base / "test.sh", std::ios::trunc) << body << "\n"; }
  void passingTests() const {
    testScript(R"(echo '{"type":"testDone","testID":1,"result":"success"}'; echo '{"type":"done","success":true}')");
  }
  /// A test run that records its pid and hangs until it is killed.
  void hangingTests(bool ignoreTerm = false) const {
    testScript(std::string(ignoreTerm ? "trap '' TERM; " : "") +
               "echo $$ > \"$dir/test.pid\"; while true; do sleep 0.05; done");
  }
  Target targetOf(const std::string& taskId) const {
    for (const auto& run : team.runs()) {
      for (const auto& task : run.tasks) {
        if (task.id == taskId) return Target{run, task};
      }
    }
    throw std::runtime_error("no task " + taskId);
  }
  std::string encodedHistory() const {
    return team_verification_file::encode({.history = controller->history(), .selection = controller->selection()});
  }
  /// Runs the loop until `path` exists (bounded).
  void waitForFile(const fs::path& path) {
    run([&]() -> awaitable<void> {
      for (int i = 0; i < 500 && !fs::exists(path); ++i) co_await clock->sleepFor(std::chrono::milliseconds(10));
    }());
    ASSERT_TRUE(fs::exists(path)) << path;
  }

  std::unique_ptr<platform::SystemClock> clock;
  std::unique_ptr<AgentTeamSandbox> sandbox;
  ScriptedVerificationTeam team;
  std::unique_ptr<TeamVerificationController> controller;
  platform::Subscription listening;
  int notifications = 0;
  bool accessAllowed = true;
};

TEST_F(TeamVerificationControllerTest, VerifiesAFinishedTaskAndNumbersItsAttempts) {
  const auto target = targetOf("task-1");
  run(controller->verify(target));
  ASSERT_EQ(controller->history().size(), 1u);
  const auto first = controller->history().front();
  EXPECT_EQ(first.key(), "run-1/task-1");
  EXPECT_EQ(first.attempt(), 1);
  EXPECT_EQ(first.worktreePath(), fs::canonical(worktree()).string());
  EXPECT_TRUE(first.finishedAt().has_value());
  EXPECT_EQ(first.passed(), 2);
  EXPECT_EQ(first.results()[1].passedTests, 1);
  EXPECT_FALSE(controller->verifying());
  EXPECT_FALSE(controller->awaitingExit());
  EXPECT_FALSE(controller->verifyFailed());
  EXPECT_EQ(fileText(), encodedHistory());
  // The checks ran in the worktree.
  EXPECT_TRUE(readText(base / "dart.log").starts_with(fs::canonical(worktree()).string() + "\nanalyze\n"));

  run(controller->verify(target));
  ASSERT_EQ(controller->history().size(), 2u);
  EXPECT_EQ(controller->latest(target)->attempt(), 2);
  EXPECT_EQ(fileText(), encodedHistory());
  EXPECT_GT(notifications, 4);
}

TEST_F(TeamVerificationControllerTest, RecordsNothingForAWorktreeOutsideOrAnUntrustedRepository) {
  // A task whose worktree is the repository itself, outside "worktrees".
  auto runs = team.runs();
  runs.front().tasks[1].status = TeamTaskStatus::completed;
  runs.front().tasks[1].worktreePath = root.string();
  team.setRuns(runs);
  run(controller->verify(targetOf("task-2")));
  EXPECT_TRUE(controller->history().empty());
  EXPECT_TRUE(controller->verifyFailed());
  EXPECT_EQ(controller->failureText(), "Worktree");
  EXPECT_FALSE(fs::exists(historyFile()));

  team.trusted = false;
  run(controller->verify(targetOf("task-1")));
  EXPECT_TRUE(controller->history().empty());
  EXPECT_TRUE(controller->untrusted());
  EXPECT_FALSE(controller->verifyFailed());
  EXPECT_FALSE(fs::exists(base / "dart.log"));

  // Selecting clears both flags.
  run(controller->verify(targetOf("task-2")));
  EXPECT_TRUE(controller->verifyFailed());
  team.trusted = false;
  run(controller->select(root.string(), targetOf("task-1")));
  EXPECT_FALSE(controller->untrusted());
  EXPECT_FALSE(controller->verifyFailed());

  // An access guard that refuses is a failed attempt; nothing was recorded yet.
  team.trusted = true;
  accessAllowed = false;
  run(controller->verify(targetOf("task-1")));
  EXPECT_TRUE(controller->verifyFailed());
  EXPECT_EQ(controller->failureText(), "Bad state: 로컬 작업을 할 수 없습니다.");
  EXPECT_TRUE(controller->history().empty());

  // A task that is active or has no worktree is passed over without a flag.
  accessAllowed = true;
  team.setStatus("task-1", TeamTaskStatus::running);
  run(controller->verify(targetOf("task-1")));
  runs = team.runs();
  runs.front().tasks[1].worktreePath.reset();
  team.setRuns(runs);
  run(controller->verify(targetOf("task-2")));
  EXPECT_TRUE(controller->history().empty());
  EXPECT_FALSE(controller->verifyFailed());
}

TEST_F(TeamVerificationControllerTest, TargetsAndTheChoiceFollowTheProjectFolder) {
  const auto link = base / "project-link";
  fs::create_directory_symlink(root, link);
  const auto keysOf = [](const std::vector<Target>& targets) {
    std::vector<std::string> keys;
    for (const auto& target : targets) keys.push_back(TeamVerificationController::keyOf(target));
    return keys;
  };
  EXPECT_EQ(keysOf(controller->targets(root.string())), (std::vector<std::string>{"run-1/task-1", "run-1/task-2"}));
  EXPECT_EQ(keysOf(controller->targets(link.string() + "/")), keysOf(controller->targets(root.string())));
  EXPECT_EQ(keysOf(controller->targets(worktree().string())), (std::vector<std::string>{"run-1/task-1"}));
  EXPECT_TRUE(controller->targets((base / "elsewhere").string()).empty());

  // A target of another folder is not chosen.
  run(controller->select(worktree().string(), targetOf("task-2")));
  EXPECT_TRUE(controller->selection().empty());
  EXPECT_FALSE(fs::exists(historyFile()));

  run(controller->select(link.string(), targetOf("task-2")));
  EXPECT_EQ(controller->selection(), (TeamVerificationSelection{{fs::canonical(root).string(), "run-1/task-2"}}));
  EXPECT_EQ(fileText(), encodedHistory());
  // Found by key after the team replaced its records.
  auto runs = team.runs();
  runs.front().tasks[1].spec.title = "renamed";
  team.setRuns(runs);
  ASSERT_TRUE(controller->selected(root.string()).has_value());
  EXPECT_EQ(controller->selected(root.string())->task.spec.title, "renamed");
  EXPECT_FALSE(controller->selected(worktree().string()).has_value());
}

TEST_F(TeamVerificationControllerTest, TheTeamRunningTheTaskAgainCancelsTheAttempt) {
  hangingTests();
  const auto target = targetOf("task-1");
  run([&]() -> awaitable<void> {
    auto executor = co_await boost::asio::this_coro::executor;
    auto verifying = platform::SharedResult<void>::start(executor, controller->verify(target));
    while (!pidWritten()) co_await clock->sleepFor(std::chrono::milliseconds(10));
    EXPECT_TRUE(controller->isVerifying(target));
    EXPECT_TRUE(controller->awaitingExit());
    team.setStatus("task-1", TeamTaskStatus::running);
    co_await verifying.get();
  }());
  ASSERT_EQ(controller->history().size(), 1u);
  const auto& attempt = controller->history().front();
  EXPECT_TRUE(attempt.finishedAt().has_value());
  EXPECT_EQ(attempt.results()[0].state, State::passed);
  EXPECT_EQ(attempt.results()[1].state, State::cancelled);
  EXPECT_EQ(attempt.results()[2].state, State::notRun);
  EXPECT_EQ(attempt.results()[3].state, State::notRun);
  EXPECT_EQ(fileText(), encodedHistory());
  EXPECT_FALSE(controller->awaitingExit());
  EXPECT_TRUE(verificationTestProcessGone(std::stoi(readText(base / "test.pid"))));
}

TEST_F(TeamVerificationControllerTest, RestoreInterruptsUnfinishedAttemptsAndWritesThemBack) {
  using Time = TeamVerification::Time;
  const Time start(std::chrono::microseconds(1767323045123000));
  const TeamVerification finished("run-1", "task-1", 1, "/w", start,
                                  {{.check = TeamCheck::analyze, .state = State::failed, .exitCode = 1},
                                   {.check = TeamCheck::unit},
                                   {.check = TeamCheck::golden},
                                   {.check = TeamCheck::integration}},
                                  start + std::chrono::seconds(1));
  const TeamVerification unfinished("run-1", "task-1", 2, "/w", start + std::chrono::seconds(2),
                                    {{.check = TeamCheck::analyze, .state = State::passed, .exitCode = 0},
                                     {.check = TeamCheck::unit, .state = State::running, .durationMs = 4},
                                     {.check = TeamCheck::golden},
                                     {.check = TeamCheck::integration}});
  fs::create_directories(teamFolder());
  std::ofstream(historyFile()) << team_verification_file::encode(
      {.history = {finished, unfinished}, .selection = {{root.string(), "run-1/task-1"}}});
  const auto before = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
  run(controller->restore());
  EXPECT_FALSE(controller->loadFailed());
  ASSERT_EQ(controller->history().size(), 2u);
  EXPECT_EQ(controller->history()[0], finished);
  const auto& repaired = controller->history()[1];
  ASSERT_TRUE(repaired.finishedAt().has_value());
  EXPECT_GE(*repaired.finishedAt(), before);
  EXPECT_EQ(repaired.results(), (std::vector<TeamCheckResult>{
                                    {.check = TeamCheck::analyze, .state = State::passed, .exitCode = 0},
                                    {.check = TeamCheck::unit, .state = State::interrupted, .durationMs = 4},
                                    {.check = TeamCheck::golden, .state = State::interrupted},
                                    {.check = TeamCheck::integration, .state = State::interrupted}}));
  EXPECT_EQ(controller->selection(), (TeamVerificationSelection{{root.string(), "run-1/task-1"}}));
  EXPECT_EQ(fileText(), encodedHistory());
  EXPECT_EQ(controller->latest(targetOf("task-1"))->attempt(), 2);
}

TEST_F(TeamVerificationControllerTest, AFileThatCannotBeReadSuspendsSavingUntilARestoreSucceeds) {
  fs::create_directories(teamFolder());
  const std::string version2 = R"({"version":2,"history":[],"selection":{}})";
  std::ofstream(historyFile()) << version2;
  run(controller->restore());
  EXPECT_TRUE(controller->loadFailed());
  EXPECT_FALSE(controller->restoring());
  run(controller->select(root.string(), targetOf("task-1")));
  run(controller->verify(targetOf("task-1")));
  run(controller->save());
  EXPECT_TRUE(controller->history().empty());
  EXPECT_TRUE(controller->selection().empty());
  EXPECT_EQ(fileText(), version2);
  EXPECT_FALSE(fs::exists(base / "dart.log"));

  // Bytes that are not UTF-8 are unreadable too, and the held state stays.
  std::ofstream(historyFile(), std::ios::trunc) << "{\"version\":1,\"history\":[],\"selection\":{\"\xFF\":\"x\"}}";
  run(controller->restore());
  EXPECT_TRUE(controller->loadFailed());

  fs::remove(historyFile());
  run(controller->restore());
  EXPECT_FALSE(controller->loadFailed());
  run(controller->select(root.string(), targetOf("task-1")));
  EXPECT_EQ(fileText(), encodedHistory());
}

TEST_F(TeamVerificationControllerTest, ClosingFailsWhileTheLastWriteFailedAndWorksAfterCancelClose) {
  // A folder in place of the temporary file makes every write fail.
  fs::create_directories(teamFolder() / "verification-runs.json.tmp");
  run(controller->select(root.string(), targetOf("task-1")));
  EXPECT_TRUE(controller->saveFailed());
  // A verification whose first write failed does not start its checks.
  run(controller->verify(targetOf("task-1")));
  ASSERT_EQ(controller->history().size(), 1u);
  for (const auto& result : controller->history().front().results()) EXPECT_EQ(result.state, State::cancelled);
  EXPECT_FALSE(fs::exists(base / "dart.log"));

  std::string refusal;
  try {
    run(controller->prepareClose());
  } catch (const platform::StateError& error) {
    refusal = error.message();
  }
  EXPECT_EQ(refusal, "Verification history is not saved");
  EXPECT_TRUE(controller->closing());
  run(controller->verify(targetOf("task-1")));
  EXPECT_EQ(controller->history().size(), 1u);
  EXPECT_THROW(run(controller->close()), platform::StateError);
  EXPECT_FALSE(controller->closed());

  controller->cancelClose();
  EXPECT_FALSE(controller->closing());
  fs::remove(teamFolder() / "verification-runs.json.tmp");
  run(controller->save());
  EXPECT_FALSE(controller->saveFailed());
  EXPECT_EQ(fileText(), encodedHistory());
  run(controller->verify(targetOf("task-1")));
  EXPECT_EQ(controller->history().size(), 2u);
  EXPECT_EQ(controller->history().back().attempt(), 2);
  EXPECT_EQ(controller->history().back().passed(), 2);

  run(controller->close());
  EXPECT_TRUE(controller->closed());
  const auto seen = notifications;
  team.setStatus("task-1", TeamTaskStatus::completed);
  run(controller->verify(targetOf("task-1")));
  run(controller->restore());
  EXPECT_EQ(notifications, seen);
  EXPECT_EQ(controller->history().size(), 2u);
}

TEST_F(TeamVerificationControllerTest, PrepareCloseTimesOutWhileACheckIgnoresItsKill) {
  makeController(std::chrono::milliseconds(300));
  hangingTests(/*ignoreTerm=*/true);
  const auto target = targetOf("task-1");
  bool timedOut = false;
  run([&]() -> awaitable<void> {
    auto executor = co_await boost::asio::this_coro::executor;
    auto verifying = platform::SharedResult<void>::start(executor, controller->verify(target));
    while (!pidWritten()) co_await clock->sleepFor(std::chrono::milliseconds(10));
    try {
      co_await controller->prepareClose();
    } catch (const TeamVerificationCloseTimeout&) {
      timedOut = true;
    }
    EXPECT_TRUE(controller->verifying());
    EXPECT_TRUE(controller->awaitingExit());
    // Only a hard kill ends it; the attempt then finishes.
    ::kill(-std::stoi(readText(base / "test.pid")), SIGKILL);
    co_await verifying.get();
  }());
  EXPECT_TRUE(timedOut);
  EXPECT_FALSE(controller->verifying());
  ASSERT_EQ(controller->history().size(), 1u);
  EXPECT_TRUE(controller->history().front().finishedAt().has_value());
  // Killed before the check's own limit: it ends as the cancelled check it is.
  EXPECT_EQ(controller->history().front().results()[1].state, State::cancelled);
}

TEST_F(TeamVerificationControllerTest, ReadsTheAgentTeamControllersRunsTrustAndChanges) {
  bool trusted = false;
  auto executor = std::make_shared<AgentTeamExecutor>(AgentTeamExecutor::Options{
      .processLauncher = std::make_shared<ToolchainProcessLauncher>(loop.executor(), ToolchainProcessLauncher::Options{}),
      .clock = clock.get(),
      .trustOf = [&trusted](const RepositoryKey&) -> awaitable<WorkspaceTrust> {
        co_return trusted ? WorkspaceTrust::trusted : WorkspaceTrust::untrusted;
      },
      .worktreesDirectory = teamFolder() / "worktrees"});
  fs::create_directories(teamFolder());
  std::ofstream(teamFolder() / "agent-teams.json") << agent_team_run_file::encode(team.runs());
  AgentTeamController agentTeam(loop.executor(),
                                AgentTeamController::Options{
                                    .executor = executor,
                                    .historyStore = std::make_shared<AgentHistoryStore>(teamFolder() / "history" / "s"),
                                    .directory = teamFolder(),
                                    .clock = clock.get()});
  run(agentTeam.restore());
  ASSERT_EQ(agentTeam.runs().size(), 1u);

  AgentTeamVerificationTeam reading(agentTeam);
  auto checks = std::make_unique<TeamVerificationController>(
      loop.executor(), reading,
      TeamVerificationController::Options{
          .launcherFor = [this](const TeamTaskSnapshot& task) { return sandbox->launcherFor(task.spec.networkPolicy()); },
          .directory = teamFolder(),
          .worktreesDirectory = teamFolder() / "worktrees",
          .clock = clock.get()});
  int seen = 0;
  auto counting = checks->addListener([&] { ++seen; });
  const auto target = checks->targets(root.string()).at(0);

  // The executor's trust lookup decides.
  run(checks->verify(target));
  EXPECT_TRUE(checks->untrusted());
  trusted = true;
  run(checks->verify(target));
  ASSERT_EQ(checks->history().size(), 1u);
  EXPECT_EQ(checks->history().front().passed(), 2);

  // The team's changes reach the verification controller.
  seen = 0;
  run(agentTeam.renameTask("run-1", "task-1", "renamed"));
  EXPECT_GT(seen, 0);
  EXPECT_EQ(checks->targets(root.string()).at(0).task.spec.title, "renamed");
  counting.cancel();
  checks.reset();
  run(agentTeam.close());
}

TEST_F(TeamVerificationControllerTest, WindowsPathsCompareWithoutCaseAndWithEitherSeparator) {
  ScriptedVerificationTeam windowsTeam;
  windowsTeam.setRuns({TeamRunSnapshot{.id = "run-9",
                                       .repositoryPath = "C:\\Users\\Kim\\App",
                                       .tasks = {TeamTaskSnapshot{.id = "task-1"}}}});
  TeamVerificationController windows(loop.executor(), windowsTeam,
                                     {.launcherFor = [](const TeamTaskSnapshot&) { return nullptr; },
                                      .directory = teamFolder(),
                                      .clock = clock.get(),
                                      .platform = DesktopPlatform::windows});
  EXPECT_EQ(windows.targets("c:/users/kim/app/").size(), 1u);
  EXPECT_EQ(windows.targets("C:\\Users\\Kim\\App").size(), 1u);
  EXPECT_TRUE(windows.targets("C:\\Users\\Kim\\Apps").empty());
  // On Linux paths compare exactly.
  EXPECT_TRUE(controller->targets(root.string() + "X").empty());
}

}  // namespace team_verification_controller_test
}  // namespace tarvik
