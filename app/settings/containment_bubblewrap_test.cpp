#include "app/settings/containment_bubblewrap.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "app/settings/testing/usable_bubblewrap.hpp"
#include "app/toolchain/policy_proxy_server.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/prefs/preferences_store.hpp"

namespace tarvik {
namespace containment_bubblewrap_test {

namespace fs = std::filesystem;

/// An agent launcher over the real proxy, contained by bubblewrap when it is
/// given.
class ContainmentTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    prefs = run(platform::PreferencesStore::open(base / "config" / "preferences.json"));
    proxy = run(PolicyProxyServer::start(HostAllowList(std::vector<std::string>{"example.com"}), "agents"));
  }
  void TearDown() override {
    launcher.reset();
    if (proxy) run(proxy->close());
    proxy.reset();
    prefs.reset();
    loop.run();
    TempWorkspace::TearDown();
  }
  ToolchainProcessLauncher& contained(std::optional<std::string> bubblewrap) {
    auto source = std::make_shared<BubblewrapContainment>(
        *prefs, BubblewrapContainment::Options{std::move(bubblewrap), TARVIK_AGENT_RELAY});
    launcher = std::make_unique<ToolchainProcessLauncher>(
        loop.executor(), ToolchainProcessLauncher::Options{.policyProxy = proxy, .seatbeltProfiles = source});
    return *launcher;
  }
  ProcessRunResult runAgent(const std::string& script) {
    return run(launcher->run({.executable = "/bin/bash",
                              .profile = SandboxProfile::agent,
                              .arguments = {"-c", script},
                              .workingDirectory = root.string()}));
  }

  std::unique_ptr<platform::PreferencesStore> prefs;
  std::shared_ptr<PolicyProxyServer> proxy;
  std::unique_ptr<ToolchainProcessLauncher> launcher;
};

TEST_F(ContainmentTest, AgentLaunchBecomesABubblewrapCommand) {
  BubblewrapContainment source(*prefs, {"/usr/bin/bwrap", "/opt/tarvik/tarvik_agent_relay"});
  const auto launch = source.profileFor({.executable = "claude",
                                         .profile = SandboxProfile::agent,
                                         .arguments = {"-p", "--model", "x y"},
                                         .workingDirectory = "/w/tree"},
                                        {}, "/run/user/1/tarvik-agent-a", 4321);
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->executable, "/usr/bin/bwrap");
  const auto& arguments = launch->arguments;
  const auto namespaces = BubblewrapContainment::namespaceOptions(false);
  ASSERT_GE(arguments.size(), namespaces.size());
  EXPECT_TRUE(std::equal(namespaces.begin(), namespaces.end(), arguments.begin()));
  for (const char* option : {"--unshare-user", "--unshare-pid", "--new-session", "--die-with-parent"}) {
    EXPECT_NE(std::find(arguments.begin(), arguments.end(), option), arguments.end()) << option;
  }
  // The file view is built from nothing: the host's root is never shown whole.
  for (std::size_t i = 0; i + 2 < arguments.size(); ++i) {
    EXPECT_FALSE(arguments[i].ends_with("bind") && arguments[i + 1] == "/") << i;
  }
  const std::vector<std::string> tail{"--remount-ro", "/",
                                      "--chdir",      "/w/tree",
                                      "--",           "/opt/tarvik/tarvik_agent_relay",
                                      "--port",       "4321",
                                      "--socket",     "/run/user/1/tarvik-agent-a/egress-proxy.sock",
                                      "--processes",  "2048",
                                      "--memory",     std::to_string(AgentLimits{}.memoryBytes),
                                      "--file-size",  std::to_string(AgentLimits{}.fileSizeBytes),
                                      "--",           "claude",
                                      "-p",           "--model",
                                      "x y"};
  ASSERT_GE(arguments.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(arguments.end() - static_cast<long>(tail.size()), arguments.end()), tail);
  // An agent in a terminal of its own keeps it as its controlling terminal.
  const auto inTerminal = source.profileFor(
      {.executable = "claude", .profile = SandboxProfile::agent, .workingDirectory = "/w/tree", .terminal = true}, {},
      "/run/user/1/tarvik-agent-a", 4321);
  ASSERT_TRUE(inTerminal);
  EXPECT_EQ(std::find(inTerminal->arguments.begin(), inTerminal->arguments.end(), "--new-session"),
            inTerminal->arguments.end());
  // Without a working folder there is nothing to make writable.
  EXPECT_THROW(source.profileFor({.executable = "claude", .profile = SandboxProfile::agent}, {}, "/d", 1),
               ContainmentUnavailable);
  EXPECT_EQ(run(createAgentSeatbeltProfiles(*prefs, DesktopPlatform::windows)), nullptr);
  EXPECT_NE(run(createAgentSeatbeltProfiles(*prefs)), nullptr);
}

