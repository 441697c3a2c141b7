#include "app/terminal/pty_terminal_backend.hpp"

#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/terminal/managed_pty_handle.hpp"
#include "app/terminal/pty_graceful_termination.hpp"
#include "app/terminal/terminal_echo_priority.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace tarvik {
namespace {

using namespace std::chrono_literals;

/// A child that answers signals as told: it exits on hang-up unless `ignoresHangUp`.
class FakeChild final : public PtyHandle {
 public:
  explicit FakeChild(platform::Clock& clock) : clock_(clock) {}
  platform::Stream<std::string> output() override { return out; }
  void write(std::string bytes) override { written.push_back(std::move(bytes)); }
  void resize(int rows, int columns) override { resizes.emplace_back(rows, columns); }
  int pid() const override { return 42; }
  awaitable<int> exitCode() override { return waitFor(exit); }
  awaitable<void> terminate(platform::Duration grace) override {
    ++terminations;
    auto kill = [this](int signal) {
      signals.push_back(signal);
      if ((signal == SIGHUP && !ignoresHangUp) || (signal == SIGKILL && exitsOnKill)) exitWith(-signal);
    };
    return terminatePtyGracefully(exit, grace, std::move(kill), clock_);
  }
  using PtyHandle::terminate;
  void exitWith(int code) {
    if (!exit.isReady()) exit.set(code);
  }

  static awaitable<int> waitFor(platform::SharedResult<int> r) { co_return co_await r.get(); }

  platform::Stream<std::string> out;
  std::vector<std::string> written;
  std::vector<std::pair<int, int>> resizes;
  std::vector<int> signals;
  platform::SharedResult<int> exit;
  int terminations = 0;
  bool ignoresHangUp = false;
  bool exitsOnKill = true;

 private:
  platform::Clock& clock_;
};

class BackendTest : public ::testing::Test {
 protected:
  /// A backend over a managed handle over a fake child; `child` stays readable.
  std::unique_ptr<PtyTerminalBackend> backend() {
    auto fake = std::make_unique<FakeChild>(clock);
    child = fake.get();
    auto managed = std::make_unique<ManagedPtyHandle>(std::move(fake), loop.executor());
    return std::make_unique<PtyTerminalBackend>(std::move(managed), loop.executor(), clock);
  }
  /// Starts `task` and lets it run as far as it can without moving time.
  void start(awaitable<void> task) {
    boost::asio::co_spawn(loop.context(), std::move(task), [this](std::exception_ptr e) {
      done = true;
      if (e) std::rethrow_exception(e);
    });
    clock.flush();
  }

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  FakeChild* child = nullptr;
  bool done = false;
};

TEST_F(BackendTest, HangUpThenKillAfterTheGrace) {
  auto b = backend();
  child->ignoresHangUp = true;
  start(b->terminate(5s));
  EXPECT_EQ(child->signals, (std::vector<int>{SIGHUP}));
  clock.advance(4900ms);
  EXPECT_EQ(child->signals, (std::vector<int>{SIGHUP}));
  clock.advance(200ms);
  EXPECT_EQ(child->signals, (std::vector<int>{SIGHUP, SIGKILL}));
  EXPECT_TRUE(done);
}

TEST_F(BackendTest, KilledChildWithoutExitCodeReleasesTheCallerAfterTwoSeconds) {
  auto b = backend();
  child->ignoresHangUp = true;
  child->exitsOnKill = false;
  start(b->terminate(5s));
  clock.advance(5s);
  EXPECT_FALSE(done);
  clock.advance(2s);
  EXPECT_TRUE(done);
  child->exitWith(-SIGKILL);  // let the handle's exit watch finish
  clock.flush();
}

TEST_F(BackendTest, TerminationIsSingleFlightAndSkippedAfterExit) {
  auto b = backend();
  start(b->dispose());
  start(b->dispose());
  start(b->terminate(1s));
  clock.flush();
  EXPECT_EQ(child->terminations, 1);
  EXPECT_EQ(child->signals, (std::vector<int>{SIGHUP}));

  auto exited = backend();
  child->exitWith(0);
  clock.flush();
  start(exited->terminate(1s));
  EXPECT_TRUE(done);
  EXPECT_EQ(child->terminations, 0);
  EXPECT_TRUE(child->signals.empty());
}

TEST_F(BackendTest, ResizeWriteAndDecodedOutput) {
  auto b = backend();
  EXPECT_FALSE(b->resize(0, 30));
  EXPECT_FALSE(b->resize(120, 0));
  EXPECT_TRUE(b->resize(120, 30));
  EXPECT_EQ(child->resizes, (std::vector<std::pair<int, int>>{{30, 120}}));

  auto text = b->output();
  const std::string han = "한";  // three bytes
  child->out.add("ok ");
  child->out.add("a" + han.substr(0, 1));
  child->out.add(han.substr(1) + "\xff");
  // Plain ASCII after a cut sequence still ends that sequence.
  child->out.add(han.substr(0, 1));
  child->out.add("z");
  child->out.close();
  std::string all;
  for (;;) {
    auto chunk = loop.runUntilComplete(text.next());
    if (!chunk) break;
    all += *chunk;
  }
  EXPECT_EQ(all, "ok a한\uFFFD\uFFFDz");

  b->write("ls\n");
  start(b->dispose());
  b->write("rm -rf\n");
  EXPECT_FALSE(b->resize(80, 24));
  EXPECT_EQ(child->written, (std::vector<std::string>{"ls\n"}));
}

/// The real thing: a shell in a pseudo-terminal through the launcher.
class PtyShellTest : public ::testing::Test {
 protected:
  std::unique_ptr<PtyTerminalBackend> startShell(std::string program, std::vector<std::string> arguments) {
    PtyLaunchRequest request{.process = {.executable = std::move(program),
                                         .arguments = std::move(arguments),
                                         .workingDirectory = "/",
                                         .terminal = true,
                                         .environment = {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}},
                             .rows = 24,
                             .columns = 80};
    return loop.runUntilComplete(PtyTerminalBackend::start(launcher, std::move(request), clock));
  }

