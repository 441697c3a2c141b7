// Content and name search against the plainest work on the same data.
// Name filter: one keystroke's filtering of a 100,000-path index (ranking, sorting, the
// cut at 200) against a plain substring scan of the same lower-cased paths.
// Streaming results: one frame while 1,000 more hits arrive, until 100,000 hits are
// listed, against an engine `ListView` of the same rows growing by the same count, the two
// side by side in one run, quiet and beside two busy threads.
#include "app/search/file_name_filter.hpp"
#include "app/search/search_result_collector.hpp"
#include "app/search/search_results.hpp"
#include "app/views/tarvik_theme.hpp"
#include "bench/busy_cores.hpp"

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
#include <cstddef>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {
namespace search_benchmark {

using engine::WidgetRef;
using namespace std::chrono_literals;

constexpr int kPaths = 100000;
constexpr int kHits = 100000;
constexpr int kHitsPerFrame = 1000;
constexpr int kHitsPerFile = 20;
constexpr int kHitsPerBatch = 250;
static_assert(kHitsPerFrame % kHitsPerBatch == 0);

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

/// One side of the streaming comparison: the results list taking 1,000 more hits per
/// frame, or the baseline `ListView` growing by the same rows, each in its own host.
class Stream {
 public:
  explicit Stream(bool results) : results_(results) {
    for (int i = 0; i < kHits; ++i) hits_.push_back(benchHit(i));
    // The baseline's rows: a file row before each file's hits, as the results list shows them.
    for (int i = 0; i < kHits; ++i) {
      const auto& hit = hits_[static_cast<std::size_t>(i)];
      if (i % kHitsPerFile == 0) rows_.push_back(hit.path);
      rows_.push_back(hit.path + ":" + std::to_string(hit.line) + "  " + hit.lineText);
      if ((i + 1) % kHitsPerFrame == 0) rowsAfter_.push_back(static_cast<int>(rows_.size()));
    }
    if (results_) {
      pending_.resize(kHitsPerFrame);
      h_.host.setRoot(themed(TarvikSearchResults({.collector = &collector_,
                                                  .state = {.query = "value", .phase = SearchPhase::running}})));
    } else {
      h_.host.setRoot(baseline());
    }
    h_.frame();
    // One whole stream first, so that the timed frames find fonts and layouts warm.
    while (next_ < hits_.size()) {
      prepare();
      advance();
    }
    restart();
    addSeconds_ = 0;
  }

  /// One timed frame with 1,000 more hits; starting over (untimed) after the last.
  double frame() {
    if (next_ == hits_.size()) restart();
    prepare();
    const auto start = std::chrono::steady_clock::now();
    advance();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    worst_ = std::max(worst_, seconds);
    benchmark::DoNotOptimize(h_.host.lastDamage());
    return seconds;
  }
  double worstSeconds() const { return worst_; }
  /// Of the timed frames, the time the collector took to take the hits and tell its
  /// listeners (once per batch), before any frame work.
  double addSeconds() const { return addSeconds_; }

