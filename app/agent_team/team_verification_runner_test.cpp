#include "app/agent_team/team_verification_runner.hpp"
#include "app/agent_team/team_verification_project.hpp"
#include "app/agent_team/team_verification_report.hpp"

#include "app/agent_team/agent_team_sandbox.hpp"
#include "app/agent_team/testing/fake_agent_sandbox.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/base/errors.hpp"

#include <boost/asio/this_coro.hpp>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace tarvik {
namespace team_verification_runner_test {

namespace fs = std::filesystem;
using State = TeamCheckState;
using Reason = TeamCheckReason;

std::string testDone(int id, const std::string& result, bool hidden = false, bool skipped = false) {
  return R"({"type":"testDone","testID":)" + std::to_string(id) + R"(,"result":")" + result + R"(","hidden":)" +
         (hidden ? "true" : "false") + R"(,"skipped":)" + (skipped ? "true" : "false") + "}\n";
}
std::string doneEvent(bool success) { return std::string(R"({"type":"done","success":)") + (success ? "true" : "false") + "}\n"; }

/// Waits (bounded) until no process `pid` runs any more.
bool verificationProcessGone(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

/// A worktree (`root`), a main checkout beside it, and fake `dart` and `flutter` first on
/// the search path of the sandbox's launchers. A fake logs its working folder and
/// arguments, then for its first argument X sources "X.sh" when the test wrote one, or
/// prints "X.out" and exits with "X.code".
class TeamVerificationRunnerTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    clock = std::make_unique<platform::SystemClock>(loop.context());
    fs::create_directories(bin());
    fs::create_directories(mainCheckout());
    sandbox = testing::makeFakeAgentSandbox(loop.executor(), bin(), base);
    for (const auto* name : {"dart", "flutter"}) fake(bin() / name, name);
  }
  void TearDown() override {
    if (sandbox) run(sandbox->close());
    sandbox.reset();
    loop.run();
    TempWorkspace::TearDown();
  }

  fs::path bin() const { return base / "bin"; }
  fs::path mainCheckout() const { return base / "main"; }
  std::shared_ptr<ProcessLauncher> launcher() const {
    return sandbox->launcherFor(AgentNetworkPolicy{.cli = AgentCli::codex});
  }

