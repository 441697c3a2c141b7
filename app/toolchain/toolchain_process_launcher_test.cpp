#include "app/toolchain/toolchain_process_launcher.hpp"

#include "app/toolchain/environment_whitelist.hpp"
#include "app/toolchain/policy_proxy_server.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using platform::ArgumentError;
using platform::StateError;

class RecordingSpawner final : public PtySpawner {
 public:
  std::unique_ptr<PtyHandle> spawnPty(const ResolvedPtyLaunch& launch) override {
    launches.push_back(launch);
    return nullptr;
  }
  std::vector<ResolvedPtyLaunch> launches;
};

class FixedProfileSource final : public SeatbeltProfileSource {
 public:
  explicit FixedProfileSource(std::optional<ContainedLaunch> profile, bool fail = false)
      : profile_(std::move(profile)), fail_(fail) {}
  bool requiresContainment() const override { return true; }
  std::optional<ContainedLaunch> profileFor(const ProcessLaunchRequest&, const EnvironmentMap&, const std::string& dir,
                                            std::optional<int> port) override {
    directory = dir;
    proxyPort = port;
    if (fail_) throw std::runtime_error("boom");
    return profile_;
  }
  std::string directory;
  std::optional<int> proxyPort;

 private:
  std::optional<ContainedLaunch> profile_;
  bool fail_;
};

