// Input engine costs: scrolling a 100,000-row lazy list by a page, and a key press in a
// 1,000-line text field. Each candidate has a baseline beside it.
//
// Paragraph layouts are cached process-wide by content, so a later run that shows the
// same texts as an earlier one would only measure cache hits. Every measured step starts
// with an empty cache instead, as when a user scrolls to rows or types text not seen yet.
#include "engine/editing/editable_text.hpp"
#include "engine/headless/headless_host.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace tarvik::engine {
namespace {

constexpr double kRow = 30;
constexpr Size kWindow{800, 600};

WidgetRef row(int i) {
  return Container({.padding = EdgeInsets::symmetric(0, 8),
                    .color = i % 2 ? Color(0xFFF6F7F9) : Color(0xFFFFFFFF),
                    .child = Align({.alignment = Alignment::centerLeft(), .child = Text("row " + std::to_string(i))})});
}

void forgetLaidOutText(benchmark::State& state) {
  state.PauseTiming();
  clearTextLayoutCache();
  state.ResumeTiming();
}

int countRows(Element& root) {
  int n = 0;
  std::function<void(Element&)> visit = [&](Element& e) {
    if (dynamic_cast<const Container*>(&e.widget())) ++n;
    e.visitChildren(visit);
  };
  visit(root);
  return n;
}

// Candidate: a page of scrolling in a list of 100,000 rows built lazily.
void BM_ScrollLazyList100kRowsByAPage(benchmark::State& state) {
  platform::EventLoop loop;
  HeadlessHost host(loop, {.size = kWindow});
  ScrollController controller;
  host.setRoot(ListView({.controller = &controller,
                         .itemExtent = kRow,
                         .itemCount = 100'000,
                         .itemBuilder = [](BuildContext&, int i) { return row(i); }}));
  host.pumpFrame();
  double offset = 0;
  for (auto _ : state) {
    forgetLaidOutText(state);
    offset += kWindow.height;
    if (offset > kRow * 100'000 - kWindow.height) offset = 0;
    controller.jumpTo(offset);
    host.pumpFrame();
  }
  state.counters["rowsBuilt"] = countRows(*host.binding().rootElement());
}
BENCHMARK(BM_ScrollLazyList100kRowsByAPage)->Unit(benchmark::kMillisecond);

// Baseline: rebuilding, laying out and painting the same page of rows in a plain column.
void BM_Baseline_RebuildOnePageOfRows(benchmark::State& state) {
  platform::EventLoop loop;
  HeadlessHost host(loop, {.size = kWindow});
  int base = 0;
  std::function<void(const std::function<void()>&)> rebuild;
  host.setRoot(StatefulBuilder({.builder = [&](BuildContext&, const auto& setState) -> WidgetRef {
    rebuild = setState;
    WidgetList rows;
    for (int i = 0; i < int(kWindow.height / kRow) + 1; ++i)
      rows.push_back(SizedBox({.height = kRow, .child = row(base + i)}));
    return Column({.children = std::move(rows)});
  }}));
  host.pumpFrame();
  for (auto _ : state) {
    forgetLaidOutText(state);
    rebuild([&] { base += 20; });
    host.pumpFrame();
  }
}
BENCHMARK(BM_Baseline_RebuildOnePageOfRows)->Unit(benchmark::kMillisecond);

struct FieldBench {
  platform::EventLoop loop;
  HeadlessHost host{loop, {.size = kWindow}};
  TextEditingController controller;
  FocusNode node;
  explicit FieldBench(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
      text += "let value" + std::to_string(i) + " = compute(" + std::to_string(i * 7) + ") + offset;";
      if (i + 1 < lines) text += '\n';
    }
    controller.setText(text);
    host.setRoot(DefaultTextEditingShortcuts(
        {.child = EditableText({.controller = &controller, .focusNode = &node, .maxLines = lines == 1 ? 1 : 30})}));
    host.pumpFrame();
    node.requestFocus();
    loop.poll();
    host.pumpFrame();
    // The caret in the middle of the text.
    const int middle = int(text.find('\n', text.size() / 2));
    controller.setSelection(TextSelection::collapsed(middle > 0 ? middle : int(text.size())));
    host.pumpFrame();
    start = controller.value();
  }
  TextEditingValue start;
  RenderEditable* render() {
    RenderEditable* found = nullptr;
    std::function<void(RenderObject&)> visit = [&](RenderObject& r) {
      if (auto* e = dynamic_cast<RenderEditable*>(&r)) found = e;
      r.visitChildren(visit);
    };
    visit(host.binding().renderView());
    return found;
  }
  void keyPress() {
    host.binding().platformDispatcher().handleTextInput(TextCommitEvent{"x"});
    host.pumpFrame();
  }
  /// Types key after key; every 32 keys (untimed) the line goes back to what it was, so
  /// that it keeps a realistic length however many iterations run.
  void type(benchmark::State& state) {
    int typed = 0;
    for (auto _ : state) {
      state.PauseTiming();
      if (++typed % 32 == 0) {
        controller.setValue(start);
        host.pumpFrame();
      }
      clearTextLayoutCache();
      state.ResumeTiming();
      keyPress();
    }
  }
};

// Candidate: typing one character in a 1,000-line field.
void BM_KeyPressIn1000LineField(benchmark::State& state) {
  FieldBench bench(1000);
  bench.type(state);
  state.counters["linesRelaidOut"] = bench.render()->lastRelayoutLines();
}
BENCHMARK(BM_KeyPressIn1000LineField)->Unit(benchmark::kMicrosecond);

// Baseline: the same field showing the same 30 lines, but holding only those.
void BM_Baseline_KeyPressIn30LineField(benchmark::State& state) {
  FieldBench bench(30);
  bench.type(state);
  state.counters["linesRelaidOut"] = bench.render()->lastRelayoutLines();
}
BENCHMARK(BM_Baseline_KeyPressIn30LineField)->Unit(benchmark::kMicrosecond);

// Baseline: typing one character in a one-line field.
void BM_Baseline_KeyPressInOneLineField(benchmark::State& state) {
  FieldBench bench(1);
  bench.type(state);
  state.counters["linesRelaidOut"] = bench.render()->lastRelayoutLines();
}
BENCHMARK(BM_Baseline_KeyPressInOneLineField)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvik::engine

BENCHMARK_MAIN();