  void fake(const fs::path& path, const std::string& logName) const {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::trunc)
        << "#!/bin/bash\n"
        << "dir='" << base.string() << "'\n"
        << "{ pwd; printf '%s\\n' \"$@\"; echo; } >> \"$dir/" << logName << ".log\"\n"
        << "if [ -f \"$dir/$1.sh\" ]; then source \"$dir/$1.sh\"; fi\n"
        << "[ -f \"$dir/$1.out\" ] && cat \"$dir/$1.out\"\n"
        << "exit $(cat \"$dir/$1.code\" 2>/dev/null || echo 0)\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  void write(const fs::path& path, const std::string& bytes) const {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  /// What `command` prints and its exit code for the first argument `first`.
  void answer(const std::string& first, const std::string& out, int code = 0) const {
    write(base / (first + ".out"), out);
    write(base / (first + ".code"), std::to_string(code));
  }
  std::string readText(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  /// A pure Dart project with one source and one unit test.
  void dartProject() const {
    put("pubspec.yaml", "name: app\nenvironment:\n  sdk: ^3.0.0\ndev_dependencies:\n  test: any\n");
    put("lib/app.dart", "void main() {}\n");
    put("test/app_test.dart", "void main() {}\n");
  }

  struct Outcome {
    std::vector<TeamCheckResult> results;
    std::vector<std::vector<TeamCheckResult>> updates;
  };
  Outcome verify(TeamVerificationRunner& runner) {
    Outcome outcome;
    outcome.results = run(runner.run([&](std::vector<TeamCheckResult> r) { outcome.updates.push_back(std::move(r)); },
                                     mainCheckout().string(), root.string()));
    run(runner.waitForExit());
    return outcome;
  }
  Outcome verify(platform::Duration limit = std::chrono::seconds(30)) {
    TeamVerificationRunner runner(launcher(), *clock, limit);
    return verify(runner);
  }

  std::unique_ptr<platform::SystemClock> clock;
  std::unique_ptr<AgentTeamSandbox> sandbox;
};

/// `result` without its duration, which varies.
TeamCheckResult timeless(TeamCheckResult result) {
  EXPECT_TRUE(result.durationMs.has_value()) << result.check;
  result.durationMs.reset();
  return result;
}

TEST_F(TeamVerificationRunnerTest, ClassifiesEachTestRunByItsExitCodeAndEvents) {
  dartProject();
  answer("analyze", "INFO|LINT|x|lib/app.dart|1|1|1|plain text is not read\n");
  const auto success = testDone(1, "success");
  const std::string hugeLine = "head -c 1048577 /dev/zero | tr '\\0' a; echo; echo '" + doneEvent(true) + "'";
  struct Row {
    std::string name;
    std::string out;
    int code;
    std::string script;
    TeamCheckResult want;
  };
  const auto unit = [](State state, std::optional<Reason> reason, int exitCode, int passed, int failed, int skipped) {
    return TeamCheckResult{.check = TeamCheck::unit, .state = state, .reason = reason, .exitCode = exitCode,
                           .passedTests = passed, .failedTests = failed, .skippedTests = skipped};
  };
  const Row rows[] = {
      {"passes", "plain\n" + success + testDone(2, "success") + testDone(3, "success", false, true) + doneEvent(true),
       0, "", unit(State::passed, {}, 0, 2, 0, 1)},
      {"crlf lines", R"({"type":"testDone","testID":1,"result":"success"})" "\r\n" R"({"type":"done","success":true})" "\r\n",
       0, "", unit(State::passed, {}, 0, 1, 0, 0)},
      {"all skipped", testDone(1, "success", false, true) + testDone(2, "success", false, true) + doneEvent(true), 0,
       "", unit(State::noTarget, Reason::noTests, 0, 0, 0, 2)},
      {"no done event", success, 0, "", unit(State::unavailable, Reason::incompleteReport, 0, 1, 0, 0)},
      {"done without success", success + doneEvent(false), 0, "", unit(State::failed, Reason::processFailed, 0, 1, 0, 0)},
      {"exit code", success + doneEvent(true), 1, "", unit(State::failed, Reason::processFailed, 1, 1, 0, 0)},
      {"a failed test", success + testDone(2, "failure") + doneEvent(true), 0, "",
       unit(State::failed, Reason::processFailed, 0, 1, 1, 0)},
      {"a hidden failure", success + testDone(2, "error", true) + testDone(3, "error", true, true) + doneEvent(true), 0,
       "", unit(State::passed, {}, 0, 1, 0, 0)},
      {"an error event", success + R"({"type":"error","error":"x"})" "\n" + doneEvent(true), 0, "",
       unit(State::failed, Reason::processFailed, 0, 1, 0, 0)},
      {"a later result replaces", testDone(1, "failure") + testDone(1, "success") + doneEvent(true), 0, "",
       unit(State::passed, {}, 0, 1, 0, 0)},
      {"no result is unknown", R"({"type":"testDone","testID":1})" "\n" + doneEvent(true), 0, "",
       unit(State::failed, Reason::processFailed, 0, 0, 1, 0)},
      {"malformed", success + "  {\"type\":\n" + doneEvent(true), 0, "",
       unit(State::unavailable, Reason::incompleteReport, 0, 1, 0, 0)},
      {"a line over the limit", "", 0, hugeLine, unit(State::unavailable, Reason::outputLimit, 0, 0, 0, 0)},
      {"an error line over the limit", success + doneEvent(true), 0,
       "head -c 1048577 /dev/zero | tr '\\0' a >&2", unit(State::unavailable, Reason::outputLimit, 0, 1, 0, 0)},
      {"a line at the limit", "", 0,
       "head -c 1048576 /dev/zero | tr '\\0' a; echo; echo '" + testDone(1, "success") + doneEvent(true) + "'",
       unit(State::passed, {}, 0, 1, 0, 0)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    answer("test", row.out, row.code);
    write(base / "test.sh", row.script);
    const auto outcome = verify();
    ASSERT_EQ(outcome.results.size(), 4u);
    EXPECT_EQ(timeless(outcome.results[0]), (TeamCheckResult{.check = TeamCheck::analyze, .state = State::passed,
                                                             .exitCode = 0}));
    EXPECT_EQ(timeless(outcome.results[1]), row.want);
    if (row.want.state == State::passed || row.want.state == State::noTarget) {
      // No golden or integration tests: the chain goes on without commands.
      EXPECT_EQ(outcome.results[2], (TeamCheckResult{.check = TeamCheck::golden, .state = State::noTarget,
                                                     .reason = Reason::noTests}));
      EXPECT_EQ(outcome.results[3].reason, Reason::noTests);
    } else {
      EXPECT_EQ(outcome.results[2], (TeamCheckResult{.check = TeamCheck::golden}));
      EXPECT_EQ(outcome.results[3], (TeamCheckResult{.check = TeamCheck::integration}));
    }
  }
  // The commands ran in the worktree with the documented arguments.
  const auto log = readText(base / "dart.log");
  EXPECT_TRUE(log.starts_with(root.string() + "\nanalyze\n--format\nmachine\n\n" + root.string() +
                              "\ntest\n--reporter\njson\ntest/app_test.dart\n\n"))
      << log.substr(0, 300);
}

TEST_F(TeamVerificationRunnerTest, ReportsEveryChangeAndStopsAtAFailedAnalysis) {
  dartProject();
  answer("analyze", "error|x\n", 3);
  const auto outcome = verify();
  EXPECT_EQ(timeless(outcome.results[0]), (TeamCheckResult{.check = TeamCheck::analyze, .state = State::failed,
                                                           .reason = Reason::processFailed, .exitCode = 3}));
  EXPECT_EQ(outcome.results[1], (TeamCheckResult{.check = TeamCheck::unit}));
  ASSERT_EQ(outcome.updates.size(), 2u);
  EXPECT_EQ(outcome.updates[0][0].state, State::running);
  EXPECT_EQ(outcome.updates[0][1].state, State::notRun);
  EXPECT_EQ(outcome.updates[1], outcome.results);
  EXPECT_EQ(readText(base / "dart.log"), root.string() + "\nanalyze\n--format\nmachine\n\n");
}

TEST_F(TeamVerificationRunnerTest, ProjectsThatNeedNoCommand) {
  const auto notRun = [](TeamCheck check) { return TeamCheckResult{.check = check}; };
  const auto verdict = [](TeamCheck check, State state, Reason reason) {
    return TeamCheckResult{.check = check, .state = state, .reason = reason};
  };
  // No pubspec: every check has nothing to check and the chain goes on.
  auto outcome = verify();
  for (const auto& result : outcome.results) EXPECT_EQ(result, verdict(result.check, State::noTarget, Reason::noPubspec));
  // A pubspec whose top level is no mapping stops at the analysis.
  put("pubspec.yaml", "- a\n- b\n");
  outcome = verify();
  EXPECT_EQ(outcome.results, (std::vector<TeamCheckResult>{
                                 verdict(TeamCheck::analyze, State::unavailable, Reason::invalidProject),
                                 notRun(TeamCheck::unit), notRun(TeamCheck::golden), notRun(TeamCheck::integration)}));
  // No sources anywhere.
  put("pubspec.yaml", "name: app\n");
  put("tool/x.dart", "");
  outcome = verify();
  EXPECT_EQ(outcome.results[0], verdict(TeamCheck::analyze, State::noTarget, Reason::noSources));
  EXPECT_FALSE(fs::exists(base / "dart.log"));

  // Flutter with integration tests but no Linux folder.
  put("pubspec.yaml", "name: app\ndependencies:\n  flutter:\n    sdk: flutter\n");
  put("lib/main.dart", "");
  put("integration_test/app_test.dart", "");
  answer("analyze", "");
  outcome = verify();
  EXPECT_EQ(timeless(outcome.results[0]).state, State::passed);
  EXPECT_EQ(outcome.results[3], verdict(TeamCheck::integration, State::noTarget, Reason::noDesktopTarget));
  EXPECT_EQ(readText(base / "flutter.log"), root.string() + "\nanalyze\n--no-pub\n--machine\n\n");
}

TEST_F(TeamVerificationRunnerTest, GoldenTestsRunApartFromUnitTests) {
  put("pubspec.yaml", "name: app\n");
  put("lib/app.dart", "");
  put("test/golden/b_test.dart", "");
  put("test/golden/a_test.dart", "");
  answer("analyze", "");
  answer("test", testDone(1, "success") + doneEvent(true));
  const auto outcome = verify();
  EXPECT_EQ(outcome.results[1], (TeamCheckResult{.check = TeamCheck::unit, .state = State::noTarget,
                                                 .reason = Reason::noTests}));
  EXPECT_EQ(timeless(outcome.results[2]).state, State::passed);
  EXPECT_EQ(readText(base / "dart.log"),
            root.string() + "\nanalyze\n--format\nmachine\n\n" + root.string() +
                "\ntest\n--reporter\njson\ntest/golden/a_test.dart\ntest/golden/b_test.dart\n\n");
}

TEST_F(TeamVerificationRunnerTest, APinnedSdkFoundOnlyInTheMainCheckoutRunsInTheWorktree) {
  put("pubspec.yaml", "name: app\ndependencies:\n  flutter:\n    sdk: flutter\n");
  put("lib/main.dart", "");
  put(".fvmrc", R"({"flutter":"3.22.1"})");
  const auto sdk = mainCheckout() / ".fvm" / "flutter_sdk";
  write(sdk / "bin" / "cache" / "flutter.version.json", R"({"frameworkVersion":"3.22.1","channel":"stable"})");
  fake(sdk / "bin" / "flutter", "pinned");
  answer("analyze", "");
  auto outcome = verify();
  EXPECT_EQ(timeless(outcome.results[0]).state, State::passed);
  EXPECT_EQ(readText(base / "pinned.log"), root.string() + "\nanalyze\n--no-pub\n--machine\n\n");
  EXPECT_FALSE(fs::exists(base / "flutter.log"));

  // The same files in their Windows form name the SDK's batch file.
  fake(sdk / "bin" / "flutter.bat", "pinned");
  EXPECT_EQ(TeamVerificationProject::read(root, mainCheckout(), DesktopPlatform::windows).executable,
            (sdk / "bin" / "flutter.bat").string());

  // Another version is not there.
  put(".fvmrc", R"({"flutter":"3.24.0"})");
  outcome = verify();
  EXPECT_EQ(outcome.results[0], (TeamCheckResult{.check = TeamCheck::analyze, .state = State::unavailable,
                                                 .reason = Reason::pinnedSdkUnavailable}));
  EXPECT_EQ(outcome.results[1].state, State::notRun);

  // A pin without a version is no pin of an SDK whose version file names none.
  put(".fvmrc", "{}");
  write(sdk / "bin" / "cache" / "flutter.version.json", "{}");
  EXPECT_EQ(TeamVerificationProject::read(root, mainCheckout()).reason, Reason::invalidProject);
}

TEST_F(TeamVerificationRunnerTest, CancelDuringTheUnitCheckStopsTheChain) {
  dartProject();
  answer("analyze", "");
  struct Row {
    const char* name;
    bool beforeStart;
    /// The command has exited and left a child that holds its output open.
    bool leaderExited;
  };
  for (const auto& row : {Row{"cancelled as the command starts", true, false},
                          Row{"cancelled while it runs", false, false},
                          Row{"cancelled while its child runs", false, true}}) {
    SCOPED_TRACE(row.name);
    write(base / "test.sh", std::string("echo $$ > \"$dir/unit.pid\"; sleep 300 & echo $! > \"$dir/unit.child\"; ") +
                                (row.leaderExited ? "exit 0" : "wait"));
    fs::remove(base / "unit.child");
    TeamVerificationRunner runner(launcher(), *clock);
    std::vector<TeamCheckResult> results;
    run([&]() -> awaitable<void> {
      auto executor = co_await boost::asio::this_coro::executor;
      auto onUpdate = [&](std::vector<TeamCheckResult> r) {
        if (row.beforeStart && r[1].state == State::running) runner.cancel();
      };
      auto attempt = runner.run(onUpdate, mainCheckout().string(), root.string());
      auto started = platform::SharedResult<std::vector<TeamCheckResult>>::start(executor, std::move(attempt));
      if (!row.beforeStart) {
        // The shell makes the file before it writes the number: wait for the whole line.
        while (!readText(base / "unit.child").ends_with('\n')) co_await clock->sleepFor(std::chrono::milliseconds(10));
        if (!row.leaderExited) {
          EXPECT_TRUE(runner.hasLiveProcess());
        }
        // A second run while one is under way is refused.
        bool busy = false;
        try {
          co_await runner.run(nullptr, mainCheckout().string(), root.string());
        } catch (const platform::StateError& error) {
          busy = error.message() == "Verifier busy";
        }
        EXPECT_TRUE(busy);
        runner.cancel();
      }
      results = co_await started.get();
      co_await runner.waitForExit();
    }());
    EXPECT_FALSE(runner.hasLiveProcess());
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].state, State::passed);
    EXPECT_EQ(results[1].state, State::cancelled);
    EXPECT_EQ(results[1].reason, std::nullopt);
    EXPECT_EQ(results[2], (TeamCheckResult{.check = TeamCheck::golden}));
    EXPECT_EQ(results[3], (TeamCheckResult{.check = TeamCheck::integration}));
    if (!row.beforeStart) {
      EXPECT_TRUE(verificationProcessGone(std::stoi(readText(base / "unit.pid"))));
      EXPECT_TRUE(verificationProcessGone(std::stoi(readText(base / "unit.child"))));
    }
  }
}

