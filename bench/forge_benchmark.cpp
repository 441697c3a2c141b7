// The code control's cost of a key press: from the typed character to the painted
// frame, in a 10,000-line document, against the engine's plain multi-line text field
// holding only the lines in view.
//
// Paragraph layouts are cached process-wide by content, so every measured key starts
// with that cache empty, as when the user types text not seen yet. Both candidates keep
// their own per-line layouts, as they do in use.
#include "app/editor/code_line_editing_controller.hpp"
#include "app/editor/forge/forge_editor.hpp"
#include "app/editor/forge/tarvik_forge_surface.hpp"
#include "app/language/tarvik_editor_theme.hpp"
#include "engine/editing/editable_text.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/headless/headless_host.hpp"
#include "engine/painting/text_layout.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace tarvik {
namespace {

constexpr engine::Size kForgeWindow{800, 600};
// 600 units of 21-unit lines.
constexpr int kForgeVisibleLines = 29;

std::string dartLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "  final value" + std::to_string(i) + " = compute(" + std::to_string(i * 7) + ") + offset; // step";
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

// Candidate: a key in the middle of a 10,000-line document in the code control.
void BM_ForgeKeyPressIn10000LineDocument(benchmark::State& state) {
  Typing t;
  CodeLineEditingController document(dartLines(10'000));
  engine::FocusNode shell("shell");
  const TarvikSyntaxScheme& scheme = TarvikSyntaxScheme::dark();
  t.host.setRoot(TarvikForgeSurface({.document = &document,
                                     .syntaxScheme = scheme,
                                     .editorStyle = TarvikEditorTheme::toEditorStyle({}, {}, scheme),
                                     .shellFocusNode = &shell}));
  t.host.pumpFrame();
  shell.requestFocus();
  t.loop.poll();
  t.host.pumpFrame();
  document.setSelection(CodeLineSelection::collapsed(5'000, 20));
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
BENCHMARK(BM_ForgeKeyPressIn10000LineDocument)->Unit(benchmark::kMicrosecond);

// The control alone, without a document behind it: what typing costs before the
// document's own bookkeeping (its whole-value undo snapshots) is added.
void BM_ForgeControlKeyPressIn10000Lines(benchmark::State& state) {
  Typing t;
  ForgeController controller(dartLines(10'000));
  ForgeScrollController scroll;
  engine::FocusNode node("input");
  const TarvikSyntaxScheme& scheme = TarvikSyntaxScheme::dark();
  t.host.setRoot(ForgeEditor({.controller = &controller,
                              .scrollController = &scroll,
                              .focusNode = &node,
                              .look = forgeLookOf(TarvikEditorTheme::toEditorStyle({}, {}, scheme), scheme)}));
  t.host.pumpFrame();
  node.requestFocus();
  t.loop.poll();
  t.host.pumpFrame();
  const int middle = controller.text().offsetOf({5'000, 20});
  controller.setSelection({middle, middle});
  t.host.pumpFrame();
  int typed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (++typed % 32 == 0) {
      controller.replaceLines(5'000, 1, {dartLines(5'001).substr(dartLines(5'000).size() + 1)});
      controller.setSelection({middle, middle});
      t.host.pumpFrame();
    }
    state.ResumeTiming();
    forgeForgetLaidOutText(state);
    t.press();
  }
}
BENCHMARK(BM_ForgeControlKeyPressIn10000Lines)->Unit(benchmark::kMicrosecond);

// Baseline: the engine's multi-line text field holding just the lines in view.
void BM_Baseline_KeyPressInPlainFieldOfVisibleLines(benchmark::State& state) {
  Typing t;
  engine::TextEditingController controller;
  engine::FocusNode node;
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

}  // namespace
}  // namespace tarvik

BENCHMARK_MAIN();
