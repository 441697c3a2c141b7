// Content and name search against the plainest work on the same data.
// Name filter: one keystroke's filtering of a 100,000-path index (ranking, sorting, the
// cut at 200) against a plain substring scan of the same lower-cased paths.
// Streaming results: one frame while 1,000 more hits arrive, until 100,000 hits are
// listed, against an engine `ListView` of the same rows growing by the same count.
#include "app/search/file_name_filter.hpp"
#include "app/search/search_result_collector.hpp"
#include "app/search/search_results.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/theme/theme.hpp"

#include "engine/headless/headless_host.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace tarvik {
namespace search_benchmark {

using engine::WidgetRef;
using namespace std::chrono_literals;

constexpr int kPaths = 100000;
constexpr int kHits = 100000;
constexpr int kHitsPerFrame = 1000;
constexpr int kHitsPerFile = 20;

const std::vector<std::string>& indexPaths() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> out;
    out.reserve(kPaths);
    const char* words[] = {"Main", "widget", "Service", "model", "Repository", "theme", "router", "Cache"};
    for (int i = 0; i < kPaths; ++i) {
      out.push_back("packages/pkg" + std::to_string(i % 40) + "/lib/src/" + words[i % 8] + "_" + std::to_string(i % 613) +
                    "/" + words[(i / 8) % 8] + "_file_" + std::to_string(i) + (i % 3 ? ".dart" : ".g.dart"));
    }
    return out;
  }();
  return paths;
}

// What a person types, one keystroke each.
const std::vector<std::string> kKeystrokes{"m", "ma", "mai", "main", "main_", "w", "wi", "wid", "widg", "widget", "src/ca"};

void BM_NameFilterKeystroke(benchmark::State& state) {
  const FileNameIndex index(indexPaths());
  std::size_t k = 0;
  for (auto _ : state) {
    auto matches = filterFilesByName(index, kKeystrokes[k++ % kKeystrokes.size()]);
    benchmark::DoNotOptimize(matches);
  }
  state.SetLabel("filterFilesByName, 100,000 paths, per keystroke");
}
BENCHMARK(BM_NameFilterKeystroke)->Unit(benchmark::kMillisecond);

void BM_Baseline_SubstringScan(benchmark::State& state) {
  std::vector<std::string> lower;
  for (const auto& p : indexPaths()) lower.push_back(lowerCasedText(p));
  std::size_t k = 0;
  for (auto _ : state) {
    const std::string needle = lowerCasedText(kKeystrokes[k++ % kKeystrokes.size()]);
    int count = 0;
    for (const auto& p : lower) count += p.find(needle) != std::string::npos;
    benchmark::DoNotOptimize(count);
  }
  state.SetLabel("substring scan of the same lower-cased paths");
}
BENCHMARK(BM_Baseline_SubstringScan)->Unit(benchmark::kMillisecond);

SearchHit benchHit(int i) {
  return {.path = "lib/src/feature_" + std::to_string(i / kHitsPerFile) + "/widget.dart",
          .line = 10 + i % kHitsPerFile,
          .column = 9,
          .lineText = "    final value = compute(" + std::to_string(i) + ", cache);",
          .matchLength = 5};
}

WidgetRef themed(WidgetRef child) {
  engine::MediaQueryData data;
  data.size = {600, 600};
  return engine::MediaQuery(
      {.data = std::move(data),
       .child = kit::Theme({.data = views::TarvikTheme::dark(),
                            .child = engine::Directionality({.textDirection = engine::TextDirection::ltr,
                                                             .child = std::move(child)})})});
}

struct Host {
  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  engine::HeadlessHost host{loop, {.size = {600, 600}, .clock = &clock}};
  void frame() {
    clock.advance(16ms);
    host.pumpFrame();
  }
};

void streamFrames(benchmark::State& state, bool results) {
  std::vector<SearchHit> hits;
  for (int i = 0; i < kHits; ++i) hits.push_back(benchHit(i));
  // The baseline's rows: a file row before each file's hits, as the results list shows them.
  std::vector<std::string> rows;
  std::vector<int> rowsAfter;  // rows shown once n * kHitsPerFrame hits arrived
  for (int i = 0; i < kHits; ++i) {
    if (i % kHitsPerFile == 0) rows.push_back(hits[static_cast<std::size_t>(i)].path);
    rows.push_back(hits[static_cast<std::size_t>(i)].path + ":" + std::to_string(hits[static_cast<std::size_t>(i)].line) + "  " +
                   hits[static_cast<std::size_t>(i)].lineText);
    if ((i + 1) % kHitsPerFrame == 0) rowsAfter.push_back(static_cast<int>(rows.size()));
  }
  SearchResultCollector collector;
  Host h;
  int shownRows = 0;
  const auto baseline = [&] {
    return themed(engine::ListView({.itemExtent = 24,
                                    .itemCount = shownRows,
                                    .itemBuilder = [&rows](engine::BuildContext&, int i) -> WidgetRef {
                                      return engine::Text({.text = rows[static_cast<std::size_t>(i)], .softWrap = false, .maxLines = 1});
                                    }}));
  };
  if (results) {
    h.host.setRoot(themed(TarvikSearchResults({.collector = &collector,
                                               .state = {.query = "value", .phase = SearchPhase::running}})));
  } else {
    h.host.setRoot(baseline());
  }
  h.frame();
  // One whole stream first, so that the timed frames find fonts and layouts warm.
  if (results) {
    for (const auto& hit : hits) {
      collector.add(hit);
      if (collector.hits().size() % kHitsPerFrame == 0) h.frame();
    }
    collector.clear();
  } else {
    for (const int n : rowsAfter) {
      shownRows = n;
      h.host.setRoot(baseline());
      h.frame();
    }
    shownRows = 0;
    h.host.setRoot(baseline());
  }
  h.frame();
  std::size_t next = 0;
  double worst = 0;
  for (auto _ : state) {
    if (next == hits.size()) {
      state.PauseTiming();
      collector.clear();
      next = 0;
      shownRows = 0;
      if (!results) h.host.setRoot(baseline());
      h.frame();
      state.ResumeTiming();
    }
    const auto start = std::chrono::steady_clock::now();
    if (results) {
      for (int i = 0; i < kHitsPerFrame; ++i) collector.add(hits[next++]);
    } else {
      next += kHitsPerFrame;
      shownRows = rowsAfter[next / kHitsPerFrame - 1];
      h.host.setRoot(baseline());
    }
    h.frame();
    worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(h.host.lastDamage());
  }
  state.counters["worst_frame_ms"] = worst;
  state.SetLabel(results ? "results list, 1,000 new hits per frame up to 100,000"
                         : "ListView of the same rows, growing by the same count");
}

void BM_ResultsStreamFrame(benchmark::State& state) { streamFrames(state, true); }
BENCHMARK(BM_ResultsStreamFrame)->Unit(benchmark::kMicrosecond)->Iterations(300);
void BM_Baseline_ListViewGrowFrame(benchmark::State& state) { streamFrames(state, false); }
BENCHMARK(BM_Baseline_ListViewGrowFrame)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace search_benchmark
}  // namespace tarvik

BENCHMARK_MAIN();