TEST_F(TeamVerificationRunnerTest, AShortLimitKillsAHungCommandAndItsChildren) {
  dartProject();
  answer("analyze", "");
  // A command that hangs, and one that exits at once while its child keeps its output open.
  for (const auto* body : {"echo $$ > \"$dir/unit.pid\"; sleep 300 & echo $! > \"$dir/unit.child\"; wait",
                           "echo $$ > \"$dir/unit.pid\"; sleep 300 & echo $! > \"$dir/unit.child\"; exit 0"}) {
    SCOPED_TRACE(body);
    write(base / "test.sh", body);
    // Long enough for the analysis to pass on a loaded machine.
    const auto outcome = verify(std::chrono::milliseconds(1500));
    EXPECT_EQ(timeless(outcome.results[1]), (TeamCheckResult{.check = TeamCheck::unit, .state = State::timedOut}));
    EXPECT_GE(*outcome.results[1].durationMs, 1500);
    EXPECT_EQ(outcome.results[2].state, State::notRun);
    EXPECT_TRUE(verificationProcessGone(std::stoi(readText(base / "unit.pid"))));
    EXPECT_TRUE(verificationProcessGone(std::stoi(readText(base / "unit.child"))));
  }
}

TEST_F(TeamVerificationRunnerTest, ACommandThatCannotStartOrABadEventIsUnavailable) {
  dartProject();
  fs::remove(bin() / "dart");
  auto outcome = verify();
  EXPECT_EQ(timeless(outcome.results[0]), (TeamCheckResult{.check = TeamCheck::analyze, .state = State::unavailable,
                                                           .reason = Reason::processUnavailable}));
  fake(bin() / "dart", "dart");
  answer("analyze", "");
  answer("test", R"({"type":"testDone","testID":1,"result":5})" "\n" + doneEvent(true));
  outcome = verify();
  EXPECT_EQ(timeless(outcome.results[1]), (TeamCheckResult{.check = TeamCheck::unit, .state = State::unavailable,
                                                           .reason = Reason::processUnavailable}));
}

