// Opening a 5 MB file in the editor, as the workbench opens one: the read through the
// workspace's writer, the document registry, the document source the language client
// follows and the editor view with its grammar, from the request to the view settled
// (its colouring done). Reported: the longest single stretch the loop thread is busy
// meanwhile, against a 16 ms frame, and the time from the request to the first frame
// that shows the document.
#include "app/contracts/document_use_cases.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_document.hpp"
#include "app/editor/editor_document_source.hpp"
#include "app/editor/forge/tarvik_forge_surface.hpp"
#include "app/editor/tarvik_language_id.hpp"
#include "app/editor/tarvik_syntax_scheme.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_theme.hpp"
#include "app/workspace/human_edit_writer.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using BenchClock = std::chrono::steady_clock;

constexpr auto kPatience = 120s;
constexpr auto kFrame = 16ms;

/// A private folder under /tmp holding one 5 MB Dart file, removed at exit.
struct LargeFileFolder {
  fs::path path;
  LargeFileFolder() {
    std::string pattern = (fs::temp_directory_path() / "tarvik-editor-open-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
    fs::create_directories(path / "lib");
    std::string text;
    for (int i = 0; text.size() < 5u * 1024 * 1024; ++i) {
      text += "  final value" + std::to_string(i) + " = compute(" + std::to_string(i * 7) + ") + offset; // step\n";
    }
    std::ofstream(path / "lib/huge.dart") << text;
  }
  ~LargeFileFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

void needs(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("the benchmark never got there: ") + what);
}

/// Drives the tester's loop as the program does (handlers as they come; once none is
/// ready, the clock a frame on and a frame when one was asked for) and keeps the longest
/// single stretch the loop thread spent in one handler, one step of the clock or one frame.
struct LoopStretchMeter {
  engine::WidgetTester& tester;
  BenchClock::duration longest{};
  int overFrame = 0;

  template <typename F>
  void timed(F&& step) {
    const auto start = BenchClock::now();
    step();
    const auto took = BenchClock::now() - start;
    longest = std::max(longest, took);
    if (took > kFrame) ++overFrame;
  }

  /// Every ready handler, each timed on its own; when none was ready, the clock steps a
  /// frame on and a frame is drawn if one was asked for. False when nothing ran.
  bool turn() {
    auto& context = tester.loop().context();
    context.restart();
    bool ran = false;
    for (;;) {
      std::size_t handled = 0;
      timed([&] { handled = context.poll_one(); });
      if (handled == 0) break;
      ran = true;
    }
    if (ran) return true;
    timed([&] { tester.clock().advance(kFrame); });
    if (tester.host().frameRequested()) {
      timed([&] { tester.host().pumpFrame(); });
      return true;
    }
    return false;
  }

  /// Turns until `done` holds and then until nothing ran for `quiet` turns in a row. A
  /// quiet turn waits a little for work off the loop (the read, a build of the text).
  void runUntil(const std::function<bool()>& done, int quiet) {
    const auto deadline = BenchClock::now() + kPatience;
    int idle = 0;
    bool reached = done();
    while (!reached || idle < quiet) {
      needs(BenchClock::now() < deadline, "a settled loop");
      if (turn()) {
        idle = 0;
      } else {
        ++idle;
        // Waiting for work off the loop is no stretch of the loop's: the next turn times
        // each handler that came meanwhile on its own.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      if (!reached && done()) {
        reached = true;
        idle = 0;
      }
    }
  }
};

engine::WidgetRef editorOf(EditorDocument& document) {
  return kit::KuvoApp(
      {.home = engine::Builder({.builder = [&document](engine::BuildContext& context) -> engine::WidgetRef {
         const auto colour = [&](CoreColorToken token) {
           return kit::CoreColorToToolkit::toValue(kit::Theme::of(context).colorScheme().resolve(CoreColor(token)));
         };
         return TarvikEditorView({.document = &document.controller(),
                                  .chrome = {.primary = colour(CoreColorToken::primary),
                                             .secondary = colour(CoreColorToken::secondary),
                                             .onSurfaceVariant = colour(CoreColorToken::onSurfaceVariant),
                                             .surfaceContainer = colour(CoreColorToken::surfaceContainer),
                                             .outline = colour(CoreColorToken::outline)},
                                  .syntaxScheme = TarvikSyntaxScheme::dark(),
                                  .highlightModes = tarvikHighlightModesOf(document.buffer().languageId),
                                  .revealRequests = &document.revealedLine()});
       }}),
       .theme = views::TarvikTheme::dark(),
       .darkTheme = views::TarvikTheme::dark(),
       .themeMode = CoreThemeMode::dark});
}

// Candidate: the 5 MB file from the request to the settled editor showing it. Time: to
// the first frame with the document; counters: the longest loop stretch of the whole
// open (colouring included) against the 16 ms frame.
void BM_Open5MBFileInTheEditor(benchmark::State& state) {
  engine::ReducedMotion::Scope motion(true);
  views::ensureTarvikFontsRegistered();
  static LargeFileFolder folder;
  const std::string pathKey = "lib/huge.dart";
  engine::WidgetTester t{{1100, 680}};
  HumanEditWriter writer(folder.path);
  const OpenDocumentUseCase useCase(writer);
  DocumentBufferRegistry registry(t.clock());
  EditorDocumentSource source(registry, [&](const std::string& key) { return "file://" + (folder.path / key).string(); });
  std::size_t pushedBytes = 0;
  auto listening = source.changes().listen([&](const TextDocumentSnapshot& s) { pushedBytes = s.text.size(); });
  t.pumpWidget(engine::SizedBox({}));

  BenchClock::duration longest{};
  int overFrame = 0;
  for (auto _ : state) {
    LoopStretchMeter meter{t};
    std::optional<OpenDocumentOutcome> outcome;
    const auto start = BenchClock::now();
    auto open = [&]() -> awaitable<void> {
      outcome = co_await openDocumentInto("huge.dart", [] { return true; }, tarvikLanguageIdOf("huge.dart"), useCase,
                                          pathKey, registry);
    };
    t.loop().spawn(open());
    meter.runUntil([&] { return outcome.has_value(); }, 0);
    const auto* opened = std::get_if<DocumentOpened>(&*outcome);
    needs(opened != nullptr, "an open document");
    meter.timed([&] { t.pumpWidget(editorOf(*opened->document)); });
    const auto shown = BenchClock::now();
    meter.runUntil([] { return true; }, 100);
    state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
    longest = std::max(longest, meter.longest);
    overFrame += meter.overFrame;

    t.pumpWidget(engine::SizedBox({}));
    registry.release(pathKey, true);
    t.pumpAndSettle();
  }
  needs(pushedBytes > 0, "a pushed snapshot");
  state.counters["longest_loop_stretch_ms"] = std::chrono::duration<double, std::milli>(longest).count();
  state.counters["frame_ms"] = double(kFrame.count());
  state.counters["stretches_over_frame"] = overFrame;
}
BENCHMARK(BM_Open5MBFileInTheEditor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tarvik

BENCHMARK_MAIN();
