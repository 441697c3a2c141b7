// An agent's start to its exit through the real launch path (the egress proxy, the
// containment and the relay), in an empty git worktree: the earlier form, which showed the
// whole root read-only and shared the program's session, beside the confined form, whose
// file view is built from nothing and whose relay loads the system-call filter and the
// limits. Each runs `true`, on a quiet machine and beside busy threads.

#include "app/settings/containment_bubblewrap.hpp"
#include "app/toolchain/policy_proxy_server.hpp"
#include "app/toolchain/seatbelt.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "bench/busy_cores.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarvik;
namespace fs = std::filesystem;

using bench::BusyCores;

/// The containment this program had before: the host's root read-only, the agent left in
/// the program's session and user namespace.
class EarlierContainment final : public SeatbeltProfileSource {
 public:
  EarlierContainment(std::string bubblewrap, std::string relay)
      : bubblewrap_(std::move(bubblewrap)), relay_(std::move(relay)) {}
  bool requiresContainment() const override { return true; }
  std::optional<ContainedLaunch> profileFor(const ProcessLaunchRequest& request, const EnvironmentMap&,
                                            const std::string& privateDirectory,
                                            std::optional<int> proxyPort) override {
    const auto& work = *request.workingDirectory;
    const auto socket = (fs::path(privateDirectory) / SeatbeltRuntime::kProxySocketName).string();
    ContainedLaunch launch{bubblewrap_,
                           {"--die-with-parent", "--unshare-net", "--ro-bind", "/", "/", "--dev", "/dev", "--proc",
                            "/proc", "--tmpfs", "/tmp", "--bind", work, work, "--ro-bind", privateDirectory,
                            privateDirectory, "--ro-bind", relay_, relay_, "--chdir", work, "--", relay_, "--port",
                            std::to_string(*proxyPort), "--socket", socket, "--", request.executable}};
    launch.arguments.insert(launch.arguments.end(), request.arguments.begin(), request.arguments.end());
    return launch;
  }

 private:
  std::string bubblewrap_;
  std::string relay_;
};

/// A scratch folder with a repository and a linked worktree of it, removed at the end.
struct Worktree {
  Worktree() {
    char pattern[] = "/tmp/tarvik-containment-bench.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    base = pattern;
    const auto script = "cd '" + base.string() +
                        "' && git init -q -b main repo && cd repo && git -c user.name=b -c user.email=b@b commit -q "
                        "--allow-empty -m init && git worktree add -q -b task ../task";
    if (std::system(script.c_str()) != 0) throw std::runtime_error("git");
  }
  ~Worktree() {
    std::error_code error;
    fs::remove_all(base, error);
  }
  fs::path base;
  fs::path path() const { return base / "task"; }
};

// range(0): 0 the earlier form, 1 the confined form; range(1): busy threads beside it.
void BM_AgentStartToExit(benchmark::State& state) {
  const auto bubblewrap = BubblewrapContainment::findBubblewrap(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
  if (!bubblewrap) {
    state.SkipWithError("bubblewrap is not installed");
    return;
  }
  Worktree worktree;
  platform::EventLoop loop;
  auto prefs = loop.runUntilComplete(platform::PreferencesStore::open(worktree.base / "preferences.json"));
  auto proxy = loop.runUntilComplete(
      PolicyProxyServer::start(HostAllowList(std::vector<std::string>{"example.com"}), "bench"));
  std::shared_ptr<SeatbeltProfileSource> source;
  if (state.range(0) == 0) {
    source = std::make_shared<EarlierContainment>(*bubblewrap, TARVIK_AGENT_RELAY);
  } else {
    source = std::make_shared<BubblewrapContainment>(*prefs,
                                                     BubblewrapContainment::Options{*bubblewrap, TARVIK_AGENT_RELAY});
  }
  auto launcher = std::make_unique<ToolchainProcessLauncher>(
      loop.executor(), ToolchainProcessLauncher::Options{.policyProxy = proxy, .seatbeltProfiles = source});
  BusyCores busy(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    auto result = loop.runUntilComplete(launcher->run({.executable = "/bin/true",
                                                        .profile = SandboxProfile::agent,
                                                        .workingDirectory = worktree.path().string()}));
    if (result.exitCode != 0) {
      state.SkipWithError(("the agent failed: " + result.stderr).c_str());
      break;
    }
  }
  launcher.reset();
  loop.runUntilComplete(proxy->close());
}
BENCHMARK(BM_AgentStartToExit)
    ->ArgNames({"confined", "busy"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
