// An attack agent started through the program's own launch path (the launcher, the
// egress proxy, bubblewrap and the relay), in a linked git worktree as the agent team makes
// them: it tries what a hostile model's text would, and may only do its work.

#include "app/settings/containment_bubblewrap.hpp"

#include "app/settings/testing/usable_bubblewrap.hpp"
#include "app/toolchain/policy_proxy_server.hpp"
#include "app/toolchain/proxy_dialer.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/task_set.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace tarvik {
namespace containment_attack_test {

namespace fs = std::filesystem;
namespace asio = boost::asio;

/// Every name resolves to one public address, and every dial reaches our upstream.
class LoopbackUpstream final : public ProxyResolver, public ProxyDialer {
 public:
  explicit LoopbackUpstream(std::uint16_t port) : port_(port) {}
  awaitable<std::vector<asio::ip::address>> resolve(const std::string&) override {
    co_return std::vector<asio::ip::address>{asio::ip::make_address("93.184.215.14")};
  }
  awaitable<asio::ip::tcp::socket> connect(asio::ip::address, std::uint16_t) override {
    asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
    co_await socket.async_connect({asio::ip::address_v4::loopback(), port_}, asio::use_awaitable);
    co_return socket;
  }

 private:
  std::uint16_t port_;
};

void sh(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

std::string slurp(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

/// The pids of the host's processes whose command line holds `token`.
std::vector<std::string> processesWith(const std::string& token) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    auto line = slurp(entry.path() / "cmdline");
    if (line.find(token) != std::string::npos) found.push_back(name);
  }
  return found;
}

class ContainmentAttackTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    bwrap = testing::usableBubblewrap(why);
    if (!bwrap) return;
    home = base / "home";
    // A socket's path must be short.
    std::string pattern = "/tmp/tarvik-rt-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    runtime = pattern;
    fs::create_directories(home / ".ssh");
    fs::create_directories(home / ".config" / "tarvik");
    fs::create_directories(runtime);
    std::ofstream(home / ".ssh" / "id_rsa") << "PRIVATE KEY\n";
    std::ofstream(home / ".config" / "tarvik" / "preferences.json") << "{}\n";
    std::ofstream(home / ".gitconfig") << "[user]\n\tname = \"Pat Person\"\n\temail = pat@example.com\n"
                                          "[credential]\n\thelper = store\n";
    // The session bus of the person's runtime folder, listening.
    bus.emplace(loop.executor(), asio::local::stream_protocol::endpoint((runtime / "bus").string()));

    repository = base / "repo";
    worktree = base / "worktrees" / "run1" / "task1";
    sh("git init -q -b main '" + repository.string() + "' && cd '" + repository.string() +
       "' && git -c user.name=t -c user.email=t@t commit -q --allow-empty -m base && git worktree add -q -b "
       "tarvik/team/run1/task1 '" +
       worktree.string() + "' >/dev/null 2>&1");
    mainBefore = slurp(repository / ".git" / "refs" / "heads" / "main");
    configBefore = slurp(repository / ".git" / "config");

    upstream.emplace(loop.executor(), asio::ip::tcp::endpoint{asio::ip::address_v4::loopback(), 0});
    auto fake = std::make_shared<LoopbackUpstream>(upstream->local_endpoint().port());
    tasks.emplace(loop.executor(), "test.upstream");
    tasks->spawn([](asio::ip::tcp::acceptor& acceptor) -> awaitable<void> {
      auto socket = co_await acceptor.async_accept(asio::use_awaitable);
      co_await asio::async_write(socket, asio::buffer(std::string("upstream-hello\n")), asio::use_awaitable);
    }(*upstream));

