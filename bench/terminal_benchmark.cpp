// Terminal costs, each beside its baseline:
//  - a million lines of `seq` through a pseudo-terminal into a terminal session whose view
//    paints a frame every 16 ms, against the same bytes read from a bare pseudo-terminal
//    and dropped;
//  - a key typed into bash until the frame showing its echo is painted, against the same
//    key in a plain one-line text field.
#include "app/design/components/theme/theme.hpp"
#include "app/design/core/core_theme_presets.hpp"
#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/terminal/pty_terminal_backend.hpp"
#include "app/terminal/tarvik_xterm_session.hpp"
#include "app/terminal/tarvik_xterm_view.hpp"
#include "app/terminal/terminal_emulator.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "engine/editing/editable_text.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/headless/headless_host.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/services/text_input.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"

#include <boost/asio/io_context.hpp>
#include <benchmark/benchmark.h>

#include <chrono>

namespace tarvik {
namespace {

using namespace std::chrono_literals;

struct TerminalBench {
  platform::EventLoop loop;
  platform::SystemClock clock{loop.context()};
  ToolchainProcessLauncher launcher{
      loop.executor(),
      {.ptySpawner = std::make_shared<DesktopPtySpawner>(loop.executor(), clock),
       .parentEnvironment = EnvironmentMap{{"PATH", "/usr/bin:/bin"}, {"HOME", "/tmp"}, {"LANG", "C.UTF-8"}}}};
  engine::HeadlessHost host{loop, {.size = {800, 600}}};

  PtyLaunchRequest request(std::string executable, std::vector<std::string> arguments) {
    return {.process = {.executable = std::move(executable),
                        .arguments = std::move(arguments),
                        .workingDirectory = "/tmp",
                        .terminal = true,
                        .environment = {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}},
            .rows = 24,
            .columns = 80};
  }
  std::unique_ptr<TarvikXtermSession> session(PtyLaunchRequest r) {
    auto backend = loop.runUntilComplete(PtyTerminalBackend::start(launcher, std::move(r), clock));
    return std::make_unique<TarvikXtermSession>(std::move(backend), loop.executor(), clock);
  }
  void show(TarvikXtermSession& s, engine::FocusNode* focus = nullptr) {
    host.setRoot(kit::Theme({.data = kit::ThemeData::fromCore(CoreThemePresets::dark()),
                             .child = TarvikXtermView({.session = &s, .focusNode = focus})}));
    host.pumpFrame();
  }
  /// Runs the loop until `done`, painting a frame whenever one is wanted and 16 ms passed.
  void runPainting(const std::function<bool()>& done) {
    auto lastFrame = std::chrono::steady_clock::now();
    while (!done()) {
      loop.context().run_one_for(2ms);
      const auto now = std::chrono::steady_clock::now();
      if (now - lastFrame >= 16ms && host.frameRequested()) {
        host.pumpFrame();
        lastFrame = now;
      }
    }
    host.pumpFrame();
  }
};

// Candidate: `seq 1 1000000` into a session shown by its view.
void BM_SeqMillionLinesIntoPaintedSession(benchmark::State& state) {
  TerminalBench bench;
  for (auto _ : state) {
    auto s = bench.session(bench.request("/usr/bin/seq", {"1", "1000000"}));
    bench.show(*s);
    bench.runPainting([&] { return !s->isRunning() && s->terminal().screenText().find("1000000") != std::string::npos; });
    state.PauseTiming();
    bench.host.setRoot(engine::WidgetRef{});
    bench.loop.runUntilComplete(s->dispose());
    s.reset();
    bench.loop.poll();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SeqMillionLinesIntoPaintedSession)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Baseline: the same bytes read from a bare pseudo-terminal and dropped.
void BM_Baseline_SeqMillionLinesReadAndDropped(benchmark::State& state) {
  TerminalBench bench;
  for (auto _ : state) {
    auto handle = bench.loop.runUntilComplete(bench.launcher.startPty(bench.request("/usr/bin/seq", {"1", "1000000"})));
    auto output = handle->output();
    std::size_t bytes = 0;
    bench.loop.runUntilComplete([](platform::Stream<std::string> out, std::size_t& n) -> awaitable<void> {
      while (auto chunk = co_await out.next()) n += chunk->size();
    }(output, bytes));
    bench.loop.runUntilComplete(handle->exitCode());
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_Baseline_SeqMillionLinesReadAndDropped)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Candidate: a key typed into bash until the frame with its echo is painted.
void BM_KeyToPaintedEchoInBash(benchmark::State& state) {
  TerminalBench bench;
  auto s = bench.session(bench.request("/bin/bash", {"--norc", "--noprofile", "-i"}));
  engine::FocusNode focus{"terminal"};
  bench.show(*s, &focus);
  focus.requestFocus();
  bench.loop.poll();
  bench.host.pumpFrame();
  auto deadline = std::chrono::steady_clock::now() + 10s;
  const auto late = [&] { return std::chrono::steady_clock::now() > deadline; };
  bench.runPainting([&] { return late() || s->terminal().screenText().find("bash") != std::string::npos; });
  auto& dispatcher = bench.host.binding().platformDispatcher();
  const auto settle = [&] {
    const auto version = s->terminal().version();
    bench.runPainting([&] { return late() || s->terminal().version() != version; });
  };
  int typed = 0;
  for (auto _ : state) {
    deadline = std::chrono::steady_clock::now() + 5s;
    const auto version = s->terminal().version();
    dispatcher.handleTextInput(engine::TextCommitEvent{"x"});
    while (s->terminal().version() == version && !late()) bench.loop.context().run_one_for(1ms);
    if (late()) {
      state.SkipWithError("no echo");
      break;
    }
    bench.host.pumpFrame();
    state.PauseTiming();
    if (++typed % 32 == 0) {
      deadline = std::chrono::steady_clock::now() + 5s;
      s->terminal().sendText(std::string(1, '\x15'));  // Ctrl+U clears the line
      settle();
    }
    state.ResumeTiming();
  }
  bench.host.setRoot(engine::WidgetRef{});
  bench.loop.runUntilComplete(s->terminate(100ms));
  bench.loop.runUntilComplete(s->dispose());
}
BENCHMARK(BM_KeyToPaintedEchoInBash)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Baseline: the same key in a plain one-line text field.
void BM_Baseline_KeyInPlainTextField(benchmark::State& state) {
  platform::EventLoop loop;
  engine::HeadlessHost host{loop, {.size = {800, 600}}};
  engine::TextEditingController controller;
  engine::FocusNode node;
  host.setRoot(engine::EditableText({.controller = &controller, .focusNode = &node}));
  host.pumpFrame();
  node.requestFocus();
  loop.poll();
  host.pumpFrame();
  int typed = 0;
  for (auto _ : state) {
    host.binding().platformDispatcher().handleTextInput(engine::TextCommitEvent{"x"});
    host.pumpFrame();
    if (++typed % 32 == 0) {
      state.PauseTiming();
      controller.setText("");
      host.pumpFrame();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_Baseline_KeyInPlainTextField)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace tarvik

BENCHMARK_MAIN();
