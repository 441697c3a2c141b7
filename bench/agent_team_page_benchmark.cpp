// The agent-team page holding 64 tasks (eight runs of eight), frame by frame: while four
// interactive fake agents stream output into their terminals, against the same page once
// they have gone quiet. Between two frames the event loop runs for 16 ms of real time,
// taking in whatever the agents printed; then the page is rebuilt, laid out and painted,
// and only that frame is timed. Each case reports the median and the 99th percentile of
// its frames ("p50_ms", "p99_ms") and the loop's own work between frames ("loop_ms").
#include "app/agent_team/agent_team_page.hpp"
#include "app/agent_team/agent_team_controller.hpp"
#include "app/agent_team/agent_team_feature.hpp"
#include "app/agent_team/testing/fake_agent_sandbox.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "platform/async/clock.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace tarvik;
using namespace std::chrono_literals;

namespace {

constexpr int kRuns = 8;
constexpr int kTasksPerRun = 8;
constexpr int kStreamers = 4;
constexpr engine::Size kWindow{1280, 800};

/// The fake codex: a task whose prompt says "stream" prints a numbered line every 2 ms
/// while the flag file exists and sleeps otherwise; any other task prints three lines and
/// ends.
void writeFakeAgent(const fs::path& bin, const fs::path& flag) {
  fs::create_directories(bin);
  std::ofstream(bin / "codex") << "#!/bin/bash\n"
                                  "case \"$1\" in --help|--version) echo codex; exit 0;; esac\n"
                                  "case \"${@: -1}\" in\n"
                                  "  *stream*)\n"
                                  "    i=0\n"
                                  "    while :; do\n"
                                  "      if [ -e '"
                               << flag.string()
                               << "' ]; then i=$((i+1)); printf 'step %d: editing lib/menu_%d.dart \\033[32mok\\033[0m\\n' $i $i; "
                                  "sleep 0.002; else sleep 0.05; fi\n"
                                  "    done;;\n"
                                  "  *) echo 'reading the task'; echo 'editing lib/main.dart'; echo 'done';;\n"
                                  "esac\n";
  fs::permissions(bin / "codex", fs::perms::owner_all);
}

class PageBench {
 public:
  PageBench() {
    base_ = fs::temp_directory_path() / ("tarvik-bench-team-page-" + std::to_string(::getpid()));
    fs::remove_all(base_);
    flag_ = base_ / "streaming";
    writeFakeAgent(base_ / "bin", flag_);
    repo_ = base_ / "project";
    fs::create_directories(repo_);
    const std::string init = "cd '" + repo_.string() +
                             "' && git init -q -b main && git config user.name b && git config user.email b@b && "
                             "git config commit.gpgsign false && echo hi > README.md && git add -A && "
                             "git commit -q -m init >/dev/null 2>&1";
    if (std::system(init.c_str()) != 0) throw std::runtime_error("git init failed");

    views::ensureTarvikFontsRegistered();
    views::registerTarvikIcons();
    tester_ = std::make_unique<engine::WidgetTester>(kWindow);
    clock_ = std::make_unique<platform::SystemClock>(tester_->loop().context());
    ToolchainProcessLauncher::Options git;
    git.parentEnvironment = EnvironmentMap{
        {"PATH", (base_ / "bin").string() + ":/usr/bin:/bin"}, {"HOME", base_.string()}, {"LANG", "C.UTF-8"}};
    auto executor = tester_->loop().executor();
    auto gitLauncher = std::make_shared<ToolchainProcessLauncher>(executor, std::move(git));
    feature_ = std::make_unique<AgentTeamFeature>(
        executor,
        AgentTeamFeature::Options{
            .sandboxFactory = [this, executor] { return testing::makeFakeAgentSandbox(executor, base_ / "bin", base_, clock_.get()); },
            .processLauncher = gitLauncher,
            .baseDirectory = base_ / "agent-teams",
            .scopeKey = "bench",
            .trustOf = [](const RepositoryKey&) -> awaitable<WorkspaceTrust> { co_return WorkspaceTrust::trusted; },
            .clock = clock_.get()});
    controller_ = run(feature_->open());

    // One run is active at a time: seven runs of agents that finish at once, then the run
    // whose first four agents stream (its other four wait behind them).
    std::ofstream(flag_) << "";
    for (int r = 1; r <= kRuns; ++r) {
      const bool last = r == kRuns;
      std::vector<TeamTaskSpec> specs;
      for (int t = 0; t < kTasksPerRun; ++t) {
        const bool stream = last && t < kStreamers;
        const std::string n = std::to_string((r - 1) * kTasksPerRun + t + 1);
        specs.push_back(TeamTaskSpec{.title = "메뉴 화면 정리 " + n,
                                     .prompt = stream ? "stream the menu work " + n : "tidy the menu " + n,
                                     .provider = CodingAgent::codex,
                                     .launchProfile = AgentLaunchProfile{.agent = CodingAgent::codex, .enabled = true},
                                     .interactive = true});
      }
      run(controller_->startRun(4, repo_.string(), std::move(specs), false));
      const bool settled = tester_->runAsync(
          [this, last] {
            if (!last) return !controller_->busy();
            int running = 0, waiting = 0;
            for (const auto& r : controller_->runs()) {
              for (const auto& t : r.tasks) {
                if (t.status == TeamTaskStatus::running) ++running;
                if (t.status == TeamTaskStatus::queued) ++waiting;
              }
            }
            return running == kStreamers && waiting == kTasksPerRun - kStreamers;
          },
          120s);
      if (!settled) throw std::runtime_error("run " + std::to_string(r) + " did not settle");
    }
    if (finished() != (kRuns - 1) * kTasksPerRun) throw std::runtime_error("not every quick agent finished");

    tester_->pumpWidget(kit::KuvoApp(
        {.home = engine::ColoredBox({.color = RenewalTokens::frameBackground,
                                     .child = AgentTeamPage({.controller = controller_, .projectPath = repo_.string()})}),
         .theme = RenewalTokens::theme(),
         .darkTheme = RenewalTokens::theme(),
         .themeMode = CoreThemeMode::dark}));
    tester_->pumpAndSettle();
  }