const EnvironmentMap kParent{{"PATH", "/usr/bin:/bin"},
                             {"HOME", "/home/u"},
                             {"USER", "u"},
                             {"SSH_AUTH_SOCK", "/run/ssh"},
                             {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/bus"},
                             {"GNOME_KEYRING_CONTROL", "/run/keyring"},
                             {"AWS_SECRET_ACCESS_KEY", "s3cr3t"},
                             {"HTTPS_PROXY", "http://corp:3128"},
                             {"TERM", "xterm"},
                             {"LC_ALL", "C.UTF-8"}};

class LauncherTest : public ::testing::Test {
 protected:
  std::unique_ptr<ToolchainProcessLauncher> launcher(ToolchainProcessLauncher::Options options = {}) {
    if (!options.parentEnvironment) options.parentEnvironment = kParent;
    return std::make_unique<ToolchainProcessLauncher>(loop.executor(), std::move(options));
  }
  std::shared_ptr<PolicyProxyServer> proxy() {
    return loop.runUntilComplete(PolicyProxyServer::start(HostAllowList(), "blocked"));
  }
  static std::string envText(const EnvironmentMap& env) {
    std::string out;
    for (const auto& [n, v] : env) out += n + "=" + v + "\n";
    return out;
  }
  template <class T>
  std::string failureOf(awaitable<T> task) {
    try {
      loop.runUntilComplete(std::move(task));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(no failure)";
  }

  platform::EventLoop loop;
};

TEST_F(LauncherTest, WindowsAllowListAsWritten) {
  const auto plain = EnvironmentWhitelist::forPlatform(DesktopPlatform::windows);
  const auto terminal = EnvironmentWhitelist::forPlatform(DesktopPlatform::windows, true);
  EXPECT_FALSE(plain.allows("TERM"));
  EXPECT_TRUE(terminal.allows("TERM"));
  EXPECT_TRUE(plain.allows("lc_ctype"));
  EXPECT_FALSE(plain.allows("LCX"));
  EXPECT_TRUE(plain.allows("SYSTEMROOT"));
  EXPECT_EQ(plain.filter({{"windir", "C:\\Windows"}, {"SystemRoot", "C:\\Windows"}, {"Path", "C:\\bin"}}),
            (EnvironmentMap{{"SystemRoot", "C:\\Windows"}, {"Path", "C:\\bin"}}));

  ToolchainProcessLauncher windows(loop.executor(), {.parentEnvironment = kParent, .platform = DesktopPlatform::windows});
  ProcessLaunchRequest request{.executable = "git", .environment = {{"TERM", "dumb"}}};
  try {
    windows.resolveEnvironment(request);
    FAIL() << "TERM passed without the terminal flag";
  } catch (const EnvironmentNotAllowed& e) {
    EXPECT_EQ(e.name(), "TERM");
    EXPECT_EQ(std::string(e.what()),
              "EnvironmentNotAllowed: 환경변수 `TERM` 은 화이트리스트에 없어 자식 프로세스로 전달되지 않는다. "
              "통과가 필요하면 화이트리스트에 근거와 함께 추가하라 — 호출부에서 우회하지 않는다.");
  }
  request.terminal = true;
  EXPECT_EQ(findVariable(windows.resolveEnvironment(request), "TERM") != nullptr, true);
}

TEST_F(LauncherTest, LinuxAllowListKeepsTheSessionBusAndKeyringOut) {
  auto l = launcher();
  EXPECT_EQ(l->resolveEnvironment({.executable = "git"}),
            (EnvironmentMap{{"PATH", "/usr/bin:/bin"},
                            {"HOME", "/home/u"},
                            {"USER", "u"},
                            {"SSH_AUTH_SOCK", "/run/ssh"},
                            {"HTTPS_PROXY", "http://corp:3128"},
                            {"LC_ALL", "C.UTF-8"}}));
  EXPECT_FALSE(EnvironmentWhitelist::forPlatform(DesktopPlatform::linuxDesktop).allows("path"));
}

TEST_F(LauncherTest, AgentLaunchWithoutProxyFailsBeforeAnythingStarts) {
  auto l = launcher();
  const auto marker = fs::temp_directory_path() / ("tarvik-agent-" + std::to_string(::getpid()));
  ProcessLaunchRequest request{.executable = "/usr/bin/touch", .profile = SandboxProfile::agent,
                               .arguments = {marker.string()}};
  const std::string expected =
      "Bad state: 집행 프로파일(agent)의 기동에 정책 프록시가 없다 — 에이전트의 네트워크 접근을 허용 호스트로 제한할 수 없다. "
      "PolicyProxyServer 를 넘기거나, 호스트 집행이 없음을 알고 있다면 allowUnenforcedAgentLaunch: true 로 명시하라. "
      "조용히 열리는 경로는 두지 않는다.";
  EXPECT_EQ(failureOf(l->start(request)), expected);
  EXPECT_EQ(failureOf(l->run(request)), expected);
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(LauncherTest, AgentChildSeesOnlyAllowedVariablesAndTheProxy) {
  auto p = proxy();
  auto l = launcher({.policyProxy = p});
  const auto url = p->proxyUrl();
  auto result = loop.runUntilComplete(l->run({.executable = "env", .profile = SandboxProfile::agent}));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdout, envText({{"PATH", "/usr/bin:/bin"},
                                    {"HOME", "/home/u"},
                                    {"USER", "u"},
                                    {"SSH_AUTH_SOCK", "/run/ssh"},
                                    {"HTTPS_PROXY", url},
                                    {"LC_ALL", "C.UTF-8"},
                                    {"HTTP_PROXY", url},
                                    {"NO_PROXY", "localhost,127.0.0.1,::1"},
                                    {"http_proxy", url},
                                    {"https_proxy", url},
                                    {"no_proxy", "localhost,127.0.0.1,::1"}}));

  // The request's own variables win over the proxy's; unknown names fail the launch.
  auto own = l->resolveEnvironment(
      {.executable = "env", .profile = SandboxProfile::agent, .environment = {{"HTTPS_PROXY", "http://127.0.0.1:9"}}});
  EXPECT_EQ(*findVariable(own, "HTTPS_PROXY"), "http://127.0.0.1:9");
  EXPECT_EQ(*findVariable(own, "HTTP_PROXY"), url);
  EXPECT_THROW(l->resolveEnvironment({.executable = "env", .environment = {{"AWS_SECRET_ACCESS_KEY", "x"}}}),
               EnvironmentNotAllowed);
}

TEST_F(LauncherTest, RunDecodesStrictlyAndStartGivesStreams) {
  auto l = launcher();
  EXPECT_EQ(loop.runUntilComplete(l->run({.executable = "sh", .arguments = {"-c", "printf '한글'; exit 4"}})),
            (ProcessRunResult{4, "한글", ""}));
  EXPECT_THROW(loop.runUntilComplete(l->run({.executable = "printf", .arguments = {"\\377"}})), platform::FormatError);
  EXPECT_THROW(loop.runUntilComplete(l->run({.executable = "no-such-tool-tarvik"})), std::system_error);

  auto child = loop.runUntilComplete(l->start({.executable = "cat"}));
  loop.runUntilComplete(child->writeStdin("ping"));
  child->closeStdin();
  EXPECT_EQ(loop.runUntilComplete(child->readStdout()), "ping");
  EXPECT_EQ(loop.runUntilComplete(child->readStdout()), std::nullopt);
  EXPECT_EQ(loop.runUntilComplete(child->exitCode()), 0);
  EXPECT_FALSE(child->kill());
}

TEST_F(LauncherTest, NewSessionLeavesTheControllingTerminalBehind) {
  auto l = launcher();
  // Field 6 of /proc/self/stat is the session id: the child's own pid in a new session.
  const std::string script = "read -r line < /proc/self/stat; set -- $line; echo \"$1 $6\"";
  for (const bool newSession : {false, true}) {
    for (const bool started : {false, true}) {
      ProcessLaunchRequest request{.executable = "sh", .arguments = {"-c", script}};
      request.newSession = newSession;
      std::string out;
      if (started) {
        auto child = loop.runUntilComplete(l->start(request));
        child->closeStdin();
        while (auto chunk = loop.runUntilComplete(child->readStdout())) out += *chunk;
        EXPECT_EQ(loop.runUntilComplete(child->exitCode()), 0);
      } else {
        out = loop.runUntilComplete(l->run(request)).stdout;
      }
      std::istringstream fields(out);
      long pid = 0;
      long session = 0;
      ASSERT_TRUE(fields >> pid >> session) << out;
      EXPECT_EQ(session == pid, newSession) << out;
      if (!newSession) {
        EXPECT_EQ(session, static_cast<long>(::getsid(0))) << out;
      }
    }
  }
}

TEST_F(LauncherTest, CancelledRunKillsTheChild) {
  using namespace boost::asio::experimental::awaitable_operators;
  auto l = launcher();
  const auto pidFile = fs::temp_directory_path() / ("tarvik-cancel-" + std::to_string(::getpid()));
  fs::remove(pidFile);
  platform::SystemClock clock(loop.context());
  // The run is cancelled once the child has written its pid (a fixed delay could end it
  // before the shell got that far on a busy machine).
  auto pidWritten = [](platform::Clock& clock, std::string pidFile) -> awaitable<void> {
    for (int i = 0; i < 1000; ++i) {
      pid_t written = 0;
      std::ifstream(pidFile) >> written;
      if (written > 0) co_return;
      co_await clock.sleepFor(std::chrono::milliseconds(10));
    }
  };
  auto raced = [&pidWritten](ToolchainProcessLauncher& l, platform::Clock& clock, std::string pidFile) -> awaitable<bool> {
    auto run = l.run({.executable = "sh", .arguments = {"-c", "echo $$ > " + pidFile + "; exec sleep 30"}});
    auto outcome = co_await (std::move(run) || pidWritten(clock, pidFile));
    co_return outcome.index() == 1;
  };
  EXPECT_TRUE(loop.runUntilComplete(raced(*l, clock, pidFile.string())));
  pid_t child = 0;
  std::ifstream(pidFile) >> child;
  ASSERT_GT(child, 0);
  // Killed and reaped by the launcher: the pid is gone.
  for (int i = 0; i < 200 && ::kill(child, 0) == 0; ++i) loop.runUntilComplete(clock.sleepFor(std::chrono::milliseconds(10)));
  EXPECT_NE(::kill(child, 0), 0);
  fs::remove(pidFile);
}

TEST_F(LauncherTest, LoginShellProbeRunsOnceAndLaunchesWaitForIt) {
  const auto dir = fs::temp_directory_path() / ("tarvik-probe-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto shell = dir / "fake-shell";
  const auto count = dir / "count";
  std::ofstream(shell) << "#!/bin/sh\necho run >> " << count.string()
                       << "\nsleep 0.2\necho 'profile noise'\necho PATH=/learned/bin:/usr/bin:/bin\n";
  fs::permissions(shell, fs::perms::owner_all);
  auto parent = kParent;
  parent.emplace_back("SHELL", shell.string());
  auto l = launcher({.parentEnvironment = parent});

  auto first = l->adoptLoginShellPath();
  auto second = l->adoptLoginShellPath();
  // Issued before the probe finished; it must see the learned PATH.
  auto result = loop.runUntilComplete(l->run({.executable = "/bin/sh", .arguments = {"-c", "echo $PATH"}}));
  EXPECT_EQ(result.stdout, "/learned/bin:/usr/bin:/bin\n");
  loop.runUntilComplete(std::move(first));
  loop.runUntilComplete(std::move(second));
  loop.runUntilComplete(l->adoptLoginShellPath());
  EXPECT_EQ(l->loginShellPath(), "/learned/bin:/usr/bin:/bin");
  std::ifstream in(count);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all, "run\n");
  fs::remove_all(dir);
}

TEST_F(LauncherTest, StartPtyChecksAndResolves) {
  auto none = launcher();
  EXPECT_EQ(failureOf(none->startPty({.process = {.executable = "/bin/sh", .workingDirectory = "/"}})),
            "PtyUnavailable: 이 런처에 PTY spawner 가 주입되지 않았다 — 터미널을 열 수 없다");

  auto spawner = std::make_shared<RecordingSpawner>();
  ToolchainProcessLauncher windows(loop.executor(), {.ptySpawner = spawner,
                                                     .parentEnvironment = kParent,
                                                     .platform = DesktopPlatform::windows});
  loop.runUntilComplete(windows.startPty({.process = {.executable = "pwsh.exe", .arguments = {"-NoLogo"}},
                                          .rows = 40, .columns = 120, .login = true}));
  ASSERT_EQ(spawner->launches.size(), 1u);
  EXPECT_EQ(spawner->launches[0].arguments, (std::vector<std::string>{"-NoLogo"}));
  EXPECT_EQ(spawner->launches[0].rows, 40);
  try {
    loop.runUntilComplete(windows.startPty({.process = {.executable = "C:\\nope\\pwsh.exe"}}));
    FAIL() << "missing executable accepted";
  } catch (const ArgumentError& e) {
    EXPECT_EQ(e.name(), "executable");
    EXPECT_EQ(e.message(), "실행 파일이 없다");
    EXPECT_EQ(e.value(), "C:\\nope\\pwsh.exe");
  }

  auto linux = launcher({.ptySpawner = spawner});
  loop.runUntilComplete(linux->startPty(
      {.process = {.executable = "/bin/bash", .arguments = {"-c", "x"}, .workingDirectory = "/", .terminal = true,
                   .environment = {{"TERM", "xterm-256color"}}},
       .login = true}));
  const auto& launch = spawner->launches.back();
  EXPECT_EQ(launch.arguments, (std::vector<std::string>{"-l", "-c", "x"}));
  EXPECT_EQ(launch.workingDirectory, "/");
  EXPECT_EQ(*findVariable(launch.environment, "TERM"), "xterm-256color");
  EXPECT_EQ(failureOf(linux->startPty({.process = {.executable = "/bin/sh", .workingDirectory = "/no/such/dir"}})),
            "Invalid argument(s) (workingDirectory): 존재하지 않는 디렉터리에서 터미널을 열 수 없다");
}

TEST_F(LauncherTest, ContainmentRewritesAgentLaunches) {
  auto p = proxy();
  auto source = std::make_shared<FixedProfileSource>(ContainedLaunch{"/bin/sh", {"-c", "exit 7"}});
  auto l = launcher({.policyProxy = p, .seatbeltProfiles = source});
  EXPECT_EQ(loop.runUntilComplete(l->run({.executable = "true", .profile = SandboxProfile::agent})).exitCode, 7);
  EXPECT_EQ(source->proxyPort, p->port());
  // The private folder is only ours and the proxy listens in it.
  EXPECT_EQ(fs::status(source->directory).permissions() & fs::perms::all, fs::perms::owner_all);
  const auto socket = (fs::path(source->directory) / "egress-proxy.sock").string();
  EXPECT_EQ(p->unixSocketPaths(), std::vector<std::string>{socket});
  EXPECT_TRUE(fs::is_socket(socket));

  auto failing = launcher({.policyProxy = p, .seatbeltProfiles = std::make_shared<FixedProfileSource>(std::nullopt, true)});
  EXPECT_EQ(failureOf(failing->run({.executable = "true", .profile = SandboxProfile::agent})),
            "ContainmentUnavailable: 격리 프로파일 공급자가 실패했다: boom");

  auto absent = launcher({.policyProxy = p, .seatbeltProfiles = std::make_shared<FixedProfileSource>(std::nullopt)});
  EXPECT_EQ(loop.runUntilComplete(absent->run({.executable = "true", .profile = SandboxProfile::agent})).exitCode, 0);
  // Containment only concerns agent launches.
  EXPECT_EQ(loop.runUntilComplete(l->run({.executable = "true"})).exitCode, 0);
}

}  // namespace
}  // namespace tarvik
