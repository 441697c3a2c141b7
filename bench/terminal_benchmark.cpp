// Terminal costs, each beside its baseline:
//  - a million lines of `seq` through a pseudo-terminal into a terminal session whose view
//    paints a frame every 16 ms, against the same bytes read from a bare pseudo-terminal
//    and dropped, and the same into a session no view shows;
//  - a key typed into bash until the frame showing its echo is painted, against the same
//    key in a plain one-line text field;
//  - the same in the bottom pane while fifteen more sessions print without pause, against
//    the pane with the typed shell alone; and the same with keys 30 ms apart, so that the
//    sessions print between them. Counters give the longest and the mean frame and
//    how many terminal views the pane holds (one: hidden sessions are never painted).
//
// The floods are noisy by design: each iteration is one long `seq`, and the kernel moves
// pseudo-terminal output from writer to reader on its shared work queue, whose threads run
// on any core, not only the pinned ones, so a busy machine slows either case at random.
// `PaintedOverBareRead` therefore runs the two in pairs and gives each pair's ratio; read
// its median over a few repetitions. The counters show that every case took the whole
// output and that the painted one painted at the frame pacing (one frame per 16 ms).
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/terminal/pty_terminal_backend.hpp"
#include "app/terminal/sessions/bottom_pane.hpp"
#include "app/terminal/sessions/terminal_sessions.hpp"
#include "app/terminal/tarvik_xterm_session.hpp"
#include "app/terminal/tarvik_xterm_view.hpp"
#include "app/terminal/terminal_emulator.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "engine/editing/editable_text.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/headless/headless_host.hpp"
#include "engine/painting/text_layout.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/services/text_input.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <vector>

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

/// Lines that went through the terminal: a million from `seq`, and its exit notice.
double linesTaken(TerminalEmulator& t) { return double(t.droppedLines() + t.scrollbackSize() + t.rows()); }

