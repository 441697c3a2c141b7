#include "app/store_screenshots/cli_runner.hpp"

#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/fake_clock.hpp"

#include <boost/asio/io_context.hpp>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace tarvik {
namespace cli_runner_test {

namespace fs = std::filesystem;

/// Fake tools in a folder on the launcher's PATH, a fake clock for the time limits.
class CliRunnerTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    bin = base / "bin";
    fs::create_directories(bin);
    clock = std::make_unique<platform::FakeClock>(loop.context());
    launcher = std::make_unique<ToolchainProcessLauncher>(
        loop.executor(), ToolchainProcessLauncher::Options{
                             .parentEnvironment = EnvironmentMap{{"PATH", bin.string() + ":/usr/bin:/bin"}}});
    runner = std::make_unique<CliRunner>(*launcher, *clock);
  }
  void TearDown() override {
    runner.reset();
    launcher.reset();
    loop.run();
    clock.reset();
    TempWorkspace::TearDown();
  }
  void tool(const std::string& name, const std::string& script) {
    const auto path = bin / name;
    std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  /// Runs `task` while its child runs on real time and its limit on the fake clock: once
  /// the limit's timer is set and the child is `ready`, moves the clock by `advance`.
  template <class T>
  void runPastLimit(awaitable<T> task, platform::Duration advance, std::exception_ptr& error,
                    const std::function<bool()>& ready) {
    bool done = false;
    loop.spawn(
        [](awaitable<T> t, bool& finished, std::exception_ptr& failure) -> awaitable<void> {
          try {
            co_await std::move(t);
          } catch (...) {
            failure = std::current_exception();
          }
          finished = true;
        }(std::move(task), done, error),
        "test");
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((clock->pendingTimers() == 0 || !ready()) && std::chrono::steady_clock::now() < give) {
      loop.context().run_one_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(clock->pendingTimers(), 1u);
    clock->advance(advance);
    while (!done && std::chrono::steady_clock::now() < give) loop.context().run_one_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(done);
  }

  fs::path bin;
  std::unique_ptr<platform::FakeClock> clock;
  std::unique_ptr<ToolchainProcessLauncher> launcher;
  std::unique_ptr<CliRunner> runner;
};

TEST_F(CliRunnerTest, RunReturnsBothTextsAndTheExitCode) {
  tool("failing", R"(echo "out $1"; printf 'bad \377 byte' >&2; exit 3)");
  const auto result = run(runner->run("failing", {"one two"}));
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.stdout, "out one two\n");
  EXPECT_EQ(result.stderr, "bad \xEF\xBF\xBD byte");

  // A character cut between two writes arrives whole.
  tool("split", R"(printf '\352'; sleep 0.2; printf '\260\200!')");
  EXPECT_EQ(run(runner->run("split", {})).stdout, "가!");

  CliRunner::RunOptions inProject{.workingDirectory = root.string()};
  tool("where-am-i", "pwd");
  EXPECT_EQ(run(runner->run("where-am-i", {}, std::move(inProject))).stdout, root.string() + "\n");
}

TEST_F(CliRunnerTest, TextIsCutAtTheCapWhileOnOutputSeesEverything) {
  // 1,048,576 + 1,000 characters, the last line on standard error.
  tool("chatty", "head -c 1049576 /dev/zero | tr '\\0' 'x'; echo tail >&2");
  std::size_t seen = 0;
  CliRunner::RunOptions options{.onOutput = [&](std::string_view chunk) { seen += chunk.size(); }};
  const auto result = run(runner->run("chatty", {}, std::move(options)));
  EXPECT_EQ(result.stdout.size(), CliRunner::kTextLimit);
  EXPECT_EQ(result.stdout.find_first_not_of('x'), std::string::npos);
  EXPECT_EQ(result.stderr, "tail\n");
  EXPECT_EQ(seen, 1049576u + 5u);
}