TEST(TeamVerificationProject, SortsTestFilesIntoUnitAndGoldenChecks) {
  const auto base = fs::temp_directory_path() / ("tarvik-verification-project-" + std::to_string(::getpid()));
  fs::remove_all(base);
  const auto worktree = base / "wt";
  for (const auto* file : {"test/a_test.dart", "test/Figma/screen_test.dart", "test/figmas/screen_test.dart",
                           "test/widgets/MyGoldenCard_test.dart", "test/goldens/x/deep_test.dart",
                           "test/helper.dart", "test/b_test.dart", "integration_test/flow/app_test.dart",
                           "integration_test/app_test.dart", "linux/CMakeLists.txt", "windows/runner.cpp",
                           "elsewhere/outside_test.dart"}) {
    fs::create_directories((worktree / file).parent_path());
    std::ofstream(worktree / file) << "";
  }
  std::ofstream(worktree / "pubspec.yaml") << "name: app\ndev_dependencies:\n  flutter_test:\n    sdk: flutter\n";
  // A link inside the test folder is not followed.
  fs::create_directory_symlink(worktree / "elsewhere", worktree / "test" / "linked");

  const auto linux = TeamVerificationProject::read(worktree, base);
  EXPECT_TRUE(linux.flutterProject);
  EXPECT_TRUE(linux.hasSources);
  EXPECT_EQ(linux.executable, "flutter");
  EXPECT_EQ(linux.device, "linux");
  EXPECT_EQ(linux.reason, std::nullopt);
  EXPECT_EQ(linux.unitTargets, (std::vector<std::string>{"test/a_test.dart", "test/b_test.dart",
                                                         "test/figmas/screen_test.dart"}));
  EXPECT_EQ(linux.goldenTargets,
            (std::vector<std::string>{"test/Figma/screen_test.dart", "test/goldens/x/deep_test.dart",
                                      "test/widgets/MyGoldenCard_test.dart"}));
  EXPECT_EQ(linux.integrationTargets,
            (std::vector<std::string>{"integration_test/app_test.dart", "integration_test/flow/app_test.dart"}));
  EXPECT_EQ(linux.argumentsFor(TeamCheck::integration),
            (std::vector<std::string>{"test", "--no-pub", "--machine", "-d", "linux", "integration_test/app_test.dart",
                                      "integration_test/flow/app_test.dart"}));

  const auto windows = TeamVerificationProject::read(worktree, base, DesktopPlatform::windows);
  EXPECT_EQ(windows.device, "windows");
  EXPECT_EQ(windows.integrationTargets,
            (std::vector<std::string>{"integration_test\\app_test.dart", "integration_test\\flow\\app_test.dart"}));

  // A test folder that is itself a link does not count.
  fs::rename(worktree / "test", base / "real-test");
  fs::create_directory_symlink(base / "real-test", worktree / "test");
  const auto linked = TeamVerificationProject::read(worktree, base);
  EXPECT_TRUE(linked.unitTargets.empty());
  EXPECT_TRUE(linked.goldenTargets.empty());
  fs::remove_all(base);
}

