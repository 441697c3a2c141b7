#include "app/run/run_prerequisite_check.hpp"

#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/fake_clock.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gmock/gmock.h>

#include <sys/stat.h>

namespace tarvik {
namespace {

using namespace std::chrono_literals;

/// Answers `run` with scripted exit codes by executable; a missing one throws, a negative
/// one never answers (until cancelled).
class ScriptedLauncher final : public ProcessLauncher {
 public:
  explicit ScriptedLauncher(platform::Clock& clock) : clock_(clock) {}
  awaitable<ProcessRunResult> run(ProcessLaunchRequest request) override {
    requests.push_back(request);
    const auto code = exitCodes.find(request.executable);
    if (code == exitCodes.end()) throw std::system_error(ENOENT, std::generic_category(), request.executable);
    if (code->second < 0) co_await clock_.sleepFor(24h);
    co_return ProcessRunResult{code->second, "", ""};
  }
  awaitable<std::unique_ptr<LaunchedProcess>> start(ProcessLaunchRequest) override { throw std::logic_error("unused"); }
  awaitable<std::unique_ptr<PtyHandle>> startPty(PtyLaunchRequest) override { throw std::logic_error("unused"); }

  std::map<std::string, int> exitCodes;
  std::vector<ProcessLaunchRequest> requests;

 private:
  platform::Clock& clock_;
};

class PrerequisiteTest : public testing::TempWorkspace {
 protected:
  void tool(const std::string& folder, const std::string& name, mode_t mode = 0755) {
    put(folder + "/" + name, "#!/bin/sh\n");
    ::chmod((root / folder / name).c_str(), mode);
  }
  std::string dir(const std::string& relative) { return (root / relative).string(); }

  /// Runs `task` as far as it goes without moving time.
  template <class T>
  void begin(awaitable<T> task, std::optional<T>& out) {
    boost::asio::co_spawn(loop.context(), std::move(task), [&out](std::exception_ptr e, T value) {
      if (e) std::rethrow_exception(e);
      out = std::move(value);
    });
    clock.flush();
  }