void averaged(benchmark::State& state, const char* name, double total) {
  state.counters[name] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Flood {
  double seconds = 0;
  double frames = 0;
  double lines = 0;
};

/// `seq 1 1000000` into a new session, shown by its view when `painted`, until its last
/// line is on the screen. Disposing of the session afterwards is not timed.
Flood floodSession(TerminalBench& bench, bool painted) {
  const int framesBefore = bench.host.frameCount();
  const auto start = std::chrono::steady_clock::now();
  auto s = bench.session(bench.request("/usr/bin/seq", {"1", "1000000"}));
  if (painted) bench.show(*s);
  bench.runPainting([&] { return !s->isRunning() && s->terminal().screenText().find("1000000") != std::string::npos; });
  const Flood flood{secondsSince(start), double(bench.host.frameCount() - framesBefore), linesTaken(s->terminal())};
  // Each flood shapes its rows afresh, as the first flood of a program does.
  engine::clearTextLayoutCache();
  bench.host.setRoot(engine::WidgetRef{});
  bench.loop.runUntilComplete(s->dispose());
  s.reset();
  bench.loop.poll();
  return flood;
}

struct BareRead {
  double seconds = 0;
  double bytes = 0;
};

/// The same output read from a bare pseudo-terminal and dropped.
BareRead bareRead(TerminalBench& bench) {
  const auto start = std::chrono::steady_clock::now();
  auto handle = bench.loop.runUntilComplete(bench.launcher.startPty(bench.request("/usr/bin/seq", {"1", "1000000"})));
  auto output = handle->output();
  std::size_t bytes = 0;
  bench.loop.runUntilComplete([](platform::Stream<std::string> out, std::size_t& n) -> awaitable<void> {
    while (auto chunk = co_await out.next()) n += chunk->size();
  }(output, bytes));
  bench.loop.runUntilComplete(handle->exitCode());
  return {secondsSince(start), double(bytes)};
}

// Candidate: `seq 1 1000000` into a session shown by its view.
void BM_SeqMillionLinesIntoPaintedSession(benchmark::State& state) {
  TerminalBench bench;
  Flood total;
  for (auto _ : state) {
    const Flood flood = floodSession(bench, true);
    state.SetIterationTime(flood.seconds);
    total.frames += flood.frames;
    total.lines += flood.lines;
  }
  averaged(state, "frames", total.frames);
  averaged(state, "lines", total.lines);
}
BENCHMARK(BM_SeqMillionLinesIntoPaintedSession)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Candidate: the same into a session no view shows, as a tab in the background prints.
void BM_SeqMillionLinesIntoHiddenSession(benchmark::State& state) {
  TerminalBench bench;
  double lines = 0;
  for (auto _ : state) {
    const Flood flood = floodSession(bench, false);
    state.SetIterationTime(flood.seconds);
    lines += flood.lines;
  }
  averaged(state, "lines", lines);
}
BENCHMARK(BM_SeqMillionLinesIntoHiddenSession)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Baseline: the same bytes read from a bare pseudo-terminal and dropped.
void BM_Baseline_SeqMillionLinesReadAndDropped(benchmark::State& state) {
  TerminalBench bench;
  double bytes = 0;
  for (auto _ : state) {
    const BareRead read = bareRead(bench);
    state.SetIterationTime(read.seconds);
    bytes += read.bytes;
  }
  averaged(state, "bytes", bytes);
}
BENCHMARK(BM_Baseline_SeqMillionLinesReadAndDropped)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The painted flood over the bare read, pair by pair: each iteration runs both back to
// back, in turns first, so that the two meet the same load; the time is the painted one's.
void BM_SeqMillionLinesPaintedOverBareRead(benchmark::State& state) {
  TerminalBench bench;
  std::vector<double> ratios;
  for (auto _ : state) {
    const bool paintedFirst = ratios.size() % 2 == 1;
    Flood painted;
    if (paintedFirst) painted = floodSession(bench, true);
    const BareRead bare = bareRead(bench);
    if (!paintedFirst) painted = floodSession(bench, true);
    ratios.push_back(painted.seconds / bare.seconds);
    state.SetIterationTime(painted.seconds);
  }
  if (ratios.empty()) return;
  std::sort(ratios.begin(), ratios.end());
  state.counters["ratio_min"] = ratios.front();
  state.counters["ratio_median"] = ratios[ratios.size() / 2];
  state.counters["ratio_max"] = ratios.back();
}
BENCHMARK(BM_SeqMillionLinesPaintedOverBareRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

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

namespace tarvik {
namespace {

/// The bottom pane of a folder with `writers` sessions printing without pause and one
/// shell, active, that each iteration types a key into until the frame with its echo is
/// painted. With a `pause`, the loop runs that long between keys (untimed), as when a
/// person types: the other sessions print meanwhile.
void runPaneTyping(benchmark::State& state, int writers, platform::Duration pause = {}) {
  TerminalBench bench;
  TerminalSessionManager manager(bench.launcher, bench.loop.executor(), bench.clock,
                                 {.workspaceRoot = "/tmp",
                                  .shell = PosixLoginShell{"/bin/bash"},
                                  .environment = {{"PATH", "/usr/bin:/bin"}, {"HOME", "/tmp"}, {"LANG", "C.UTF-8"}}});
  for (int i = 0; i < writers; ++i) {
    bench.loop.runUntilComplete(manager.openCommand("yes 'compiling lib/src/widgets/page_view.dart ... done'",
                                                    "writer " + std::to_string(i), false, {}, std::nullopt, "/tmp"));
  }
  auto shell = bench.loop.runUntilComplete(manager.openShell());
  bench.host.setRoot(kit::KuvoApp({.home = TarvikBottomPane({.tab = BottomPaneTab::terminal, .manager = &manager}),
                                   .theme = kit::ThemeData::fromCore(CoreThemePresets::dark()),
                                   .themeMode = CoreThemeMode::dark}));
  bench.host.pumpFrame();
  TarvikXtermSession& session = *std::get<TerminalSessionAttached>(shell->status).session;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  const auto late = [&] { return std::chrono::steady_clock::now() > deadline; };
  bench.runPainting([&] { return late() || session.terminal().screenText().find('$') != std::string::npos ||
                                 session.terminal().screenText().find('#') != std::string::npos; });

  double longest = 0;
  double total = 0;
  int frames = 0;
  int typed = 0;
  for (auto _ : state) {
    deadline = std::chrono::steady_clock::now() + 5s;
    const auto version = session.terminal().version();
    session.terminal().sendText("x");
    while (session.terminal().version() == version && !late()) bench.loop.context().run_one_for(1ms);
    if (late()) {
      state.SkipWithError("no echo");
      break;
    }
    const auto start = std::chrono::steady_clock::now();
    bench.host.pumpFrame();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    longest = std::max(longest, ms);
    total += ms;
    ++frames;
    state.PauseTiming();
    if (++typed % 32 == 0) session.terminal().sendText(std::string(1, '\x15'));  // Ctrl+U clears the line
    if (pause > platform::Duration::zero()) {
      const auto resume = std::chrono::steady_clock::now() + pause;
      bench.runPainting([&] { return std::chrono::steady_clock::now() >= resume; });
    }
    state.ResumeTiming();
  }

  int views = 0;
  std::function<void(engine::Element&)> visit = [&](engine::Element& e) {
    if (dynamic_cast<const TarvikXtermView*>(&e.widget()) != nullptr) ++views;
    e.visitChildren(visit);
  };
  if (engine::Element* root = bench.host.binding().rootElement()) visit(*root);
  state.counters["frame_ms_max"] = longest;
  state.counters["frame_ms_mean"] = frames ? total / frames : 0;
  state.counters["terminal_views"] = views;
  state.counters["sessions"] = double(manager.entries().size());

  bench.host.setRoot(engine::WidgetRef{});
  bench.loop.runUntilComplete(manager.terminateAll());
  manager.dispose();
  bench.loop.poll();
}

}  // namespace

// Candidate: sixteen sessions, fifteen of them printing, the active shell typed into.
void BM_PaneKeyWithFifteenSessionsPrinting(benchmark::State& state) { runPaneTyping(state, 15); }
BENCHMARK(BM_PaneKeyWithFifteenSessionsPrinting)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(400);

// Baseline: the pane with the typed shell alone.
void BM_Baseline_PaneKeyWithOneSession(benchmark::State& state) { runPaneTyping(state, 0); }
BENCHMARK(BM_Baseline_PaneKeyWithOneSession)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(400);

// Candidate: the same with keys 30 ms apart, the fifteen sessions printing between them.
void BM_PaneKeyEvery30msWithFifteenSessionsPrinting(benchmark::State& state) {
  runPaneTyping(state, 15, std::chrono::milliseconds(30));
}
BENCHMARK(BM_PaneKeyEvery30msWithFifteenSessionsPrinting)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(100);

// Baseline: the pane with the typed shell alone, keys 30 ms apart.
void BM_Baseline_PaneKeyEvery30msWithOneSession(benchmark::State& state) {
  runPaneTyping(state, 0, std::chrono::milliseconds(30));
}
BENCHMARK(BM_Baseline_PaneKeyEvery30msWithOneSession)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(100);

}  // namespace tarvik

BENCHMARK_MAIN();