TEST(TeamVerificationProject, TargetPathsAreLimitedInUtf16Units) {
  const auto resultFor = [](std::vector<std::string> targets) {
    TeamVerificationProject project{.hasPubspec = true, .hasSources = true};
    project.unitTargets = std::move(targets);
    return project.resultWithoutCommand(TeamCheck::unit);
  };
  std::string hangul;
  for (int i = 0; i < 10000; ++i) hangul += "가";  // 30,000 bytes, 10,000 units
  const std::string pair = "\xF0\x9F\x98\x80";     // one character, two units
  std::string pairs;
  for (int i = 0; i < 5001; ++i) pairs += pair;  // 10,002 units
  EXPECT_EQ(resultFor({std::string(20000, 'a')}), std::nullopt);
  EXPECT_EQ(resultFor({std::string(10000, 'a'), hangul}), std::nullopt);
  EXPECT_EQ(resultFor({std::string(9998, 'a'), pairs}), std::nullopt);
  const TeamCheckResult tooMany{.check = TeamCheck::unit, .state = State::unavailable, .reason = Reason::tooManyTargets};
  EXPECT_EQ(resultFor({std::string(10000, 'a'), std::string(10001, 'b')}), tooMany);
  EXPECT_EQ(resultFor({std::string(9999, 'a'), pairs}), tooMany);
}