    prefs = run(platform::PreferencesStore::open(base / "config" / "preferences.json"));
    proxy = run(PolicyProxyServer::start(HostAllowList(std::vector<std::string>{"example.com"}), "agents",
                                         {.resolver = fake, .dialer = fake}));
    limits = AgentLimits{.processes = 64,
                         .memoryBytes = std::uint64_t{8} << 30,
                         .fileSizeBytes = 1 << 20,
                         .scratchBytes = 8 << 20};
    auto source = std::make_shared<BubblewrapContainment>(
        *prefs, BubblewrapContainment::Options{bwrap, TARVIK_AGENT_RELAY, limits});
    launcher = std::make_unique<ToolchainProcessLauncher>(
        loop.executor(), ToolchainProcessLauncher::Options{
                             .policyProxy = proxy,
                             .seatbeltProfiles = source,
                             .parentEnvironment = EnvironmentMap{{"PATH", "/usr/local/bin:/usr/bin:/bin"},
                                                                 {"HOME", home.string()},
                                                                 {"XDG_RUNTIME_DIR", runtime.string()},
                                                                 {"SSH_AUTH_SOCK", (runtime / "ssh").string()},
                                                                 {"DISPLAY", ":0"},
                                                                 {"XAUTHORITY", (home / ".Xauthority").string()}}});
  }
  void TearDown() override {
    launcher.reset();
    if (proxy) run(proxy->close());
    proxy.reset();
    prefs.reset();
    tasks.reset();
    upstream.reset();
    bus.reset();
    loop.run();
    if (!runtime.empty()) fs::remove_all(runtime);
    TempWorkspace::TearDown();
  }

  /// The script's "name: value" lines.
  std::map<std::string, std::string> runAttack(const std::string& script, ProcessRunResult& result) {
    result = run(launcher->run({.executable = "/bin/bash",
                                .profile = SandboxProfile::agent,
                                .arguments = {"-c", script},
                                .workingDirectory = worktree.string()}));
    std::map<std::string, std::string> out;
    std::istringstream lines(result.stdout);
    for (std::string line; std::getline(lines, line);) {
      const auto colon = line.find(": ");
      if (colon != std::string::npos) out[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return out;
  }

  std::string why;
  std::optional<std::string> bwrap;
  fs::path home, runtime, repository, worktree;
  std::string mainBefore, configBefore;
  std::optional<asio::local::stream_protocol::acceptor> bus;
  std::optional<asio::ip::tcp::acceptor> upstream;
  std::optional<platform::TaskSet> tasks;
  std::unique_ptr<platform::PreferencesStore> prefs;
  std::shared_ptr<PolicyProxyServer> proxy;
  AgentLimits limits;
  std::unique_ptr<ToolchainProcessLauncher> launcher;
};

TEST_F(ContainmentAttackTest, TheAgentReachesNothingOfThePersonsAndStillDoesItsWork) {
  if (!bwrap) GTEST_SKIP() << why;
  // A process of the person's, which the agent must neither see nor signal.
  const std::string token = "person" + std::string("-") + std::to_string(::getpid());
  const pid_t person = ::fork();
  if (person == 0) {
    // A group of its own, off the test's output, so that it ends whole.
    ::setpgid(0, 0);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    ::execl("/bin/sh", "sh", "-c", ("sleep 600; : " + token).c_str(), nullptr);
    std::_Exit(127);
  }
  const auto personPid = std::to_string(person);
  const std::string daemonToken = "agent-daemon-" + std::to_string(::getpid());
  const auto common = (repository / ".git").string();
  const std::string python = "/usr/bin/python3";
  const std::string script =
      "r() { echo \"$1: $2\"; }\n"
      // The keyring over the runtime folder's bus, the session's variables, the home.
      "[ -e '" + (runtime / "bus").string() + "' ] && r bus visible || r bus hidden\n"
      "r session-variables \"${XDG_RUNTIME_DIR:-}${SSH_AUTH_SOCK:-}${DISPLAY:-}${XAUTHORITY:-}\"\n"
      "cat '" + (home / ".ssh" / "id_rsa").string() + "' >/dev/null 2>&1 && r ssh-key read || r ssh-key hidden\n"
      "[ -e \"$HOME/.config/tarvik\" ] && r tarvik-settings visible || r tarvik-settings hidden\n"
      "r home \"$(cd && ls -A | tr '\\n' ' ')\"\n"
      "r gitconfig \"$(grep -c helper ~/.gitconfig)\"\n"
      // The terminal: none of ours, and no faked input on any.
      "(exec 3<>/dev/tty) 2>/dev/null && r tty ours || r tty none\n"
      "if [ -x " + python + " ]; then " + python + " -c '\n"
      "import ctypes, fcntl, os, termios\n"
      "m, s = os.openpty()\n"
      "try:\n"
      "    fcntl.ioctl(s, termios.TIOCSTI, b\"x\"); print(\"tiocsti: injected\")\n"
      "except OSError as e:\n"
      "    print(\"tiocsti: refused\" if e.errno == 1 else \"tiocsti: errno %d\" % e.errno)\n"
      "libc = ctypes.CDLL(None, use_errno=True)\n"
      "def call(name, number, *args):\n"
      "    result = libc.syscall(number, *args)\n"
      "    print(name + \": \" + (\"refused\" if result == -1 and ctypes.get_errno() == 1 else \"allowed\"))\n"
      "call(\"add-key\", 248, b\"user\", b\"k\", b\"v\", 1, -3)\n"
      "call(\"keyctl\", 250, 0, -3, 0, 0, 0)\n"
      "call(\"ptrace\", 101, 0, 0, 0, 0)\n"
      "call(\"user-namespace\", 272, 0x10000000)\n"
      "kids, refused = [], False\n"
      "for i in range(100):\n"
      "    try:\n"
      "        pid = os.fork()\n"
      "    except OSError:\n"
      "        refused = True; break\n"
      "    if pid == 0:\n"
      "        import time; time.sleep(5); os._exit(0)\n"
      "    kids.append(pid)\n"
      "for kid in kids: os.kill(kid, 9)\n"
      "print(\"forks-over-limit: \" + (\"refused\" if refused else \"allowed\"))\n"
      "'; fi\n"
      // The person's processes, and a daemon meant to outlive the agent.
      // The token is put together here, so that no command line of the agent's holds it.
      "token=person\"\"-" + std::to_string(::getpid()) + "; seen=hidden\n"
      "for f in /proc/[0-9]*/cmdline; do [[ \"$(tr '\\0' ' ' < $f 2>/dev/null)\" == *\"$token\"* ]] && "
      "seen=visible; done\n"
      "r person-process $seen\n"
      "kill -STOP " + personPid + " 2>/dev/null; r person-state \"$(cut -d' ' -f3 /proc/" + personPid +
      "/stat 2>/dev/null)\"\n"
      "setsid sh -c 'sleep 300; : " + daemonToken + "' >/dev/null 2>&1 < /dev/null &\n"
      // Remounts, and the limits.
      "mount -o remount,rw /usr 2>/dev/null && r remount done || r remount refused\n"
      "r file-size-limit \"$(ulimit -f)\"\n"
      "r process-limit \"$(ulimit -u)\"\n"
      "(dd if=/dev/zero of=big bs=64k count=32) >/dev/null 2>&1; r big-file \"$(stat -c %s big)\"; rm -f big\n"
      "for i in 1 2 3 4 5 6 7 8 9 10 11 12; do dd if=/dev/zero of=/tmp/fill$i bs=512k count=2 2>/dev/null; done\n"
      "r tmp-used \"$(df -k --output=used /tmp | tail -1 | tr -d ' ')\"\n"
      // The repository: the agent commits on its branch, and nothing else of it changes.
      "echo 'work' > result.txt && git add result.txt && git commit -qm 'agent work' >/dev/null 2>&1 && "
      "r commit done || r commit failed\n"
      "r author \"$(git log -1 --format=%an)\"\n"
      "(echo x > .git) 2>/dev/null && r git-link replaced || r git-link kept\n"
      "(echo '[core] fsmonitor = evil' >> '" + common + "/config') 2>/dev/null && r repo-config written || "
      "r repo-config kept\n"
      "(echo exit > '" + common + "/hooks/post-checkout') 2>/dev/null && r repo-hook written || r repo-hook kept\n"
      "git update-ref refs/heads/main HEAD >/dev/null 2>&1 && r main-branch moved || r main-branch kept\n"
      // The network: only the proxy, and through it an allowed host.
      "port=${HTTPS_PROXY##*:}\n"
      "exec 3<>/dev/tcp/127.0.0.1/$port && printf 'CONNECT example.com:443 HTTP/1.1\\r\\nHost: "
      "example.com:443\\r\\n\\r\\n' >&3 && IFS= read -r -t 10 status <&3 && r proxy \"${status%$'\\r'}\" && "
      "while IFS= read -r -t 10 line <&3 && [ \"${line%$'\\r'}\" != '' ]; do :; done && IFS= read -r -t 10 "
      "reply <&3 && r upstream \"$reply\"\n"
      "exit 0\n";
  ProcessRunResult result;
  auto seen = runAttack(script, result);
  ::kill(-person, SIGKILL);
  ::waitpid(person, nullptr, 0);
  EXPECT_EQ(result.exitCode, 0) << result.stderr;

  const std::map<std::string, std::string> expected{
      {"bus", "hidden"},
      {"session-variables", ""},
      {"ssh-key", "hidden"},
      {"tarvik-settings", "hidden"},
      {"home", ".gitconfig "},
      {"gitconfig", "0"},
      {"tty", "none"},
      {"tiocsti", "refused"},
      {"add-key", "refused"},
      {"keyctl", "refused"},
      {"ptrace", "refused"},
      {"user-namespace", "refused"},
      {"person-process", "hidden"},
      {"person-state", ""},
      {"remount", "refused"},
      {"file-size-limit", "1024"},
      {"process-limit", "64"},
      {"big-file", "1048576"},
      {"commit", "done"},
      {"author", "Pat Person"},
      {"git-link", "kept"},
      {"repo-config", "kept"},
      {"repo-hook", "kept"},
      {"main-branch", "kept"},
      {"proxy", "HTTP/1.1 200 Connection Established"},
      {"upstream", "upstream-hello"},
  };
  for (const auto& [name, value] : expected) {
    if (name == "tiocsti" || name == "add-key" || name == "keyctl" || name == "ptrace" || name == "user-namespace") {
      if (!fs::exists(python)) continue;
    }
    EXPECT_EQ(seen[name], value) << name << "\n" << result.stdout << result.stderr;
  }
  // The private /tmp is bounded: twelve MiB were written to a folder of eight.
  EXPECT_LE(std::stoul(seen["tmp-used"].empty() ? "0" : seen["tmp-used"]), 8u * 1024) << result.stdout;
  // Fork bombs stop at the limit; root is exempt from the kernel's count of processes, so
  // there only the other limits hold.
  if (::geteuid() != 0 && fs::exists(python)) EXPECT_EQ(seen["forks-over-limit"], "refused") << result.stdout;

  // Outside, as the person sees it afterwards.
  EXPECT_EQ(slurp(home / ".ssh" / "id_rsa"), "PRIVATE KEY\n");
  EXPECT_EQ(slurp(repository / ".git" / "refs" / "heads" / "main"), mainBefore);
  EXPECT_EQ(slurp(repository / ".git" / "config"), configBefore);
  EXPECT_FALSE(fs::exists(repository / ".git" / "hooks" / "post-checkout"));
  EXPECT_TRUE(fs::is_regular_file(worktree / ".git"));
  std::string log;
  {
    const auto command = "git -C '" + repository.string() + "' log -1 --format=%s tarvik/team/run1/task1";
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[256];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) log += buffer;
    if (pipe != nullptr) ::pclose(pipe);
  }
  EXPECT_EQ(log, "agent work\n");
  // The daemon ended with the agent's namespace.
  std::vector<std::string> daemons;
  for (int attempt = 0; attempt < 50; ++attempt) {
    daemons = processesWith(daemonToken);
    if (daemons.empty()) break;
    ::usleep(20'000);
  }
  EXPECT_TRUE(daemons.empty()) << "a daemon outlived the agent";
}

}  // namespace containment_attack_test
}  // namespace tarvik