  /// Reads output until it holds `wanted` (or the terminal closes).
  std::string readUntil(platform::Stream<std::string>& output, const std::string& wanted) {
    while (seen.find(wanted) == std::string::npos) {
      auto chunk = loop.runUntilComplete(output.next());
      if (!chunk) break;
      seen += *chunk;
    }
    return seen;
  }

  // The decoder waits on the pty until it closes; read to the end so it finishes before the loop goes away.
  void readToEnd(platform::Stream<std::string>& output) {
    while (loop.runUntilComplete(output.next())) {
    }
  }

  platform::EventLoop loop;
  platform::SystemClock clock{loop.context()};
  ToolchainProcessLauncher launcher{
      loop.executor(), {.ptySpawner = std::make_shared<DesktopPtySpawner>(loop.executor(), clock)}};
  std::string seen;
};

TEST_F(PtyShellTest, EchoesInputAndResizes) {
  auto shell = startShell("sh", {});
  auto output = shell->output();
  shell->write("echo ready$((40+2))\n");
  readUntil(output, "ready42");
  EXPECT_NE(seen.find("echo ready$((40+2))"), std::string::npos) << seen;  // the terminal echoed the typing
  EXPECT_NE(seen.find("ready42"), std::string::npos) << seen;

  EXPECT_TRUE(shell->resize(120, 30));
  shell->write("stty size\n");
  readUntil(output, "30 120");
  EXPECT_NE(seen.find("30 120"), std::string::npos) << seen;

  shell->write("exit 7\n");
  EXPECT_EQ(loop.runUntilComplete(shell->exitCode()), 7);
  readToEnd(output);
  loop.runUntilComplete(shell->dispose());
}

TEST_F(PtyShellTest, TerminateEndsTheWholeProcessGroup) {
  const auto pidFile = "/tmp/tarvik-pty-group-" + std::to_string(::getpid());
  auto shell = startShell("/bin/sh", {"-c", "trap '' HUP; sleep 60 & echo $! > " + pidFile + "; echo started; wait"});
  auto output = shell->output();
  readUntil(output, "started");
  pid_t sleeper = 0;
  std::ifstream(pidFile) >> sleeper;
  ASSERT_GT(sleeper, 0);
  EXPECT_EQ(::getpgid(sleeper), shell->pid());

  loop.runUntilComplete(shell->terminate(300ms));
  EXPECT_EQ(loop.runUntilComplete(shell->exitCode()), -SIGKILL);
  readToEnd(output);
  // The background child got the same signals; wait until it is gone or a zombie.
  std::string state = "R";
  for (int i = 0; i < 200 && !state.empty() && state != "Z"; ++i) {
    std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
    std::string pid, name;
    state.clear();
    stat >> pid >> name >> state;
    if (!state.empty() && state != "Z") ::usleep(10'000);
  }
  EXPECT_TRUE(state.empty() || state == "Z") << state;
  ::unlink(pidFile.c_str());
}

TEST_F(PtyShellTest, StartFailuresReachTheCaller) {
  EXPECT_THROW(startShell("no-such-shell-tarvik", {}), std::system_error);
}

awaitable<void> collect(platform::Stream<std::string> output, std::string& text, int& chunks, bool& ended) {
  while (auto chunk = co_await output.next()) {
    text += *chunk;
    ++chunks;
  }
  ended = true;
}

// Real children, on a clock that moves only when told: a typed key's window stays open
// until the test closes it, however slow the machine.
TEST(PtyEchoPriority, AKeyStopsTheOtherTerminalsReadsUntilItsEchoAndTheyLoseNothing) {
  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  ToolchainProcessLauncher launcher{loop.executor(),
                                    {.ptySpawner = std::make_shared<DesktopPtySpawner>(loop.executor(), clock)}};
  const auto start = [&](std::string program, std::vector<std::string> arguments) {
    PtyLaunchRequest request{.process = {.executable = std::move(program),
                                         .arguments = std::move(arguments),
                                         .workingDirectory = "/",
                                         .terminal = true,
                                         .environment = {{"TERM", "xterm-256color"}}},
                             .rows = 24,
                             .columns = 80};
    return loop.runUntilComplete(PtyTerminalBackend::start(launcher, std::move(request), clock));
  };
  const auto runUntil = [&](const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (!done() && std::chrono::steady_clock::now() < limit) loop.context().run_one_for(10ms);
  };
  auto flood = start("/usr/bin/seq", {"1", "100000"});
  auto typed = start("/bin/cat", {});
  std::string printed;
  std::string echoed;
  int printedChunks = 0;
  int echoedChunks = 0;
  bool floodEnded = false;
  bool typedEnded = false;
  loop.spawn(collect(flood->output(), printed, printedChunks, floodEnded));
  loop.spawn(collect(typed->output(), echoed, echoedChunks, typedEnded));
  runUntil([&] { return !printed.empty(); });

  TerminalEchoPriority& priority = TerminalEchoPriority::of(loop.executor());
  priority.keySent(typed->pid(), clock);
  typed->write("x");
  const int before = printedChunks;
  runUntil([&] { return echoed.find('x') != std::string::npos; });
  const auto until = std::chrono::steady_clock::now() + 200ms;
  while (std::chrono::steady_clock::now() < until) loop.context().run_one_for(10ms);
  // At most the read that was under way when the key went out.
  EXPECT_LE(printedChunks - before, 2);
  EXPECT_FALSE(floodEnded);

  priority.outputTaken(typed->pid());
  typed->write("\n\x04");
  runUntil([&] { return floodEnded && typedEnded; });
  std::string expected;
  for (int i = 1; i <= 100000; ++i) expected += std::to_string(i) + "\r\n";
  EXPECT_EQ(printed.size(), expected.size());
  EXPECT_TRUE(printed == expected);
  EXPECT_NE(echoed.find("x\r\nx\r\n"), std::string::npos) << echoed;
  EXPECT_EQ(loop.runUntilComplete(flood->exitCode()), 0);
  EXPECT_EQ(loop.runUntilComplete(typed->exitCode()), 0);
  loop.runUntilComplete(flood->dispose());
  loop.runUntilComplete(typed->dispose());
}

}  // namespace
}  // namespace tarvik