TEST(TeamVerificationLineReader, SplitsLinesAcrossChunksAndCharacters) {
  TeamVerificationLineReader reader;
  std::vector<std::string> lines;
  for (const std::string chunk : {"a\xEA", "\xB0\x80", "\r\n\nb", "\xFF\n", "tail"}) {
    for (auto& line : reader.feed(chunk)) lines.push_back(line);
  }
  EXPECT_EQ(reader.finish(), "tail");
  EXPECT_EQ(lines, (std::vector<std::string>{"a가\r", "", "b\xEF\xBF\xBD"}));
  EXPECT_FALSE(reader.overLimit());

  // A line of 1,048,576 units passes, counted in UTF-16 units.
  TeamVerificationLineReader atLimit;
  std::string half;
  for (int i = 0; i < 524288; ++i) half += "\xF0\x9F\x98\x80";
  EXPECT_TRUE(atLimit.feed(half + "\n").size() == 1);
  EXPECT_FALSE(atLimit.overLimit());
  // One more unit drops the line and everything after it.
  TeamVerificationLineReader over;
  EXPECT_TRUE(over.feed(half).empty());
  EXPECT_TRUE(over.feed("x\nnext\n").empty());
  EXPECT_TRUE(over.overLimit());
  EXPECT_EQ(over.finish(), std::nullopt);
}

TEST(TeamTestReport, StopsLookingAfterTooManyEntries) {
  TeamTestReport report;
  // A hidden, skipped test takes three entries: 199,998 of them, then two plain ones.
  int id = 0;
  for (; id < 66666; ++id) report.line(testDone(id, "success", true, true));
  report.line(testDone(id++, "success"));
  report.line(testDone(id++, "success"));
  // At 200,000 entries the next line is still read.
  report.line(testDone(id++, "success"));
  EXPECT_FALSE(report.overflow());
  EXPECT_EQ(report.passed(), 3);
  report.line(doneEvent(true));
  EXPECT_TRUE(report.overflow());
  EXPECT_FALSE(report.done());
}

}  // namespace team_verification_runner_test
}  // namespace tarvik
