#include "app/terminal/sessions/terminal_sessions.hpp"

#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/terminal/sessions/testing/fake_pty_launcher.hpp"
#include "app/terminal/terminal_emulator.hpp"
#include "app/toolchain/environment_whitelist.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>

namespace tarvik {
namespace {

using namespace std::chrono_literals;

using testing::FakeLauncher;
using testing::FakePty;

class SessionsTest : public ::testing::Test {
 protected:
  std::unique_ptr<TerminalSessionManager> manager(TerminalSessionManager::Options options = {}) {
    if (options.workspaceRoot.empty()) options.workspaceRoot = "/work/app";
    if (executableOf(options.shell).empty()) options.shell = PosixLoginShell{"/bin/bash"};
    return std::make_unique<TerminalSessionManager>(launcher, loop.executor(), clock, std::move(options));
  }
  template <class T>
  T run(awaitable<T> task) {
    std::optional<T> out;
    loop.spawn([](awaitable<T> t, std::optional<T>& o) -> awaitable<void> { o = co_await std::move(t); }(
        std::move(task), out));
    clock.flush();
    EXPECT_TRUE(out.has_value());
    return *out;
  }
  void run(awaitable<void> task) {
    bool done = false;
    loop.spawn([](awaitable<void> t, bool& d) -> awaitable<void> {
      co_await std::move(t);
      d = true;
    }(std::move(task), done));
    clock.flush();
    EXPECT_TRUE(done);
  }
  static std::string failureOf(const TerminalSessionEntry& entry) {
    const auto* failed = std::get_if<TerminalSessionFailed>(&entry.status);
    return failed ? failed->message : "(not failed)";
  }
  ~SessionsTest() override { clock.flush(); }

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  FakeLauncher launcher;
};

TEST_F(SessionsTest, ShellsAreNumberedAndIdsAreNeverReused) {
  auto m = manager({.environment = {{"PATH", "/opt/bin"}, {"TERM", "dumb"}}});
  auto first = run(m->openShell());
  EXPECT_EQ(first->id, "terminal-0");
  EXPECT_EQ(first->title, "셸 1");
  EXPECT_TRUE(std::holds_alternative<TerminalSessionAttached>(first->status));
  EXPECT_EQ(first->pid, 4242);
  run(m->close(first->id));
  auto second = run(m->openShell());
  EXPECT_EQ(second->id, "terminal-1");
  EXPECT_EQ(second->title, "셸 2");

  const PtyLaunchRequest& request = launcher.requests.front();
  EXPECT_EQ(request.process.executable, "/bin/bash");
  EXPECT_TRUE(request.process.arguments.empty());
  EXPECT_EQ(request.process.workingDirectory, "/work/app");
  EXPECT_TRUE(request.process.terminal);
  EXPECT_EQ(request.process.profile, SandboxProfile::humanTerminal);
  EXPECT_EQ(request.process.environment,
            (EnvironmentMap{{"PATH", "/opt/bin"}, {"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}));
  EXPECT_EQ(std::tie(request.rows, request.columns, request.login), std::make_tuple(24, 80, true));
  m->dispose();
}

TEST_F(SessionsTest, CommandsRunThroughTheLoginShellOfEachKind) {
  struct Case {
    LoginShell shell;
    std::vector<std::string> arguments;
  };
  for (const Case& c : std::vector<Case>{
           {PosixLoginShell{"/bin/zsh"}, {"-i", "-c", "dart run"}},
           {CommandPromptShell{"C:\\Windows\\system32\\cmd.exe"}, {"/c", "dart run"}},
           {PowerShellLoginShell{"pwsh.exe"}, {"-NoLogo", "-Command", "dart run"}},
       }) {
    launcher.requests.clear();
    auto m = manager({.shell = c.shell});
    auto entry = run(m->openCommand("dart run", "서버", false, nullptr, "dartApp:.", "/work/app/server"));
    ASSERT_EQ(launcher.requests.size(), 1u);
    EXPECT_EQ(launcher.requests[0].process.executable, executableOf(c.shell));
    EXPECT_EQ(launcher.requests[0].process.arguments, c.arguments);
    EXPECT_EQ(entry->kind, TerminalSessionKind::run);
    EXPECT_EQ(entry->runTargetId, "dartApp:.");
    EXPECT_EQ(entry->launch.notice, "▶ dart run  (/work/app/server)");
    m->dispose();
  }
}

TEST_F(SessionsTest, AShellFailureFailsEverySessionWithoutAProcess) {
  const std::string failure = "선택한 셸의 PATH 를 읽지 못했어요. 터미널 설정에서 다시 고른 뒤 작업 공간을 다시 열어 주세요.";
  auto m = manager({.shellFailure = failure});
  auto shell = run(m->openShell());
  auto command = run(m->openCommand("ls", "목록", false, nullptr, std::nullopt, "/"));
  EXPECT_EQ(failureOf(*shell), failure);
  EXPECT_EQ(failureOf(*command), failure);
  EXPECT_EQ(shell->displayLabel(), "셸 1 (실패)");
  EXPECT_TRUE(launcher.requests.empty());
  EXPECT_TRUE(m->runningNames().empty());
  m->dispose();
}

TEST_F(SessionsTest, APreflightTextFailsTheSessionAndAThrowingOneLetsItStart) {
  auto m = manager();
  auto refused = run(m->openCommand(
      "flutter run", "미리보기", false, []() -> awaitable<std::optional<std::string>> { co_return "flutter 가 없습니다"; },
      std::nullopt, "/"));
  EXPECT_EQ(failureOf(*refused), "flutter 가 없습니다");
  EXPECT_TRUE(launcher.requests.empty());
  auto started = run(m->openCommand(
      "flutter run", "미리보기", false,
      []() -> awaitable<std::optional<std::string>> { throw std::runtime_error("where failed"); }, std::nullopt, "/"));
  EXPECT_TRUE(std::holds_alternative<TerminalSessionAttached>(started->status));
  m->dispose();
}

TEST_F(SessionsTest, StartErrorsBecomeTheirReasonTexts) {
  struct Case {
    std::exception_ptr error;
    std::string reason;
  };
  for (const Case& c : std::vector<Case>{
           {std::make_exception_ptr(PtyUnavailable("no spawner")),
            "이 런처에 PTY spawner 가 주입되지 않았다 — 터미널을 열 수 없다 (ED-06 ②)"},
           {std::make_exception_ptr(EnvironmentNotAllowed("AWS_SECRET_ACCESS_KEY")),
            "환경변수 `AWS_SECRET_ACCESS_KEY` 은 허용 목록에 없어 셸에 넘길 수 없습니다"},
           {std::make_exception_ptr(platform::ArgumentError(
                "workingDirectory", "존재하지 않는 디렉터리에서 터미널을 열 수 없다", "/gone")),
            "존재하지 않는 디렉터리에서 터미널을 열 수 없다: /gone"},
           {std::make_exception_ptr(std::runtime_error("fork failed")), "fork failed"},
       }) {
    launcher.error = c.error;
    auto m = manager();
    auto entry = run(m->openShell());
    EXPECT_EQ(failureOf(*entry), c.reason);
    m->dispose();
  }
}

TEST_F(SessionsTest, ClosingTheActiveTabSelectsTheOneThatTookItsPlace) {
  auto m = manager();
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(run(m->openShell())->id);
  m->activate(ids[1]);
  run(m->close(ids[1]));
  EXPECT_EQ(m->active()->id, ids[2]);
  run(m->close(ids[2]));
  EXPECT_EQ(m->active()->id, ids[0]);
  EXPECT_EQ(launcher.graces[2].front(), 2s);
  run(m->close(ids[0]));
  EXPECT_EQ(m->active(), nullptr);
  EXPECT_TRUE(m->entries().empty());
  m->dispose();
}

TEST_F(SessionsTest, LabelsShowTheProgramTitleShortAndTheExit) {
  auto m = manager();
  auto entry = run(m->openShell());
  auto& session = *std::get<TerminalSessionAttached>(entry->status).session;
  int notified = 0;
  auto listening = m->addListener([&] { ++notified; });
  struct Case {
    std::string title;
    std::string label;
  };
  for (const Case& c : std::vector<Case>{
           {"C:\\Users\\me\\app", "셸 1 · \\Users\\me\\app"},
           {"me@host: ~/src/tarvik/", "셸 1 · tarvik"},
           {"  vim  ", "셸 1 · vim"},
           {"셸 1", "셸 1"},
           {"/a/very-long-directory-name-of-a-project", "셸 1 · very-long-directory-nam…"},
       }) {
    session.terminal().write("\x1b]2;" + c.title + "\x07");
    EXPECT_EQ(entry->displayLabel(), c.label) << c.title;
  }
  EXPECT_GE(notified, 4);
  EXPECT_EQ(m->runningNames(), std::vector<std::string>{"셸 1 · very-long-directory-nam…"});
  launcher.children[0]->exit.set(3);
  clock.flush();
  EXPECT_EQ(entry->displayLabel(), "셸 1 · very-long-directory-nam… (종료 3)");
  EXPECT_TRUE(m->runningNames().empty());
  EXPECT_EQ(m->runningFor("x"), nullptr);
  m->dispose();
}

TEST_F(SessionsTest, RestartStartsTheSameEntryAgainInPlace) {
  auto m = manager();
  auto entry = run(m->openCommand("make", "빌드", false, nullptr, "dartApp:.", "/"));
  EXPECT_EQ(m->runningFor("dartApp:."), entry);
  EXPECT_TRUE(run(m->restart(entry->id)));
  EXPECT_EQ(launcher.requests.size(), 2u);
  EXPECT_EQ(launcher.graces[0].front(), 2s);
  EXPECT_EQ(entry->id, "terminal-0");
  EXPECT_TRUE(std::holds_alternative<TerminalSessionAttached>(entry->status));
  EXPECT_FALSE(run(m->restart("terminal-9")));
  m->dispose();
}

TEST_F(SessionsTest, TerminateAllEndsEverySessionWithTheClosingGrace) {
  auto m = manager();
  auto a = run(m->openShell());
  auto b = run(m->openShell());
  run(m->terminateAll());
  for (const auto& graces : launcher.graces) EXPECT_EQ(graces.front(), 5s);
  EXPECT_EQ(m->entries().size(), 2u);
  EXPECT_FALSE(a->isRunning());
  EXPECT_EQ(a->displayLabel(), "셸 1 (종료 " + std::to_string(-SIGHUP) + ")");
  m->dispose();
  auto late = run(m->openShell());
  EXPECT_EQ(failureOf(*late), "워크스페이스가 닫혔습니다");
}

/// A real bash through the launcher, the spawner and the emulator.
class SessionsShellTest : public ::testing::Test {
 protected:
  SessionsShellTest() {
    char dir[] = "/tmp/tarvik-sessions-XXXXXX";
    root = ::mkdtemp(dir);
    TerminalSessionManager::Options options{.workspaceRoot = root,
                                            .shell = PosixLoginShell{"/bin/bash"}};
    sessions = std::make_unique<TerminalSessionManager>(launcher, loop.executor(), clock, std::move(options));
  }
  ~SessionsShellTest() override {
    sessions.reset();
    loop.runUntilComplete(clock.sleepFor(50ms));
    std::filesystem::remove_all(root);
  }
  /// Runs the loop until `done` holds, at most 20 s.
  bool waitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) loop.runUntilComplete(clock.sleepFor(10ms));
    return done();
  }

  platform::EventLoop loop;
  platform::SystemClock clock{loop.context()};
  ToolchainProcessLauncher launcher{
      loop.executor(),
      {.ptySpawner = std::make_shared<DesktopPtySpawner>(loop.executor(), clock),
       .parentEnvironment = EnvironmentMap{{"PATH", "/usr/bin:/bin"}, {"HOME", "/tmp"}, {"LANG", "C.UTF-8"}}}};
  std::string root;
  std::unique_ptr<TerminalSessionManager> sessions;
};

TEST_F(SessionsShellTest, TypesResizesPagesAndEndsTheProcessGroup) {
  auto entry = loop.runUntilComplete(sessions->openShell());
  ASSERT_TRUE(std::holds_alternative<TerminalSessionAttached>(entry->status)) << entry->displayLabel();
  auto session = std::get<TerminalSessionAttached>(entry->status).session;
  TerminalEmulator& screen = session->terminal();

  screen.sendText("echo hi");
  screen.sendKey(TerminalKey::enter);
  EXPECT_TRUE(waitUntil([&] { return screen.screenText().find("\nhi\n") != std::string::npos; })) << screen.screenText();

  screen.resize(120, 30);
  screen.sendText("tput cols\r");
  EXPECT_TRUE(waitUntil([&] { return screen.screenText().find("\n120\n") != std::string::npos; }))
      << screen.screenText();

  std::ofstream(root + "/pages.txt") << "first page line\nsecond\n";
  screen.sendText("less pages.txt\r");
  EXPECT_TRUE(waitUntil([&] { 
    return screen.altScreen() && screen.screenText().find("first page line") != std::string::npos &&
           screen.screenText().find("(END)") != std::string::npos;
  }))
      << screen.screenText();
  screen.sendText("q");
  EXPECT_TRUE(waitUntil([&] { return !screen.altScreen(); }));
  EXPECT_EQ(screen.screenText().find("first page line"), std::string::npos);

  // The shell and a child in its process group both ignore the hang-up (no job control,
  // so the child stays in the group): only the kill after the grace ends them.
  const std::string pidFile = root + "/sleeper.pid";
  screen.sendText("set +m; trap '' HUP; sleep 60 & echo $! > " + pidFile + "\r");
  pid_t sleeper = 0;
  EXPECT_TRUE(waitUntil([&] {
    std::ifstream(pidFile) >> sleeper;
    return sleeper > 0;
  }));
  const auto started = std::chrono::steady_clock::now();
  loop.runUntilComplete(sessions->terminateAll());
  EXPECT_GE(std::chrono::steady_clock::now() - started, 4s);  // the sleeper held out for the 5 s grace
  EXPECT_FALSE(entry->isRunning());
  EXPECT_TRUE(waitUntil([&] {
    std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
    std::string pid, name, state;
    stat >> pid >> name >> state;
    return state.empty() || state == "Z";
  }));
  EXPECT_NE(entry->displayLabel().find("(종료 "), std::string::npos);
}

}  // namespace
}  // namespace tarvik

namespace tarvik {
namespace {

awaitable<void> sessionsRunAndMark(TerminalSessionManager& manager, RunTarget target, std::vector<RunTarget> all,
                                   bool& done) {
  co_await manager.runTarget(std::move(target), std::move(all));
  done = true;
}

RunTarget sessionsFront() {
  return RunTarget{.name = "shop_flutter", .kind = RunTargetKind::flutterApp, .directory = "/work/shop/shop_flutter"};
}

TEST_F(SessionsTest, AnAddressPrintedAgainKeepsTheReloadAndANewOneStartsOver) {
  auto m = manager();
  const RunTarget front = sessionsFront();
  auto entry = run(m->openPreview(front));
  EXPECT_EQ(launcher.requests.back().process.executable, "flutter");  // the tool itself, no shell
  const auto state = [&] { return std::get<PreviewShowing>(m->previewStateFor(front.previewRunId())); };
  for (const char* line : {"lib/main.dart is being served at http://127.0.0.1:8123\r\n",
                           "Reloaded 1 of 2 libraries in 10ms.\r\n",
                           "lib/main.dart is being served at http://127.0.0.1:8123\r\n"}) {
    launcher.children[0]->out.add(line);
    clock.flush();
  }
  EXPECT_TRUE(state().lastReload.has_value());
  launcher.children[0]->out.add("lib/main.dart is being served at http://127.0.0.1:9000\r\n");
  clock.flush();
  EXPECT_EQ(state(), (PreviewShowing{.url = "http://127.0.0.1:9000"}));
  EXPECT_EQ(m->ownerEntryFor(entry->id), entry);
}

TEST_F(SessionsTest, AStackThatExitsByItselfEndsItsCompanionsOnce) {
  auto m = manager();
  const RunTarget front = sessionsFront();
  const RunTarget stack{.name = "shop",
                        .kind = RunTargetKind::serverpodStack,
                        .directory = "/work/shop/shop_server",
                        .command = "serverpod start",
                        .frontends = {{.path = front.directory, .arguments = {"--dart-define=A=1"}}}};
  bool done = false;
  loop.spawn(sessionsRunAndMark(*m, stack, {stack, front}, done));
  clock.flush();
  ASSERT_EQ(launcher.children.size(), 1u);
  launcher.children[0]->out.add("Server running.\r\n");
  clock.flush();
  ASSERT_TRUE(done);
  ASSERT_EQ(launcher.children.size(), 2u);
  EXPECT_EQ(launcher.requests[1].process.arguments.back(), "--dart-define=A=1");

  launcher.children[0]->exit.set(0);
  clock.flush();
  for (int i = 0; i < 3; ++i) {
    m->activate(m->entries()[std::size_t(i % 2)]->id);
    clock.flush();
  }
  EXPECT_EQ(launcher.graces[1], std::vector<platform::Duration>{2s});
  EXPECT_EQ(m->previewStateFor(front.previewRunId()), PreviewRunState(PreviewEnded{-SIGHUP}));
}

}  // namespace
}  // namespace tarvik