 private:
  WidgetRef baseline() {
    return themed(engine::ListView({.itemExtent = 24,
                                    .itemCount = shownRows_,
                                    .itemBuilder = [rows = &rows_](engine::BuildContext&, int i) -> WidgetRef {
                                      return engine::Text(
                                          {.text = (*rows)[static_cast<std::size_t>(i)], .softWrap = false, .maxLines = 1});
                                    }}));
  }
  // The search makes each hit just before it arrives: the frame's hits are new copies.
  void prepare() {
    if (results_) std::copy_n(hits_.begin() + static_cast<std::ptrdiff_t>(next_), kHitsPerFrame, pending_.begin());
  }
  void advance() {
    if (results_) {
      const auto start = std::chrono::steady_clock::now();
      // The search hands its hits over in batches of about 256, as the bloc takes them.
      for (int i = 0; i < kHitsPerFrame; i += kHitsPerBatch) {
        collector_.addAll(std::span(pending_).subspan(static_cast<std::size_t>(i), kHitsPerBatch));
      }
      next_ += kHitsPerFrame;
      addSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } else {
      next_ += kHitsPerFrame;
      shownRows_ = rowsAfter_[next_ / kHitsPerFrame - 1];
      h_.host.setRoot(baseline());
    }
    h_.frame();
  }
  void restart() {
    collector_.clear();
    next_ = 0;
    shownRows_ = 0;
    if (!results_) h_.host.setRoot(baseline());
    h_.frame();
    // The allocator merges the small blocks the clear freed (some 200,000 strings) only at
    // its next large allocation, which would land in the first timed frame: let it happen
    // here, with the rest of the untimed clear.
    void* large = std::malloc(std::size_t{1} << 16);
    benchmark::DoNotOptimize(large);
    std::free(large);
  }

  bool results_;
  std::vector<SearchHit> hits_;
  std::vector<SearchHit> pending_;  // the next frame's hits, each moved into the collector once
  std::vector<std::string> rows_;
  std::vector<int> rowsAfter_;  // rows shown once n * kHitsPerFrame hits arrived
  SearchResultCollector collector_;
  Host h_;
  int shownRows_ = 0;
  std::size_t next_ = 0;
  double worst_ = 0;
  double addSeconds_ = 0;
};

void streamFrames(benchmark::State& state, bool results) {
  bench::BusyCores busy(static_cast<int>(state.range(0)));
  Stream stream(results);
  for (auto _ : state) stream.frame();
  state.counters["worst_frame_ms"] = stream.worstSeconds() * 1e3;
  state.SetLabel(results ? "results list, 1,000 new hits per frame up to 100,000"
                         : "ListView of the same rows, growing by the same count");
}

void BM_ResultsStreamFrame(benchmark::State& state) { streamFrames(state, true); }
BENCHMARK(BM_ResultsStreamFrame)->Unit(benchmark::kMicrosecond)->Iterations(300)->Arg(0);
void BM_Baseline_ListViewGrowFrame(benchmark::State& state) { streamFrames(state, false); }
BENCHMARK(BM_Baseline_ListViewGrowFrame)->Unit(benchmark::kMicrosecond)->Iterations(300)->Arg(0);

// Both in one run, a frame of each in every iteration, and which goes first swapped every
// iteration; each repetition reports its own ratio (goal: at most 1.3). The argument is the
// number of busy threads beside it (pin the run to two cores to share them).
void BM_ResultsStreamFrameVsListView(benchmark::State& state) {
  Stream results(true);
  Stream list(false);
  bench::BusyCores busy(static_cast<int>(state.range(0)));
  double resultsSeconds = 0;
  double listSeconds = 0;
  bool resultsFirst = true;
  for (auto _ : state) {
    if (resultsFirst) {
      resultsSeconds += results.frame();
      listSeconds += list.frame();
    } else {
      listSeconds += list.frame();
      resultsSeconds += results.frame();
    }
    resultsFirst = !resultsFirst;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["results_us"] = resultsSeconds / n * 1e6;
  state.counters["list_us"] = listSeconds / n * 1e6;
  state.counters["ratio"] = resultsSeconds / listSeconds;
  // The collector's part, which the baseline does not do: what the list view itself costs.
  state.counters["adds_us"] = results.addSeconds() / n * 1e6;
  state.counters["ratio_without_adds"] = (resultsSeconds - results.addSeconds()) / listSeconds;
  state.counters["worst_results_ms"] = results.worstSeconds() * 1e3;
  state.counters["worst_list_ms"] = list.worstSeconds() * 1e3;
}
BENCHMARK(BM_ResultsStreamFrameVsListView)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false)
    ->Arg(0)
    ->Arg(2);

}  // namespace search_benchmark
}  // namespace tarvik

BENCHMARK_MAIN();
