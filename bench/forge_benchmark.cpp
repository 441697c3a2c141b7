// The code control's costs, each beside a baseline in the same run:
// - a key press, from the typed character to the painted frame, in a 10,000-line and a
//   100,000-line document, against the engine's plain multi-line text field holding only
//   the lines in view;
// - scrolling one page of a long document to its painted frame;
// - opening a 50 MB file to its first painted frame, against reading the file alone.
//
// Paragraph layouts are cached process-wide by content, so every measured key or page
// starts with that cache empty, as when the user types or scrolls to text not seen yet.
// Both key press candidates keep their own per-line layouts, as they do in use.
#include "app/editor/code_line_editing_controller.hpp"
#include "app/editor/forge/forge_editor.hpp"
#include "app/editor/forge/tarvik_forge_surface.hpp"
#include "app/editor/tarvik_editor_theme.hpp"
#include "engine/editing/editable_text.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/headless/headless_host.hpp"
#include "engine/painting/text_layout.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tarvik {
namespace {

constexpr engine::Size kForgeWindow{800, 600};
// 600 units of 21-unit lines.
constexpr int kForgeVisibleLines = 29;

std::string dartLine(int i) {
  return "  final value" + std::to_string(i) + " = compute(" + std::to_string(i * 7) + ") + offset; // step";
}

std::string dartLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += dartLine(i);
    if (i + 1 < count) text += '\n';
  }
  return text;
}

void forgeForgetLaidOutText(benchmark::State& state) {
  state.PauseTiming();
  engine::clearTextLayoutCache();
  state.ResumeTiming();
}

struct Typing {
  platform::EventLoop loop;
  engine::HeadlessHost host{loop, {.size = kForgeWindow}};

  void press() {
    host.binding().platformDispatcher().handleTextInput(engine::TextCommitEvent{"x"});
    host.pumpFrame();
  }
};

const TarvikSyntaxScheme& forgeScheme() { return TarvikSyntaxScheme::dark(); }

// Candidate: a key in the middle of a long document in the editor surface: the control,
// the mirror into the document and the document's history.
void BM_ForgeKeyPressInDocument(benchmark::State& state) {
  const int lines = int(state.range(0));
  // Declared before the host, so that the widget tree goes before what it shows.
  CodeLineEditingController document(dartLines(lines));
  engine::FocusNode shell("shell");
  Typing t;
  t.host.setRoot(TarvikForgeSurface({.document = &document,
                                     .syntaxScheme = forgeScheme(),
                                     .editorStyle = TarvikEditorTheme::toEditorStyle({}, {}, forgeScheme()),
                                     .shellFocusNode = &shell}));
  t.host.pumpFrame();
  shell.requestFocus();
  t.loop.poll();
  t.host.pumpFrame();
  document.setSelection(CodeLineSelection::collapsed(lines / 2, 20));
  t.host.pumpFrame();
  const CodeLineEditingValue start = document.value();
  int typed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (++typed % 32 == 0) {
      document.setValue(start);
      t.host.pumpFrame();
    }
    state.ResumeTiming();
    forgeForgetLaidOutText(state);
    t.press();
  }
}
BENCHMARK(BM_ForgeKeyPressInDocument)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// The control alone, without a document behind it: what typing costs before the
// document's own bookkeeping is added.
void BM_ForgeControlKeyPress(benchmark::State& state) {
  const int lines = int(state.range(0));
  ForgeController controller(dartLines(lines));
  ForgeScrollController scroll;
  engine::FocusNode node("input");
  Typing t;
  t.host.setRoot(ForgeEditor({.controller = &controller,
                              .scrollController = &scroll,
                              .focusNode = &node,
                              .look = forgeLookOf(TarvikEditorTheme::toEditorStyle({}, {}, forgeScheme()), forgeScheme())}));
  t.host.pumpFrame();
  node.requestFocus();
  t.loop.poll();
  t.host.pumpFrame();
  const int row = lines / 2;
  const int middle = controller.text().offsetOf({row, 20});
  controller.setSelection({middle, middle});
  t.host.pumpFrame();
  int typed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (++typed % 32 == 0) {
      controller.replaceLines(row, 1, {dartLine(row)});
      controller.setSelection({middle, middle});
      t.host.pumpFrame();
    }
    state.ResumeTiming();
    forgeForgetLaidOutText(state);
    t.press();
  }
}
BENCHMARK(BM_ForgeControlKeyPress)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// Baseline: the engine's multi-line text field holding just the lines in view.
void BM_Baseline_KeyPressInPlainFieldOfVisibleLines(benchmark::State& state) {
  engine::TextEditingController controller;
  engine::FocusNode node;
  Typing t;
  const std::string text = dartLines(kForgeVisibleLines);
  controller.setText(text);
  t.host.setRoot(engine::DefaultTextEditingShortcuts(
      {.child = engine::EditableText({.controller = &controller, .focusNode = &node, .maxLines = kForgeVisibleLines})}));
  t.host.pumpFrame();
  node.requestFocus();
  t.loop.poll();
  t.host.pumpFrame();
  controller.setSelection(engine::TextSelection::collapsed(int(text.find('\n', text.size() / 2))));
  t.host.pumpFrame();
  const engine::TextEditingValue start = controller.value();
  int typed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (++typed % 32 == 0) {
      controller.setValue(start);
      t.host.pumpFrame();
    }
    state.ResumeTiming();
    forgeForgetLaidOutText(state);
    t.press();
  }
}
BENCHMARK(BM_Baseline_KeyPressInPlainFieldOfVisibleLines)->Unit(benchmark::kMicrosecond);

