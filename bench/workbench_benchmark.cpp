// The workbench's costs, each beside a baseline in the same run:
// - opening a generated folder of 100,000 files: to the first frame with the root rows,
//   and to the name index the explorer finds files in, against `rg --files` listing the
//   same tree;
// - a key press, from the typed character to the painted frame, in a 10,000-line file open
//   in the full workbench (explorer, a running terminal, 1,000 problems), against the bare
//   editor view of the same text with the same grammar colours (an uncoloured line is
//   shaped as one run and costs about a third less); BM_KeyPressInTheWorkbenchVsTheEditorView
//   types into both in the same iterations and reports each repetition's ratio.
//
// - the same key with a screen reader listening on the desktop's accessibility bus (the
//   semantics tree published after each frame, its changes sent as events), and with the
//   accessibility service present but no reader on, against the key without either;
//
// - an idle open workbench in a real window under a private Xvfb display: the CPU time the
//   process uses over 10 s (skipped without Xvfb).
//
// The folder has no .git, so the workbench and rg both judge by the root .gitignore alone.
// Paragraph layouts are cached process-wide by content, so every measured key starts with
// that cache empty.
#include "app/shell/explorer_loads.hpp"
#include "app/shell/explorer_tree.hpp"
#include "app/shell/tarvik_workbench.hpp"
#include "app/shell/workbench_services.hpp"

#include "app/contracts/contract_registry.hpp"
#include "app/contracts/language_service_ports.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/editor/code_line_editing_controller.hpp"
#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_document.hpp"
#include "app/editor/editor_session_bloc.hpp"
#include "app/editor/forge/tarvik_forge_surface.hpp"
#include "app/editor/tarvik_diagnostics_sink.hpp"
#include "app/editor/tarvik_language_id.hpp"
#include "app/editor/tarvik_semantic_token_sink.hpp"
#include "app/editor/tarvik_syntax_scheme.hpp"
#include "app/language/editor/problems_bloc.hpp"
#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/terminal/sessions/terminal_sessions.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/views/tarvik_command.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
#include "app/workspace/workspace_scanner.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/private_display.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/painting/text_layout.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/window/semantics_publisher.hpp"
#include "engine/window/window_host.hpp"
#include "platform/async/clock.hpp"
#include "platform/atspi/atspi_bridge.hpp"
#include "platform/atspi/atspi_test_support.hpp"
#include "platform/dbus/dbus_test_support.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using BenchClock = std::chrono::steady_clock;

constexpr engine::Size kWorkbenchWindow{1100, 680};
constexpr auto kPatience = 120s;

/// A private folder under /tmp, removed at exit.
struct BenchFolder {
  fs::path path;
  BenchFolder() {
    std::string pattern = (fs::temp_directory_path() / "tarvik-workbench-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
    fs::create_directories(path / "home");
  }
  ~BenchFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

BenchFolder& benchFolder() {
  static BenchFolder folder;
  return folder;
}

void writeText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

/// 100,000 small files: 10 top folders of 10 folders of 1,000 files, and a few at the root.
const fs::path& largeProject() {
  static const fs::path root = [] {
    const fs::path dir = benchFolder().path / "large";
    writeText(dir / "README.md", "# large\n");
    writeText(dir / ".gitignore", "build/\n");
    for (int a = 0; a < 10; ++a) {
      for (int b = 0; b < 10; ++b) {
        const fs::path folder = dir / ("pkg" + std::to_string(a)) / ("mod" + std::to_string(b));
        fs::create_directories(folder);
        for (int c = 0; c < 1000; ++c) {
          std::ofstream(folder / ("file" + std::to_string(c) + ".dart")) << "// " << c << '\n';
        }
      }
    }
    return dir;
  }();
  return root;
}

std::string dartLine(int i) {
  return "  final value" + std::to_string(i) + " = compute(" + std::to_string(i * 7) + ") + offset; // step";
}

std::string dartLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += dartLine(i);
    text += '\n';
  }
  return text;
}

