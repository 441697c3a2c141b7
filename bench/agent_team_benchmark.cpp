// The agent team's two hot paths, each beside a plain baseline over the same work:
//  - eight fake headless agents at concurrency 4, each printing 10 MiB in 4 KiB pieces,
//    run through the controller (worktrees, output bookkeeping, run-file writes, history)
//    against the same processes started four at a time and drained by a bare reader; the
//    same with agents that print one line gives the fixed work of each task apart;
//  - recording one history event into a store of 2,000 events (which reads and orders
//    every event first) against reading those 2,000 files in a plain loop.
// Each case reports the longest gap between the ticks of a 1 ms timer on the event loop
// ("max_stall_ms"): work meant to run off the loop shows there when it does not.

#include "app/agent_team/agent_history_store.hpp"
#include "app/agent_team/agent_team_controller.hpp"
#include "app/agent_team/agent_team_executor.hpp"
#include "app/agent_team/agent_team_sandbox.hpp"
#include "app/knowledge/project_knowledge.hpp"
#include "app/toolchain/launched_process.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/base/enum_names.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace tarvik;
using namespace std::chrono_literals;

namespace {

constexpr int kAgents = 8;
constexpr int kConcurrency = 4;

fs::path benchFolder() {
  static const fs::path folder = [] {
    const auto dir = fs::temp_directory_path() / ("tarvik-bench-team-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    // 10 MiB of text, printed in 4 KiB writes.
    {
      std::ofstream out(dir / "output.txt", std::ios::binary);
      std::string line(63, 'a');
      line += '\n';
      for (int i = 0; i < 10 * 1024 * 1024 / 64; ++i) out << line;
    }
    std::ofstream(dir / "bin" / "claude") << "#!/bin/bash\ncat > /dev/null\nexec dd if='" << (dir / "output.txt").string()
                                          << "' bs=4096 status=none\n";
    fs::permissions(dir / "bin" / "claude", fs::perms::owner_all);
    // The same agent printing one line: the fixed work of a task.
    fs::create_directories(dir / "quiet" / "bin");
    std::ofstream(dir / "quiet" / "bin" / "claude") << "#!/bin/bash\ncat > /dev/null\necho done\n";
    fs::permissions(dir / "quiet" / "bin" / "claude", fs::perms::owner_all);
    return dir;
  }();
  return folder;
}

/// The longest gap between ticks of a 1 ms timer while the loop runs.
struct StallProbe {
  platform::Clock& clock;
  bool stop = false;
  std::chrono::steady_clock::duration longest{};

  awaitable<void> run() {
    auto last = std::chrono::steady_clock::now();
    while (!stop) {
      co_await clock.sleepFor(1ms);
      const auto now = std::chrono::steady_clock::now();
      longest = std::max(longest, now - last);
      last = now;
    }
  }
  double milliseconds() const { return std::chrono::duration<double, std::milli>(longest).count(); }
};

/// The agents print 10 MiB each with `range(0)` 10, one line with 0.
fs::path agentBin(const benchmark::State& state) {
  return state.range(0) == 0 ? benchFolder() / "quiet" / "bin" : benchFolder() / "bin";
}
std::int64_t agentBytes(const benchmark::State& state) { return state.range(0) == 0 ? 5 : 10 * 1024 * 1024; }

ToolchainProcessLauncher::Options agentLauncherOptions(const fs::path& home, const fs::path& bin) {
  ToolchainProcessLauncher::Options options;
  options.parentEnvironment = EnvironmentMap{
      {"PATH", bin.string() + ":/usr/bin:/bin"}, {"HOME", home.string()}, {"LANG", "C.UTF-8"}};
  return options;
}

// Run with 0 as well as 10: the difference of the two is the cost per MiB of output, apart
// from the fixed work of each task (its worktree, branch and history).
void BM_AgentOutputThroughTheController(benchmark::State& state) {
  const auto home = benchFolder();
  const auto bin = agentBin(state);
  double stall = 0;
  int round = 0;
  // Kept past the loop: the error is reported after it.
  std::string failure;
  for (auto _ : state) {
    state.PauseTiming();
    const auto work = home / ("team-" + std::to_string(round++));
    const auto repo = work / "repo";
    fs::create_directories(repo);
    std::system(("cd '" + repo.string() +
                 "' && git init -q -b main && git config user.name t && git config user.email t@t && "
                 "git config commit.gpgsign false && echo hi > README.md && git add -A && git commit -q -m init")
                    .c_str());
    platform::EventLoop loop;
    platform::SystemClock clock(loop.context());
    AgentTeamSandbox::Options sandboxOptions;
    sandboxOptions.openLauncher = [&](std::shared_ptr<PolicyProxyServer> proxy) -> awaitable<std::shared_ptr<ProcessLauncher>> {
      auto options = agentLauncherOptions(home, bin);
      options.policyProxy = std::move(proxy);
      co_return std::make_shared<ToolchainProcessLauncher>(loop.executor(), std::move(options));
    };
    AgentTeamSandbox sandbox(loop.executor(), std::move(sandboxOptions));
    auto git = std::make_shared<ToolchainProcessLauncher>(loop.executor(), ToolchainProcessLauncher::Options{});
    auto executor = std::make_shared<AgentTeamExecutor>(AgentTeamExecutor::Options{
        .launcher = sandbox.launcher(),
        .launcherFor = [&](const TeamTaskSnapshot& task) { return sandbox.launcherFor(task.spec.networkPolicy()); },
        .processLauncher = git,
        .clock = &clock,
        .trustOf = [](const RepositoryKey&) -> awaitable<WorkspaceTrust> { co_return WorkspaceTrust::trusted; },
        .worktreesDirectory = work / "team" / "worktrees"});
    AgentTeamController controller(loop.executor(),
                                   AgentTeamController::Options{
                                       .blockedHostEvents = &sandbox.blockedHostEvents(),
                                       .executor = executor,
                                       .historyStore = std::make_shared<AgentHistoryStore>(work / "team" / "history"),
                                       .knowledge = std::make_shared<EmptyProjectKnowledge>(),
                                       .directory = work / "team",
                                       .clock = &clock});
    std::vector<TeamTaskSpec> tasks(kAgents, TeamTaskSpec{.title = "t", .prompt = "p", .provider = CodingAgent::claude});
    StallProbe probe{clock};
    state.ResumeTiming();

    loop.runUntilComplete([&]() -> awaitable<void> {
      auto ticking = platform::SharedResult<void>::start(loop.executor(), probe.run());
      co_await controller.startRun(kConcurrency, repo.string(), tasks, false);
      while (controller.hasOwnedIo()) co_await clock.sleepFor(1ms);
      probe.stop = true;
      co_await ticking.get();
      co_await controller.close();
      co_await sandbox.close();
    }());

    state.PauseTiming();
    stall = std::max(stall, probe.milliseconds());
    const auto runs = controller.runs();
    for (const auto& task : runs.front().tasks) {
      if (task.output.empty() && failure.empty()) {
        failure = "an agent printed nothing: " + std::string(platform::enumValueName(task.status)) + " " +
                  task.error.value_or("");
      }
    }
    fs::remove_all(work);
    state.ResumeTiming();
    // Skipped only now: the timing may not be resumed after an error.
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      break;
    }
  }
  state.counters["max_stall_ms"] = stall;
  state.SetBytesProcessed(state.iterations() * kAgents * agentBytes(state));
}
BENCHMARK(BM_AgentOutputThroughTheController)->Arg(10)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_AgentOutputBareReader(benchmark::State& state) {
  const auto home = benchFolder();
  double stall = 0;
  for (auto _ : state) {
    platform::EventLoop loop;
    platform::SystemClock clock(loop.context());
    ToolchainProcessLauncher launcher(loop.executor(), agentLauncherOptions(home, agentBin(state)));
    StallProbe probe{clock};
    loop.runUntilComplete([&]() -> awaitable<void> {
      auto ticking = platform::SharedResult<void>::start(loop.executor(), probe.run());
      auto drain = [](ToolchainProcessLauncher& launcher, fs::path folder) -> awaitable<void> {
        ProcessLaunchRequest request{.executable = "claude", .profile = SandboxProfile::humanTerminal,
                                     .workingDirectory = folder.string()};
        auto process = co_await launcher.start(std::move(request));
        process->closeStdin();
        while (co_await process->readStdout()) {
        }
        while (co_await process->readStderr()) {
        }
        co_await process->exitCode();
      };
      for (int started = 0; started < kAgents; started += kConcurrency) {
        std::vector<platform::SharedResult<void>> batch;
        for (int i = 0; i < kConcurrency; ++i) {
          batch.push_back(platform::SharedResult<void>::start(loop.executor(), drain(launcher, home)));
        }
        for (auto& one : batch) co_await one.get();
      }
      probe.stop = true;
      co_await ticking.get();
    }());
    stall = std::max(stall, probe.milliseconds());
  }
  state.counters["max_stall_ms"] = stall;
  state.SetBytesProcessed(state.iterations() * kAgents * agentBytes(state));
}
BENCHMARK(BM_AgentOutputBareReader)->Arg(10)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/// A store of 2,000 events: 250 tasks of eight events each, every event after the last.
const fs::path& historyStore() {
  static const fs::path folder = [] {
    const auto dir = benchFolder() / "history";
    platform::EventLoop loop;
    AgentHistoryStore store(dir);
    // Written as the store writes them, without reading the store for each one.
    fs::create_directories(dir / "events");
    auto when = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()) - 1h;
    for (int task = 0; task < 250; ++task) {
      std::vector<std::string> parents;
      for (int n = 0; n < 8; ++n) {
        AgentHistoryEvent event{.id = newHistoryEventId(), .runId = "1-1", .taskId = "task-" + std::to_string(task),
                                .kind = "checkpoint", .label = "사용자 체크포인트", .timestamp = when,
                                .parents = parents};
        event.details = nlohmann::ordered_json{{"title", "t"}, {"status", "review"}, {"output", std::string(400, 'o')}};
        when += 1ms;
        std::ofstream(dir / "events" / (event.id + ".json")) << canonicalHistoryJson(event.toJson());
        parents = {event.id};
      }
    }
    return dir;
  }();
  return folder;
}