  platform::FakeClock clock{loop.context()};
  ScriptedLauncher launcher{clock};
};

TEST_F(PrerequisiteTest, SearchPathTakesOnlyAbsoluteEntriesAndExecutableFiles) {
  tool("bin", "flutter");
  tool("plain", "flutter", 0644);
  std::filesystem::create_directories(root / "folders" / "flutter");
  tool("relative", "flutter");
  const std::string relativeEntry = std::filesystem::relative(root / "relative").string();
  EXPECT_EQ(findOnSearchPath("flutter", dir("plain") + ":" + dir("folders") + "::" + dir("bin")), true);
  EXPECT_EQ(findOnSearchPath("flutter", dir("plain") + ":" + dir("folders")), false);
  EXPECT_EQ(findOnSearchPath("flutter", relativeEntry), false);
  EXPECT_EQ(findOnSearchPath("flutter", ""), false);
  EXPECT_EQ(findOnSearchPath("../bin/flutter", dir("bin")), std::nullopt);
  EXPECT_EQ(findOnSearchPath("", dir("bin")), std::nullopt);
}

TEST_F(PrerequisiteTest, LinuxLooksOnTheCheckPathThenAsksThePosixLoginShell) {
  tool("bin", "dart");
  const EnvironmentMap environment{{"PATH", dir("bin")}};
  RunPrerequisiteCheck posix(launcher, PosixLoginShell{"/bin/zsh"}, environment, clock);
  EXPECT_EQ(run(posix.isOnPath("dart")), true);
  EXPECT_TRUE(launcher.requests.empty());  // found on PATH: the shell is not asked

  launcher.exitCodes["/bin/zsh"] = 0;  // the login shell's PATH has it
  EXPECT_EQ(run(posix.isOnPath("fvm")), true);
  ASSERT_EQ(launcher.requests.size(), 1u);
  EXPECT_EQ(launcher.requests[0].arguments, (std::vector<std::string>{"-l", "-i", "-c", "command -v 'fvm'"}));
  EXPECT_EQ(launcher.requests[0].environment, environment);
  EXPECT_FALSE(launcher.requests[0].terminal);
  EXPECT_EQ(launcher.requests[0].profile, SandboxProfile::humanTerminal);

  launcher.exitCodes["/bin/zsh"] = 1;
  EXPECT_EQ(run(posix.isOnPath("fvm")), false);
  launcher.exitCodes.erase("/bin/zsh");  // the shell cannot start
  EXPECT_EQ(run(posix.isOnPath("fvm")), std::nullopt);

  // A quote in the name stays inside its shell word.
  launcher.exitCodes["/bin/zsh"] = 1;
  run(posix.isOnPath("it's"));
  EXPECT_EQ(launcher.requests.back().arguments.back(), "command -v 'it'\\''s'");

  // A shell that is not POSIX is not asked; the PATH answer stands.
  RunPrerequisiteCheck prompt(launcher, CommandPromptShell{"cmd.exe"}, environment, clock);
  const auto asked = launcher.requests.size();
  EXPECT_EQ(run(prompt.isOnPath("fvm")), false);
  EXPECT_EQ(launcher.requests.size(), asked);
}

TEST_F(PrerequisiteTest, LoginShellThatHangsGivesUnknownAfterTenSeconds) {
  launcher.exitCodes["/bin/bash"] = -1;
  RunPrerequisiteCheck check(launcher, PosixLoginShell{"/bin/bash"}, {{"PATH", dir("none")}}, clock);
  std::optional<std::optional<bool>> answer;
  begin(check.isOnPath("flutter"), answer);
  while (launcher.requests.empty()) loop.context().run_one();  // the PATH look-up runs off the loop first
  clock.flush();
  clock.advance(9s);
  EXPECT_FALSE(answer.has_value());
  clock.advance(1s);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, std::nullopt);
}

TEST_F(PrerequisiteTest, WindowsUsesTheExitCodeOfWhere) {
  RunPrerequisiteCheck check(launcher, PowerShellLoginShell{"pwsh.exe"}, {{"PUB_CACHE", "C:\\pub"}}, clock,
                             DesktopPlatform::windows);
  for (const auto& [code, want] : std::vector<std::pair<int, std::optional<bool>>>{
           {0, true}, {1, false}, {2, std::nullopt}}) {
    launcher.exitCodes["where"] = code;
    EXPECT_EQ(run(check.isOnPath("flutter")), want) << code;
  }
  EXPECT_EQ(launcher.requests.back().arguments, (std::vector<std::string>{"flutter"}));
  EXPECT_EQ(launcher.requests.back().environment, (EnvironmentMap{{"PUB_CACHE", "C:\\pub"}}));
  launcher.exitCodes.erase("where");
  EXPECT_EQ(run(check.isOnPath("flutter")), std::nullopt);
}

TEST_F(PrerequisiteTest, OnlyADefiniteMissGivesAReasonWithTheToolsHint) {
  RunPrerequisiteCheck check(launcher, CommandPromptShell{"cmd.exe"}, {}, clock, DesktopPlatform::windows);
  RunTarget stack;
  stack.kind = RunTargetKind::serverpodStack;
  stack.command = "serverpod start --no-flutter";
  RunTarget app;
  app.kind = RunTargetKind::flutterApp;
  app.usesFvm = true;

  launcher.exitCodes["where"] = 1;
  EXPECT_EQ(run(check.unmetReason(stack)),
            "`serverpod` 명령을 PATH 에서 찾지 못해 실행하지 않았습니다. `dart pub global activate serverpod_cli` 로 "
            "설치한 뒤 다시 실행하세요.");
  EXPECT_EQ(run(check.unmetReason(app)),
            "`fvm` 명령을 PATH 에서 찾지 못해 실행하지 않았습니다. 설치하거나 로그인 셸의 PATH 에 추가한 뒤 다시 "
            "실행하세요.");
  launcher.exitCodes["where"] = 5;
  EXPECT_EQ(run(check.unmetReason(stack)), std::nullopt);
}

TEST_F(PrerequisiteTest, RealLoginShellFindsWhatItsPathHolds) {
  tool("bin", "serverpod");
  platform::SystemClock realClock{loop.context()};
  ToolchainProcessLauncher real(loop.executor(), {.parentEnvironment = EnvironmentMap{{"PATH", "/usr/bin:/bin"}}});
  RunPrerequisiteCheck check(real, PosixLoginShell{"/bin/sh"}, {{"PATH", "/usr/bin:/bin:" + dir("bin")}}, realClock);
  // Found on the check's own PATH; a tool that is nowhere is denied by the shell itself.
  EXPECT_EQ(run(check.isOnPath("serverpod")), true);
  EXPECT_EQ(run(check.isOnPath("no-such-tool-here")), false);
}

}  // namespace
}  // namespace tarvik