/// A small project with one 10,000-line file.
const fs::path& typingProject() {
  static const fs::path root = [] {
    const fs::path dir = benchFolder().path / "typing";
    writeText(dir / "README.md", "# typing\n");
    writeText(dir / "lib/big.dart", dartLines(10'000));
    return dir;
  }();
  return root;
}

/// The workbench's outside: a launcher with pseudo-terminals whose children see a private
/// home, the two sinks and the preferences.
struct WorkbenchHost {
  engine::WidgetTester tester{kWorkbenchWindow};
  platform::SystemClock systemClock{tester.loop().context()};
  std::unique_ptr<ToolchainProcessLauncher> launcher;
  std::unique_ptr<platform::PreferencesStore> preferences;
  ContractRegistry contracts;
  int opened = 0;

  WorkbenchHost() {
    views::registerTarvikIcons();
    views::ensureTarvikFontsRegistered();
    const fs::path home = benchFolder().path / "home";
    ToolchainProcessLauncher::Options options;
    options.parentEnvironment = EnvironmentMap{{"PATH", "/usr/bin:/bin"}, {"HOME", home.string()}};
    options.ptySpawner = std::make_shared<DesktopPtySpawner>(tester.loop().executor(), systemClock);
    launcher = std::make_unique<ToolchainProcessLauncher>(tester.loop().executor(), options);
    preferences = platform::PreferencesStore::openBlocking(tester.loop().executor(),
                                                           benchFolder().path / ("preferences-" + std::to_string(::getpid())));
    contracts.registerContract<ProcessLauncher>(std::shared_ptr<ProcessLauncher>(launcher.get(), [](auto*) {}));
    contracts.registerContract<DiagnosticsSink>(std::make_shared<TarvikDiagnosticsSink>());
    contracts.registerContract<SemanticTokenSink>(std::make_shared<TarvikSemanticTokenSink>());
  }

  std::string key() const { return "bench.workbench." + std::to_string(opened); }

  /// Shows a new workbench over `folder` (a new key: a new state, as the owner does).
  void open(const fs::path& folder) {
    ++opened;
    tester.pumpWidget(kit::KuvoApp({.home = TarvikWorkbench({.key = engine::ValueKey(key()),
                                                             .executor = tester.loop().executor(),
                                                             .clock = &tester.clock(),
                                                             .folder = folder,
                                                             .contracts = &contracts,
                                                             .preferences = preferences.get(),
                                                             .isTrusted = [](fs::path) -> awaitable<bool> {
                                                               co_return false;
                                                             }}),
                                    .theme = views::TarvikTheme::dark(),
                                    .darkTheme = views::TarvikTheme::dark(),
                                    .themeMode = CoreThemeMode::dark}));
  }
  TarvikWorkbenchState& state() { return tester.state<TarvikWorkbenchState>(engine::find::byKey(engine::ValueKey(key()))); }

  /// Takes the workbench away and lets its children end.
  void close() {
    tester.pumpWidget(engine::SizedBox({}));
    tester.runAsync([] { return false; }, 300ms);
  }
};

/// Runs the loop as the program does, waking as soon as work arrives (the tester's own
/// wait sleeps a millisecond between polls, which a walk of many folders would add up),
/// until `done` holds; false after `kPatience`.
bool runLoopUntil(engine::WidgetTester& tester, const std::function<bool()>& done) {
  auto& context = tester.loop().context();
  const auto deadline = BenchClock::now() + kPatience;
  while (!done()) {
    if (BenchClock::now() > deadline) return false;
    context.restart();
    context.run_one_for(std::chrono::milliseconds(5));
  }
  return true;
}

void needs(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("the benchmark never got there: ") + what);
}

// Candidate: a new workbench over the large folder to the first frame showing its root rows.
void BM_OpenLargeFolderToRootRows(benchmark::State& state) {
  engine::ReducedMotion::Scope motion(true);
  const fs::path& folder = largeProject();
  WorkbenchHost host;
  for (auto _ : state) {
    const auto start = BenchClock::now();
    host.open(folder);
    auto& tree = host.state().explorerTree();
    needs(runLoopUntil(host.tester, [&] { return tree.outline() != nullptr; }), "rows");
    host.tester.pump();
    const auto end = BenchClock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    host.close();
  }
}
BENCHMARK(BM_OpenLargeFolderToRootRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Candidate: a new workbench over the large folder until the name index of every file is
// built, as the explorer builds it once a name is typed into its find field.
void BM_OpenLargeFolderToNameIndex(benchmark::State& state) {
  engine::ReducedMotion::Scope motion(true);
  const fs::path& folder = largeProject();
  WorkbenchHost host;
  std::size_t files = 0;
  for (auto _ : state) {
    const auto start = BenchClock::now();
    host.open(folder);
    // Found once: looking it up walks the whole tree.
    auto& workbench = host.state();
    auto& tree = workbench.explorerTree();
    auto& loads = workbench.explorerLoads();
    needs(runLoopUntil(host.tester, [&] { return tree.scanner() && tree.ignoreMatcher(); }), "scanner");
    auto scanner = tree.scanner();
    auto matcher = tree.ignoreMatcher();
    loads.ensureFileIndex([scanner, matcher] { return searchableFiles(scanner, matcher); });
    needs(runLoopUntil(host.tester, [&] { return loads.fileIndex().has_value(); }), "index");
    const auto end = BenchClock::now();
    files = loads.fileIndex()->size();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    host.close();
  }
  state.counters["files"] = double(files);
}
BENCHMARK(BM_OpenLargeFolderToNameIndex)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Baseline: rg listing every file of the same tree.
void BM_Baseline_RgFilesOfLargeFolder(benchmark::State& state) {
  const fs::path& folder = largeProject();
  const std::string command = "rg --files --no-messages '" + folder.string() + "' > /dev/null";
  for (auto _ : state) {
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("rg --files failed");
      break;
    }
  }
}
BENCHMARK(BM_Baseline_RgFilesOfLargeFolder)->Unit(benchmark::kMillisecond)->Iterations(5);

void forgetLaidOutText(benchmark::State& state) {
  state.PauseTiming();
  engine::clearTextLayoutCache();
  state.ResumeTiming();
}

/// Types `x` into the focused editor `typed` times, resetting the document every 32 keys;
/// each frame moves the clock by `frameTime`, and `afterFrame` runs after it, as a window
/// host's frame end does.
void typeInto(benchmark::State& state, engine::WidgetTester& tester, CodeLineEditingController& document,
              const std::function<void()>& afterFrame = {},
              std::chrono::milliseconds frameTime = std::chrono::milliseconds(0)) {
  document.setSelection(CodeLineSelection::collapsed(5'000, 20));
  tester.pump();
  const CodeLineEditingValue start = document.value();
  int typed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (++typed % 32 == 0) {
      document.setValue(start);
      tester.pump();
    }
    state.ResumeTiming();
    forgetLaidOutText(state);
    tester.dispatcher().handleTextInput(engine::TextCommitEvent{"x"});
    tester.pump(frameTime);
    if (afterFrame) afterFrame();
  }
}

/// The workbench over the typing project with the 10,000-line file open and focused, the
/// explorer, a running terminal and 1,000 problems of that file in the problems list.
void showTypingWorkbench(WorkbenchHost& host) {
  const fs::path& folder = typingProject();
  auto& t = host.tester;
  host.open(folder);
  needs(t.runAsync([&] {
    auto& s = host.state();
    return s.services().scope() && s.services().scope()->opened().size() == WorkspaceScope::kStartOrder.size() &&
           s.explorerTree().outline();
  }, kPatience), "services");
  host.state().services().session()->add(OpenDocumentRequested{"lib/big.dart", "big.dart"});
  needs(t.runAsync([&] { return host.state().services().registry()->isOpen("lib/big.dart"); }, kPatience), "document");
  t.pumpAndSettle();

  host.state().commands().find("terminal.new")->invokeAllowed();
  needs(t.runAsync([&] {
    auto* terminals = host.state().services().terminals();
    return terminals && !terminals->runningNames().empty();
  }, kPatience), "terminal");

  std::vector<Diagnostic> problems;
  for (int i = 0; i < 1000; ++i) {
    problems.push_back(Diagnostic{.range = DiagnosticRange{.startLine = i * 10, .startCharacter = 2, .endLine = i * 10, .endCharacter = 8},
                                  .severity = i % 2 ? DiagnosticSeverity::warning : DiagnosticSeverity::error,
                                  .message = "problem " + std::to_string(i)});
  }
  auto& sink = host.contracts.get<DiagnosticsSink>();
  sink.publish("file://" + (folder / "lib/big.dart").string(), std::move(problems));
  for (int i = 0; i < 20; ++i) {
    t.pump(ProblemsBloc::kRefreshInterval);
    if (host.state().services().problems()->state().entries.size() >= 1000) break;
  }
  needs(host.state().services().problems()->state().entries.size() >= 1000, "problems");
  t.pumpAndSettle();

  t.tap(engine::find::byKey(engine::ValueKey(std::string("tarvik.editor.body"))));
  t.pumpAndSettle();
}

/// The bare editor view of the same text, coloured by the same grammar as the workbench
/// colours the file, alone in a window of the same size, focused.
struct BareEditor {
  CodeLineEditingController document{dartLines(10'000)};
  engine::FocusNode focus{"tarvik.editor.body"};
  engine::WidgetTester t{kWorkbenchWindow};

  BareEditor() {
    views::ensureTarvikFontsRegistered();
    t.pumpWidget(kit::KuvoApp(
        {.home = engine::Builder({.builder = [this](engine::BuildContext& context) -> engine::WidgetRef {
           const auto colour = [&](CoreColorToken token) {
             return kit::CoreColorToToolkit::toValue(kit::Theme::of(context).colorScheme().resolve(CoreColor(token)));
           };
           return TarvikEditorView({.key = engine::ValueKey(std::string("tarvik.editor.body")),
                                    .document = &document,
                                    .chrome = {.primary = colour(CoreColorToken::primary),
                                               .secondary = colour(CoreColorToken::secondary),
                                               .onSurfaceVariant = colour(CoreColorToken::onSurfaceVariant),
                                               .surfaceContainer = colour(CoreColorToken::surfaceContainer),
                                               .outline = colour(CoreColorToken::outline)},
                                    .syntaxScheme = TarvikSyntaxScheme::dark(),
                                    .highlightModes = tarvikHighlightModesForFile("big.dart"),
                                    .focusNode = &focus});
         }}),
         .theme = views::TarvikTheme::dark(),
         .darkTheme = views::TarvikTheme::dark(),
         .themeMode = CoreThemeMode::dark}));
    t.pumpAndSettle();
    t.tap(engine::find::byKey(engine::ValueKey(std::string("tarvik.editor.body"))));
    t.pumpAndSettle();
  }
};

/// Types `x` into a focused editor one key at a time, in the middle of the file, resetting
/// the document every 32 keys; the laid-out text is forgotten before each timed key.
struct KeyTyping {
  KeyTyping(engine::WidgetTester& tester, CodeLineEditingController& document) : tester(tester), document(document) {
    document.setSelection(CodeLineSelection::collapsed(5'000, 20));
    tester.pump();
    start = document.value();
  }

  /// One key to its painted frame, in seconds.
  double typeOne() {
    if (++typed % 32 == 0) {
      document.setValue(start);
      tester.pump();
    }
    engine::clearTextLayoutCache();
    const auto t0 = BenchClock::now();
    tester.dispatcher().handleTextInput(engine::TextCommitEvent{"x"});
    tester.pump();
    return std::chrono::duration<double>(BenchClock::now() - t0).count();
  }

  engine::WidgetTester& tester;
  CodeLineEditingController& document;
  CodeLineEditingValue start;
  int typed = 0;
};

/// Who is on the accessibility bus while keys are typed.
enum class Reader { noService, serviceWithoutReader, readerListening };

/// A key in the middle of the 10,000-line file in the full workbench, with the explorer, a
/// running terminal and 1,000 problems of that file in the problems list; `reader` says
/// who is on the accessibility bus, and each frame takes `frameTime` of the clock.
void keyPressInTheWorkbench(benchmark::State& state, Reader reader, std::chrono::milliseconds frameTime) {
  engine::ReducedMotion::Scope motion(true);
  // The service on a bus of the benchmark's own: started before the workbench, as a
  // desktop session has it.
  std::optional<platform::dbus_testing::PrivateSessionBus> bus;
  std::optional<platform::atspi_testing::AccessibilityService> service;
  if (reader != Reader::noService) {
    bus.emplace();
    service.emplace();
  }
  WorkbenchHost host;
  auto& t = host.tester;
  showTypingWorkbench(host);
  std::unique_ptr<engine::SemanticsPublisher> publisher;
  std::shared_ptr<platform::DbusConnection> readerBus;
  if (service) {
    publisher = std::make_unique<engine::SemanticsPublisher>(t.binding(), t.loop().executor(), [] {
      return engine::WindowPlacement{.title = "Tarvik", .size = kWorkbenchWindow};
    });
    publisher->start();
    t.runAsync([] { return false; }, 300ms);
    needs(!publisher->publishing(), "nothing published without a reader");
  }
  if (reader == Reader::readerListening) {
    service->setScreenReaderEnabled(true);
    needs(t.runAsync([&] { return publisher->publishing(); }, kPatience), "published");
    // A reader's own connection, listening for what screen readers listen to.
    auto connected = t.loop().runUntilComplete(platform::DbusConnection::connect(t.loop().executor(), service->busAddress()));
    readerBus = std::get<std::shared_ptr<platform::DbusConnection>>(std::move(connected));
    for (const char* event : {"object:", "focus:"}) {
      t.loop().runUntilComplete(readerBus->call(
          {"org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry", "RegisterEvent",
           platform::DbusVariant::adopt(g_variant_new("(s@ass)", event, g_variant_new_strv(nullptr, 0), ""))}));
    }
    t.runAsync([] { return false; }, 300ms);
  }
  auto document = host.state().services().registry()->find("lib/big.dart");
  const std::uint64_t generation = t.binding().semanticsOwner().generation();
  typeInto(
      state, t, document->controller(),
      [&] {
        if (publisher) publisher->frameDrawn();
      },
      frameTime);
  state.counters["published"] = publisher && publisher->publishing() ? 1 : 0;
  // The share of frames whose semantics tree changed (and was sent in that frame).
  state.counters["tree_changes"] = benchmark::Counter(
      double(t.binding().semanticsOwner().generation() - generation), benchmark::Counter::kAvgIterations);
  publisher.reset();
  state.counters["problems"] = double(host.state().services().problems()->state().entries.size());
  host.close();
}

// Candidate: a key in the middle of the 10,000-line file in the full workbench, with the
// explorer, a running terminal and 1,000 problems of that file in the problems list.
void BM_KeyPressIn10000LineFileInTheWorkbench(benchmark::State& state) {
  keyPressInTheWorkbench(state, Reader::noService, std::chrono::milliseconds(0));
}
BENCHMARK(BM_KeyPressIn10000LineFileInTheWorkbench)->Unit(benchmark::kMicrosecond);

// The same key at 60 frames a second, with nobody on the accessibility bus (the baseline),
// with the service but no screen reader on, and with a screen reader listening.
void BM_KeyPressInTheWorkbenchAt60Hz(benchmark::State& state) {
  keyPressInTheWorkbench(state, Reader(state.range(0)), std::chrono::milliseconds(16));
}
BENCHMARK(BM_KeyPressInTheWorkbenchAt60Hz)
    ->ArgName("reader")
    ->Arg(int(Reader::noService))
    ->Arg(int(Reader::serviceWithoutReader))
    ->Arg(int(Reader::readerListening))
    ->Unit(benchmark::kMicrosecond);

// Baseline: the bare editor view of the same text, alone in a window of the same size.
void BM_Baseline_KeyPressIn10000LineFileInTheEditorView(benchmark::State& state) {
  engine::ReducedMotion::Scope motion(true);
  BareEditor bare;
  typeInto(state, bare.t, bare.document);
}
BENCHMARK(BM_Baseline_KeyPressIn10000LineFileInTheEditorView)->Unit(benchmark::kMicrosecond);

// The workbench's key and the bare editor's in the same iterations, which goes first
// swapped every iteration; each repetition reports its own ratio (goal: at most 1.2).
void BM_KeyPressInTheWorkbenchVsTheEditorView(benchmark::State& state) {
  engine::ReducedMotion::Scope motion(true);
  WorkbenchHost host;
  showTypingWorkbench(host);
  auto document = host.state().services().registry()->find("lib/big.dart");
  BareEditor bare;
  KeyTyping workbench(host.tester, document->controller());
  KeyTyping editor(bare.t, bare.document);
  double workbenchSeconds = 0;
  double editorSeconds = 0;
  bool workbenchFirst = true;
  for (auto _ : state) {
    if (workbenchFirst) {
      workbenchSeconds += workbench.typeOne();
      editorSeconds += editor.typeOne();
    } else {
      editorSeconds += editor.typeOne();
      workbenchSeconds += workbench.typeOne();
    }
    workbenchFirst = !workbenchFirst;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["workbench_us"] = workbenchSeconds / n * 1e6;
  state.counters["editor_us"] = editorSeconds / n * 1e6;
  state.counters["ratio"] = workbenchSeconds / editorSeconds;
  host.close();
}
BENCHMARK(BM_KeyPressInTheWorkbenchVsTheEditorView)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);


double processCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// An open workbench left alone in a real window: what it costs to do nothing for 10 s,
// with nobody on the accessibility bus (the baseline), with the service but no screen
// reader on, and with a screen reader listening to every event.
void BM_IdleWorkbenchUnderXvfbFor10Seconds(benchmark::State& state) {
  const Reader reader = Reader(state.range(0));
  const engine::PrivateDisplay& display = engine::PrivateDisplay::shared();
  if (!display.ready()) {
    state.SkipWithError(display.problem().c_str());
    return;
  }
  const engine::PrivateDisplay::Use onDisplay(display);
  std::optional<platform::dbus_testing::PrivateSessionBus> bus;
  std::optional<platform::atspi_testing::AccessibilityService> service;
  if (reader != Reader::noService) {
    bus.emplace();
    service.emplace();
  }
  if (reader == Reader::readerListening) service->setScreenReaderEnabled(true);
  views::registerTarvikIcons();
  views::ensureTarvikFontsRegistered();
  platform::EventLoop loop;
  platform::SystemClock clock{loop.context()};
  ToolchainProcessLauncher::Options options;
  options.parentEnvironment =
      EnvironmentMap{{"PATH", "/usr/bin:/bin"}, {"HOME", (benchFolder().path / "home").string()}};
  options.ptySpawner = std::make_shared<DesktopPtySpawner>(loop.executor(), clock);
  ToolchainProcessLauncher launcher(loop.executor(), options);
  auto preferences =
      platform::PreferencesStore::openBlocking(loop.executor(), benchFolder().path / "idle-preferences.json");
  ContractRegistry contracts;
  contracts.registerContract<ProcessLauncher>(std::shared_ptr<ProcessLauncher>(&launcher, [](auto*) {}));
  contracts.registerContract<DiagnosticsSink>(std::make_shared<TarvikDiagnosticsSink>());
  contracts.registerContract<SemanticTokenSink>(std::make_shared<TarvikSemanticTokenSink>());
  {
    engine::WindowHost host{loop,
                            {.title = "Tarvik workbench",
                             .size = kWorkbenchWindow,
                             .devicePixelRatio = 1.0,
                             .publishSemantics = reader != Reader::noService}};
    host.setRoot(engine::DefaultShortcutsAndActions(
        {.child = kit::KuvoApp({.home = TarvikWorkbench({.key = engine::ValueKey(std::string("bench.idle")),
                                                         .executor = loop.executor(),
                                                         .clock = &clock,
                                                         .folder = typingProject(),
                                                         .contracts = &contracts,
                                                         .preferences = preferences.get(),
                                                         .isTrusted = [](fs::path) -> awaitable<bool> {
                                                           co_return false;
                                                         }}),
                                .theme = views::TarvikTheme::dark(),
                                .darkTheme = views::TarvikTheme::dark(),
                                .themeMode = CoreThemeMode::dark})}));
    // Opening settles first: services, the tree, git and the language server's absence.
    loop.context().run_for(std::chrono::seconds(5));
    std::shared_ptr<platform::DbusConnection> readerBus;
    if (reader == Reader::readerListening) {
      needs(host.semanticsPublisher() && host.semanticsPublisher()->publishing(), "published");
      auto connected = loop.runUntilComplete(platform::DbusConnection::connect(loop.executor(), service->busAddress()));
      readerBus = std::get<std::shared_ptr<platform::DbusConnection>>(std::move(connected));
      for (const char* event : {"object:", "focus:"}) {
        platform::DbusMethodCall listen{
            "org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry", "RegisterEvent",
            platform::DbusVariant::adopt(g_variant_new("(s@ass)", event, g_variant_new_strv(nullptr, 0), ""))};
        loop.runUntilComplete(readerBus->call(std::move(listen)));
      }
      loop.context().run_for(std::chrono::seconds(1));
      needs(host.semanticsPublisher()->bridge().wants("focus:"), "reader listening");
    }
    for (auto _ : state) {
      const int frames = host.frameCount();
      const double before = processCpuSeconds();
      loop.context().run_for(std::chrono::seconds(10));
      state.counters["cpu_ms"] = (processCpuSeconds() - before) * 1000;
      state.counters["frames"] = double(host.frameCount() - frames);
      state.SetIterationTime(10);
    }
    state.counters["published"] = host.semanticsPublisher() && host.semanticsPublisher()->publishing() ? 1 : 0;
    host.setRoot(engine::SizedBox({}));
    loop.context().run_for(std::chrono::milliseconds(300));
  }
}
BENCHMARK(BM_IdleWorkbenchUnderXvfbFor10Seconds)
    ->ArgName("reader")
    ->Arg(int(Reader::noService))
    ->Arg(int(Reader::serviceWithoutReader))
    ->Arg(int(Reader::readerListening))
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tarvik

BENCHMARK_MAIN();