// A minified file: one line of about a megabyte, the caret in its middle. Each iteration
// types a character, moves the caret back over it and deletes it: three keys, each to
// its painted frame.
void BM_ForgeKeysInAMegabyteLine(benchmark::State& state) {
  std::string line;
  for (int i = 0; line.size() < 1'000'000; ++i) line += "var a" + std::to_string(i) + "=f(" + std::to_string(i) + ");";
  CodeLineEditingController document(line);
  engine::FocusNode shell("shell");
  Typing t;
  t.host.setRoot(TarvikForgeSurface({.document = &document,
                                     .syntaxScheme = forgeScheme(),
                                     .editorStyle = TarvikEditorTheme::toEditorStyle({}, {}, forgeScheme()),
                                     .shellFocusNode = &shell}));
  t.host.pumpFrame();
  shell.requestFocus();
  t.loop.poll();
  t.host.pumpFrame();
  document.setSelection(CodeLineSelection::collapsed(0, int(line.size() / 2)));
  t.host.pumpFrame();
  auto& dispatcher = t.host.binding().platformDispatcher();
  const auto key = [&](engine::LogicalKeyboardKey logical) {
    dispatcher.handleKeyEvent(engine::KeyEvent{.type = engine::KeyEventType::down, .logicalKey = logical});
    dispatcher.handleKeyEvent(engine::KeyEvent{.type = engine::KeyEventType::up, .logicalKey = logical});
    t.host.pumpFrame();
  };
  for (auto _ : state) {
    forgeForgetLaidOutText(state);
    t.press();
    key(engine::LogicalKeyboardKey::arrowLeft);
    key(engine::LogicalKeyboardKey::delete_);
  }
}
BENCHMARK(BM_ForgeKeysInAMegabyteLine)->Unit(benchmark::kMicrosecond);

// Scrolling one page down a 100,000-line document: every line in view is new, so each
// frame shapes and draws a whole page.
void BM_ForgeScrollOnePage(benchmark::State& state) {
  constexpr int kLines = 100'000;
  CodeLineEditingController document(dartLines(kLines));
  engine::FocusNode shell("shell");
  Typing t;
  t.host.setRoot(TarvikEditorView({.document = &document,
                                   .syntaxScheme = forgeScheme(),
                                   .focusNode = &shell}));
  t.host.pumpFrame();
  shell.requestFocus();
  t.loop.poll();
  t.host.pumpFrame();
  auto& dispatcher = t.host.binding().platformDispatcher();
  const auto key = [&](engine::KeyEventType type, engine::LogicalKeyboardKey logical) {
    dispatcher.handleKeyEvent(engine::KeyEvent{.type = type, .logicalKey = logical});
  };
  int pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (++pages % 2'000 == 0) {
      document.setSelection(CodeLineSelection::collapsed(0, 0));
      t.host.pumpFrame();
    }
    state.ResumeTiming();
    forgeForgetLaidOutText(state);
    key(engine::KeyEventType::down, engine::LogicalKeyboardKey::pageDown);
    key(engine::KeyEventType::up, engine::LogicalKeyboardKey::pageDown);
    t.host.pumpFrame();
  }
}
BENCHMARK(BM_ForgeScrollOnePage)->Unit(benchmark::kMicrosecond);

// A 50 MB Dart file, written once for the open benchmarks and removed at exit.
const std::string& fiftyMegabyteFile() {
  static const std::string path = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "forge-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    std::string file = dir + "/big.dart";
    std::ofstream out(file, std::ios::binary);
    std::size_t written = 0;
    for (int i = 0; written < 50u * 1024 * 1024; ++i) {
      const std::string line = dartLine(i) + '\n';
      out << line;
      written += line.size();
    }
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(std::filesystem::path(fiftyMegabyteFile()).parent_path(), ignored);
    });
    return file;
  }();
  return path;
}

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

// Baseline: reading the file alone.
void BM_Baseline_Read50MegabyteFile(benchmark::State& state) {
  const std::string& path = fiftyMegabyteFile();
  for (auto _ : state) {
    std::string text = readWhole(path);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_Baseline_Read50MegabyteFile)->Unit(benchmark::kMillisecond)->Iterations(5);

// Candidate: reading the file into a document and showing it in the editor view up to
// its first painted frame.
void BM_ForgeOpen50MegabyteFileToFirstFrame(benchmark::State& state) {
  const std::string& path = fiftyMegabyteFile();
  for (auto _ : state) {
    state.PauseTiming();
    auto t = std::make_unique<Typing>();
    engine::clearTextLayoutCache();
    state.ResumeTiming();
    auto document = std::make_unique<CodeLineEditingController>(readWhole(path));
    t->host.setRoot(TarvikEditorView({.document = document.get(), .syntaxScheme = forgeScheme()}));
    t->host.pumpFrame();
    state.PauseTiming();
    t.reset();  // the view before the document it shows
    document.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ForgeOpen50MegabyteFileToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tarvik

BENCHMARK_MAIN();
