// The diff document and diff view against the plainest work on the same text.
// Parsing: a unified diff of 100,000 lines is read into a document; the baseline splits
// the same text into lines. Scrolling: the diff view of that document moves by one page
// per frame; the baseline moves an engine `ListView` of the same lines, one text per row
// in the same font, row height and viewport, by the same page.
#include "app/views/diff_document.hpp"
#include "app/views/diff_view.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/theme/theme.hpp"

#include "engine/headless/headless_host.hpp"
#include "engine/painting/text_layout.hpp"
#include "engine/scrolling/scroll_position.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace tarvik::views {
namespace {

using engine::WidgetRef;
using namespace std::chrono_literals;

constexpr int kLines = 100000;
constexpr double kViewportHeight = 600;

/// Hunks of 60 lines (context, removals, additions, some Korean) under one file header.
const std::string& bigDiff() {
  static const std::string text = [] {
    std::string out = "diff --git a/lib/big.dart b/lib/big.dart\nindex 1111111..2222222 100644\n"
                      "--- a/lib/big.dart\n+++ b/lib/big.dart\n";
    int lines = 4;
    int oldLine = 1;
    int newLine = 1;
    while (lines < kLines) {
      out += "@@ -" + std::to_string(oldLine) + ",50 +" + std::to_string(newLine) + ",50 @@ class Widget" +
             std::to_string(lines) + " {\n";
      ++lines;
      for (int i = 0; i < 59 && lines < kLines; ++i, ++lines) {
        const std::string body = "  final value" + std::to_string(i) + " = compute(" + std::to_string(lines) +
                                 ", '상태 " + std::to_string(i) + "'); // keep the cache warm";
        if (i % 6 == 1) {
          out += "-" + body + "\n";
        } else if (i % 6 == 2) {
          out += "+" + body + " and fresh\n";
        } else {
          out += " " + body + "\n";
        }
      }
      oldLine += 70;
      newLine += 70;
    }
    return out;
  }();
  return text;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    lines.emplace_back(text, start, end - start);
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

void BM_ParseDiff(benchmark::State& state) {
  const std::string& text = bigDiff();
  for (auto _ : state) {
    auto document = TarvikDiffDocument::parse(text);
    benchmark::DoNotOptimize(document);
  }
  state.SetLabel("TarvikDiffDocument::parse, 100,000 lines");
}
BENCHMARK(BM_ParseDiff)->Unit(benchmark::kMillisecond);

void BM_Baseline_SplitLines(benchmark::State& state) {
  const std::string& text = bigDiff();
  for (auto _ : state) {
    auto lines = splitLines(text);
    benchmark::DoNotOptimize(lines);
  }
  state.SetLabel("split into lines, 100,000 lines");
}
BENCHMARK(BM_Baseline_SplitLines)->Unit(benchmark::kMillisecond);

struct Host {
  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  engine::HeadlessHost host{loop, {.size = {800, kViewportHeight}, .clock = &clock}};
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      clock.advance(16ms);
      host.pumpFrame();
    }
  }
};

WidgetRef themed(WidgetRef child) {
  const kit::ThemeData& theme = TarvikTheme::dark();
  engine::MediaQueryData data;
  data.size = {800, kViewportHeight};
  return engine::MediaQuery(
      {.data = std::move(data),
       .child = kit::Theme({.data = theme,
                            .child = engine::Directionality({.textDirection = engine::TextDirection::ltr,
                                                             .child = std::move(child)})})});
}

void scrollPages(benchmark::State& state, bool diff) {
  ensureTarvikFontsRegistered();
  const auto document = TarvikDiffDocument::parse(bigDiff());
  const auto lines = splitLines(bigDiff());
  const TarvikDiffViewMetrics metrics(1.0);
  engine::TextStyle style = tarvikFontStyle(kTarvikD2Coding);
  style.fontSize = TarvikDiffViewMetrics::kBaseFontSize;
  engine::ScrollController scroll;
  Host h;  // last, so that the views go before what they refer to
  if (diff) {
    h.host.setRoot(themed(TarvikDiffView({.document = document, .verticalController = &scroll})));
  } else {
    h.host.setRoot(themed(engine::ListView({.controller = &scroll,
                                             .itemExtent = metrics.rowHeight(),
                                             .itemCount = static_cast<int>(lines.size()),
                                             .itemBuilder = [&lines, &style](engine::BuildContext&, int i) -> WidgetRef {
                                               return engine::Text({.text = lines[static_cast<std::size_t>(i)],
                                                                    .style = style,
                                                                    .softWrap = false,
                                                                    .maxLines = 1});
                                             }})));
  }
  h.frames(10);
  // Every repetition shows rows that no earlier one laid out.
  engine::clearTextLayoutCache();
  double offset = 0;
  const double end = static_cast<double>(lines.size()) * metrics.rowHeight() - kViewportHeight;
  for (auto _ : state) {
    offset += kViewportHeight;
    if (offset > end) offset = 0;
    scroll.jumpTo(offset);
    h.frames(1);
    benchmark::DoNotOptimize(h.host.lastDamage());
  }
  state.SetLabel(diff ? "diff view, one page per frame" : "ListView of the same lines, one page per frame");
}

void BM_DiffViewScrollPage(benchmark::State& state) { scrollPages(state, true); }
BENCHMARK(BM_DiffViewScrollPage)->Unit(benchmark::kMicrosecond);
void BM_Baseline_ListViewScrollPage(benchmark::State& state) { scrollPages(state, false); }
BENCHMARK(BM_Baseline_ListViewScrollPage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvik::views

BENCHMARK_MAIN();