  ~PageBench() {
    fs::remove(flag_);
    try {
      run(feature_->close());
    } catch (...) {
    }
    feature_.reset();
    tester_.reset();
    clock_.reset();
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }

  void setStreaming(bool on) {
    if (on) {
      std::ofstream(flag_) << "";
    } else {
      fs::remove(flag_);
    }
    // Let the agents notice and the terminals take in what is already on its way.
    loopFor(300ms);
  }

  /// Runs the event loop for `span` of real time; returns how long it spent working.
  std::chrono::nanoseconds loopFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    std::chrono::nanoseconds busy{0};
    auto& context = tester_->loop().context();
    while (std::chrono::steady_clock::now() < end) {
      const auto start = std::chrono::steady_clock::now();
      context.restart();
      const auto handlers = context.poll();
      if (handlers > 0) {
        busy += std::chrono::steady_clock::now() - start;
      } else {
        std::this_thread::sleep_for(200us);
      }
    }
    return busy;
  }

  /// One frame of the whole page: rebuilt, laid out, painted and composited.
  std::chrono::nanoseconds frame() {
    auto& page = tester_->element(engine::find::byType<AgentTeamPage>());
    const auto start = std::chrono::steady_clock::now();
    page.markNeedsBuild();
    tester_->pump(16ms);
    return std::chrono::steady_clock::now() - start;
  }

  int tasks() const {
    int n = 0;
    for (const auto& r : controller_->runs()) n += static_cast<int>(r.tasks.size());
    return n;
  }

 private:
  int finished() const {
    int n = 0;
    for (const auto& r : controller_->runs()) {
      for (const auto& t : r.tasks) {
        if (t.status == TeamTaskStatus::review || t.status == TeamTaskStatus::failed) ++n;
      }
    }
    return n;
  }

  template <class T>
  T run(awaitable<T> work) {
    std::optional<T> out;
    std::exception_ptr failure;
    bool done = false;
    tester_->binding().spawn([](awaitable<T> work, std::optional<T>& out, std::exception_ptr& failure,
                                bool& done) -> awaitable<void> {
      try {
        out.emplace(co_await std::move(work));
      } catch (...) {
        failure = std::current_exception();
      }
      done = true;
    }(std::move(work), out, failure, done));
    if (!tester_->runAsync([&] { return done; }, 60s)) throw std::runtime_error("work did not end");
    if (failure) std::rethrow_exception(failure);
    return std::move(*out);
  }
  void run(awaitable<void> work) {
    run([](awaitable<void> work) -> awaitable<bool> {
      co_await std::move(work);
      co_return true;
    }(std::move(work)));
  }

  engine::ReducedMotion::Scope motion_{true};
  fs::path base_, repo_, flag_;
  std::unique_ptr<engine::WidgetTester> tester_;
  std::unique_ptr<platform::SystemClock> clock_;
  std::unique_ptr<AgentTeamFeature> feature_;
  AgentTeamController* controller_ = nullptr;
};

/// Made once and shared by both cases, so they measure the very same page.
PageBench& bench() {
  static PageBench page;
  return page;
}

void measure(benchmark::State& state, bool streaming) {
  auto& page = bench();
  page.setStreaming(streaming);
  std::vector<double> frames;
  std::chrono::nanoseconds loop{0};
  for (auto _ : state) {
    loop += page.loopFor(16ms);
    const auto took = page.frame();
    frames.push_back(std::chrono::duration<double, std::milli>(took).count());
    state.SetIterationTime(std::chrono::duration<double>(took).count());
  }
  std::sort(frames.begin(), frames.end());
  auto at = [&](double q) { return frames[std::min(frames.size() - 1, static_cast<std::size_t>(q * frames.size()))]; };
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  state.counters["loop_ms"] = std::chrono::duration<double, std::milli>(loop).count() / static_cast<double>(frames.size());
  state.counters["tasks"] = page.tasks();
  state.SetLabel(streaming ? "64 tasks, four agents streaming" : "64 tasks, all agents quiet");
}

void BM_AgentTeamPageFrameWhileFourAgentsStream(benchmark::State& state) { measure(state, true); }
void BM_AgentTeamPageFrameIdle(benchmark::State& state) { measure(state, false); }

BENCHMARK(BM_AgentTeamPageFrameWhileFourAgentsStream)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);
BENCHMARK(BM_AgentTeamPageFrameIdle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