void BM_RecordIntoAStoreOf2000Events(benchmark::State& state) {
  const auto& folder = historyStore();
  double stall = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto copy = benchFolder() / "history-copy";
    fs::remove_all(copy);
    fs::copy(folder, copy, fs::copy_options::recursive);
    platform::EventLoop loop;
    platform::SystemClock clock(loop.context());
    AgentHistoryStore store(copy);
    StallProbe probe{clock};
    state.ResumeTiming();
    loop.runUntilComplete([&]() -> awaitable<void> {
      auto ticking = platform::SharedResult<void>::start(loop.executor(), probe.run());
      nlohmann::ordered_json details = nlohmann::ordered_json::object();
      details["title"] = "t";
      std::string kind = "checkpoint", label = "사용자 체크포인트", runId = "1-1", taskId = "task-7";
      co_await store.record(std::move(details), std::nullopt, std::move(kind), std::move(label), std::move(runId),
                            std::move(taskId));
      probe.stop = true;
      co_await ticking.get();
    }());
    stall = std::max(stall, probe.milliseconds());
  }
  state.counters["max_stall_ms"] = stall;
}
BENCHMARK(BM_RecordIntoAStoreOf2000Events)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The same in a store that stays open, as the controller keeps it for a run: the events
// read before are not decoded again. Each iteration adds one event to the store.
void BM_RecordIntoAnOpenStoreOf2000Events(benchmark::State& state) {
  const auto& folder = historyStore();
  const auto copy = benchFolder() / "history-open";
  fs::remove_all(copy);
  fs::copy(folder, copy, fs::copy_options::recursive);
  platform::EventLoop loop;
  platform::SystemClock clock(loop.context());
  AgentHistoryStore store(copy);
  // Files changed within the clock tick of a read are decoded again by the next one.
  std::this_thread::sleep_for(20ms);
  loop.runUntilComplete(store.read());
  double stall = 0;
  for (auto _ : state) {
    StallProbe probe{clock};
    loop.runUntilComplete([&]() -> awaitable<void> {
      auto ticking = platform::SharedResult<void>::start(loop.executor(), probe.run());
      nlohmann::ordered_json details = nlohmann::ordered_json::object();
      details["title"] = "t";
      std::string kind = "checkpoint", label = "사용자 체크포인트", runId = "1-1", taskId = "task-7";
      co_await store.record(std::move(details), std::nullopt, std::move(kind), std::move(label), std::move(runId),
                            std::move(taskId));
      probe.stop = true;
      co_await ticking.get();
    }());
    stall = std::max(stall, probe.milliseconds());
  }
  state.counters["max_stall_ms"] = stall;
}
BENCHMARK(BM_RecordIntoAnOpenStoreOf2000Events)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The read alone, which `record` does first: the rest of `record` is the durable write.
void BM_ReadAStoreOf2000Events(benchmark::State& state) {
  const auto& folder = historyStore();
  for (auto _ : state) {
    platform::EventLoop loop;
    AgentHistoryStore store(folder);
    const auto events = loop.runUntilComplete(store.read());
    if (events.size() != 2000) state.SkipWithError("the store does not hold 2,000 events");
  }
}
BENCHMARK(BM_ReadAStoreOf2000Events)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_ReadTheSame2000FilesInAPlainLoop(benchmark::State& state) {
  const auto& folder = historyStore();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder / "events")) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      bytes += text.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_ReadTheSame2000FilesInAPlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