TEST_F(ContainmentTest, WithoutBubblewrapTheLaunchFailsUnlessUncontainedRunsAreAllowed) {
  contained(std::nullopt);
  try {
    runAgent("exit 0");
    ADD_FAILURE() << "started uncontained";
  } catch (const ContainmentUnavailable& error) {
    EXPECT_NE(error.message().find("격리 없이 실행 허용"), std::string::npos) << error.message();
  }
  run(prefs->setBool(BubblewrapContainment::kAllowUncontainedKey, true));
  EXPECT_EQ(runAgent("echo -n $PWD; exit 4"), (ProcessRunResult{4, root.string(), ""}));
}

using testing::usableBubblewrap;

TEST_F(ContainmentTest, InsideOnlyTheProxyAndTheWorktreeAreOpen) {
  std::string why;
  const auto bwrap = usableBubblewrap(why);
  if (!bwrap) GTEST_SKIP() << why;
  contained(bwrap);
  // A port of ours on the host's loopback: the agent must not reach it.
  boost::asio::ip::tcp::acceptor hostPort(loop.executor(), {boost::asio::ip::address_v4::loopback(), 0});
  // Outside the worktree and /tmp (the clone may sit under /tmp, which is
  // private inside).
  const auto elsewhere = fs::path("/var/tmp") / ("containment-probe-" + std::to_string(::getpid()));
  const auto script =
      "port=${HTTPS_PROXY##*:}\n"
      "exec 3<>/dev/tcp/127.0.0.1/$port && printf 'CONNECT 10.1.2.3:443 "
      "HTTP/1.1\\r\\n\\r\\n' >&3 &&"
      " IFS= read -r -t 10 line <&3 && echo \"proxy: ${line%$'\\r'}\"\n"
      "(exec 4<>/dev/tcp/127.0.0.1/" +
      std::to_string(hostPort.local_endpoint().port()) +
      ") 2>/dev/null && echo 'loopback: open' || echo 'loopback: closed'\n"
      "(exec 5<>/dev/tcp/1.1.1.1/80) 2>/dev/null && echo 'outside: open' || "
      "echo 'outside: closed'\n"
      "echo hi > written.txt && echo 'worktree: written'\n"
      "echo x > '" +
      elsewhere.string() +
      "' || true\n"
      "echo t > /tmp/private && echo 'tmp: written'\n"
      "exit 3\n";
  const auto result = runAgent(script);
  EXPECT_EQ(result.exitCode, 3) << result.stderr;
  EXPECT_EQ(result.stdout,
            "proxy: HTTP/1.1 403 Forbidden\n"
            "loopback: closed\n"
            "outside: closed\n"
            "worktree: written\n"
            "tmp: written\n")
      << result.stderr;
  // Outside the worktree and /tmp nothing of the host's can be written, nor
  // even seen.
  EXPECT_TRUE(result.stderr.find("Read-only file system") != std::string::npos ||
              result.stderr.find("No such file or directory") != std::string::npos)
      << result.stderr;
  EXPECT_EQ(get("written.txt"), "hi\n");
  EXPECT_FALSE(fs::exists(elsewhere));
  fs::remove(elsewhere);
  EXPECT_FALSE(fs::exists("/tmp/private"));
  EXPECT_EQ(proxy->log().events().size(), 1u);
}

TEST_F(ContainmentTest, TheHookFindsBubblewrapAndTheRelayBesideTheProgram) {
  std::string why;
  if (!usableBubblewrap(why)) GTEST_SKIP() << why;
  launcher = std::make_unique<ToolchainProcessLauncher>(
      loop.executor(), ToolchainProcessLauncher::Options{.policyProxy = proxy,
                                                         .seatbeltProfiles = run(createAgentSeatbeltProfiles(*prefs))});
  // The tests sit beside the relay, as the program does once installed; the
  // relay runs even from under /tmp, which the agent sees as a private folder.
  // Outside the worktree and /tmp, the file system is read-only.
  const auto outside = fs::path("/var/tmp") / ("hook-probe-" + std::to_string(::getpid()));
  EXPECT_EQ(runAgent("touch '" + outside.string() + "' 2>/dev/null && exit 0; touch inside && exit 9").exitCode, 9);
  EXPECT_TRUE(exists("inside"));
  EXPECT_FALSE(fs::exists(outside));
  fs::remove(outside);
}

TEST_F(ContainmentTest, TheContainedAgentEndsWhenKilled) {
  std::string why;
  const auto bwrap = usableBubblewrap(why);
  if (!bwrap) GTEST_SKIP() << why;
  contained(bwrap);
  auto process = run(launcher->start({.executable = "/bin/sh",
                                      .profile = SandboxProfile::agent,
                                      .arguments = {"-c", "echo ready; exec sleep 600"},
                                      .workingDirectory = root.string()}));
  process->closeStdin();
  EXPECT_EQ(run(process->readStdout()), "ready\n");
  EXPECT_TRUE(process->kill());
  // bwrap, the relay and the agent all end: the output closes and the exit
  // comes.
  EXPECT_EQ(run(process->readStdout()), std::nullopt);
  EXPECT_NE(run(process->exitCode()), 0);
}

}  // namespace containment_bubblewrap_test
}  // namespace tarvik