TEST_F(CliRunnerTest, ChildPastItsLimitIsKilledWithItsGroup) {
  const auto marker = base / "grandchild";
  tool("stuck", "sleep 600 & echo $! > '" + marker.string() + "'; echo started; wait");
  std::exception_ptr error;
  CliRunner::RunOptions options{.timeout = std::chrono::milliseconds(10'500)};
  runPastLimit(runner->run("stuck", {}, std::move(options)), std::chrono::seconds(11), error,
               [&] { return fs::exists(marker) && fs::file_size(marker) > 0; });
  ASSERT_TRUE(error);
  try {
    std::rethrow_exception(error);
  } catch (const CliTimeoutException& timeout) {
    EXPECT_STREQ(timeout.what(), "stuck 이 10초 동안 끝나지 않아 멈췄습니다.");
    EXPECT_EQ(timeout.duration(), std::chrono::milliseconds(10'500));
  }
  int pid = 0;
  std::ifstream(marker) >> pid;
  ASSERT_GT(pid, 0);
  // The grandchild shares the group: it ends (or lingers only as a zombie).
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string ignored, state;
    ended = !(stat >> ignored >> ignored >> state) || state == "Z";
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(ended);
  if (!ended) ::kill(pid, SIGKILL);
}

TEST_F(CliRunnerTest, BytesKeepsUpToTheLimitAndReportsFailures) {
  tool("exact", "head -c 67108864 /dev/zero");
  tool("over", "head -c 67108865 /dev/zero");
  tool("silent-fail", "printf 'half'; exit 1");
  tool("loud-fail", "echo '  no device \n' >&2; exit 2");
  const auto exact = run(runner->bytes("exact", {}));
  EXPECT_EQ(exact.size(), CliRunner::kByteLimit);
  EXPECT_EQ(exact.find_first_not_of('\0'), std::string::npos);

  for (const auto& [name, message] : {std::pair<std::string, std::string>{"over", "출력이 너무 큽니다."},
                                      {"silent-fail", "종료 코드 1"},
                                      {"loud-fail", "no device"}}) {
    try {
      run(runner->bytes(name, {"-p"}));
      ADD_FAILURE() << name << " passed";
    } catch (const CliProcessException& error) {
      EXPECT_EQ(error.what(), message) << name;
      EXPECT_EQ(error.executable(), name);
      EXPECT_EQ(error.arguments(), std::vector<std::string>{"-p"});
    }
  }
  // Bytes come back as they are, not decoded.
  tool("png", R"(printf '\211PNG\r\n\032\n')");
  EXPECT_EQ(run(runner->bytes("png", {})), std::string("\x89PNG\r\n\x1a\n"));
}

TEST_F(CliRunnerTest, WhichOnLinuxSearchesTheChildPath) {
  const auto elsewhere = base / "elsewhere";
  fs::create_directories(elsewhere);
  tool("adb", "exit 0");
  std::ofstream(elsewhere / "adb") << "not executable";
  std::ofstream(root / "claude") << "#!/bin/sh\n";
  fs::permissions(root / "claude", fs::perms::owner_all);
  fs::create_directories(bin / "xcrun");  // a folder of that name is no executable

  // Empty and relative entries are skipped, so nothing in the current folder is found.
  CliRunner searching(*launcher, *clock, DesktopPlatform::linuxDesktop, [&] {
    return "::.:project:" + elsewhere.string() + ":" + root.string() + ":" + bin.string();
  });
  EXPECT_EQ(run(searching.which("adb")), (bin / "adb").string());
  EXPECT_EQ(run(searching.which("claude")), (root / "claude").string());
  EXPECT_EQ(run(searching.which("xcrun")), std::nullopt);
  EXPECT_EQ(run(searching.which("missing")), std::nullopt);
  // The application's launcher gives its children's PATH by default.
  EXPECT_EQ(run(runner->which("adb")), (bin / "adb").string());

  // A name holding "/" is a path, taken only when a file is there.
  EXPECT_EQ(run(runner->which((bin / "adb").string())), (bin / "adb").string());
  EXPECT_EQ(run(runner->which(bin.string())), std::nullopt);
  EXPECT_EQ(run(runner->which((bin / "nothing").string())), std::nullopt);
}

TEST_F(CliRunnerTest, WhichOnWindowsAsksWhere) {
  CliRunner windows(*launcher, *clock, DesktopPlatform::windows);
  tool("where", R"(case "$1" in
    claude) printf '\r\n  C:\\tools\\claude.exe  \r\nC:\\other\\claude.exe\r\n' ;;
    *) echo "INFO: Could not find files" >&2; exit 1 ;;
  esac)");
  EXPECT_EQ(run(windows.which("claude")), "C:\\tools\\claude.exe");
  EXPECT_EQ(run(windows.which("adb")), std::nullopt);
  // A path in either separator is checked, not looked up.
  EXPECT_EQ(run(windows.which("C:\\nowhere\\adb.exe")), std::nullopt);
  fs::remove(bin / "where");
  EXPECT_EQ(run(windows.which("claude")), std::nullopt);

  for (const auto& [output, want] : {std::pair<std::string, std::optional<std::string>>{"a\rb", "a"},
                                     {"\n\n  \r\n", std::nullopt},
                                     {"", std::nullopt},
                                     {" \r  x y \n", "x y"}}) {
    EXPECT_EQ(CliRunner::firstWhereLine(output), want) << output;
  }
}

}  // namespace cli_runner_test
}  // namespace tarvik
