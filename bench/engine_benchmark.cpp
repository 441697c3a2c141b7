// Engine frame costs: an incremental rebuild and repaint, a dense full frame, and text
// layout with and without the paragraph cache. Each candidate has a baseline beside it.
#include "engine/headless/headless_host.hpp"
#include "engine/painting/text_layout.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/event_loop.hpp"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace tarvik::engine {
namespace {

std::function<void(const std::function<void()>&)> gSetLeaf;
int gLeafValue = 0;

WidgetRef leaf() {
  return StatefulBuilder({.builder = [](BuildContext&, const auto& setState) -> WidgetRef {
    gSetLeaf = setState;
    return Text({.text = "value " + std::to_string(gLeafValue)});
  }});
}

// 100 rows of 20 elements each (2,000 elements), every row its own repaint boundary as
// a list does; the leaf sits in a fixed-size cell.
WidgetRef bigTree(int salt) {
  WidgetList rows;
  for (int i = 0; i < 100; ++i) {
    WidgetList cells;
    for (int j = 0; j < 3; ++j) {
      cells.push_back(Padding({.padding = EdgeInsets::all(2),
                               .child = DecoratedBox({.decoration = BoxDecoration{.color = Color(0xFFEEF2F6),
                                                                                  .borderRadius = BorderRadius::circular(4)},
                                                      .child = SizedBox({.width = 80, .height = 14,
                                                                         .child = Text("c" + std::to_string(i * 3 + j + salt))})})}));
    }
    cells.push_back(SizedBox({.width = 120, .height = 14, .child = i == 50 ? leaf() : WidgetRef(Text("row " + std::to_string(i)))}));
    rows.push_back(RepaintBoundary({.child = Row({.spacing = 4, .children = std::move(cells)})}));
  }
  return Column({.crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(rows)});
}

void BM_RebuildOneLeafIn2000ElementTree(benchmark::State& state) {
  platform::EventLoop loop;
  HeadlessHost host(loop, {.size = {1200, 2000}});
  host.setRoot(bigTree(0));
  host.pumpFrame();
  int count = 0;
  std::function<void(Element&)> countAll = [&](Element& e) {
    ++count;
    e.visitChildren(countAll);
  };
  countAll(*host.binding().rootElement());
  for (auto _ : state) {
    gSetLeaf([] { ++gLeafValue; });
    host.pumpFrame();
    benchmark::DoNotOptimize(host.lastDamage());
  }
  state.counters["elements"] = count;
  state.counters["damage_px"] = host.lastDamage().width() * host.lastDamage().height();
}
BENCHMARK(BM_RebuildOneLeafIn2000ElementTree)->Unit(benchmark::kMicrosecond);

// Baseline: the same tree rebuilt from a new root widget and redrawn in full.
void BM_Baseline_RebuildWholeTreeAndRedraw(benchmark::State& state) {
  platform::EventLoop loop;
  HeadlessHost host(loop, {.size = {1200, 2000}});
  int salt = 0;
  for (auto _ : state) {
    host.setRoot(bigTree(++salt % 2));
    host.binding().drawFrame();
    host.binding().renderView().compositeFrame(host.surface(), Color::white(), true);
  }
}
BENCHMARK(BM_Baseline_RebuildWholeTreeAndRedraw)->Unit(benchmark::kMicrosecond);

WidgetRef panel(int index) {
  WidgetList lines;
  for (int k = 0; k < 4; ++k) {
    lines.push_back(Text({.text = "패널 " + std::to_string(index) + " · line " + std::to_string(k) + " status ok",
                          .style = TextStyle{.fontSize = 13},
                          .overflow = TextOverflow::ellipsis,
                          .maxLines = 1}));
  }
  return Container({.padding = EdgeInsets::all(10),
                    .margin = EdgeInsets::all(6),
                    .decoration = BoxDecoration{.color = Color(0xFFFFFFFF),
                                                .border = Border::all(Color(0xFFD0D7DE), 1),
                                                .borderRadius = BorderRadius::circular(10),
                                                .boxShadow = {BoxShadow{.color = Color(0x22000000), .offset = {0, 4}, .blurRadius = 12}}},
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                     .spacing = 4,
                                     .children = {Row({.spacing = 6,
                                                       .children = {Container({.width = 10, .height = 10,
                                                                               .decoration = BoxDecoration{.color = Color(0xFF2F81F7),
                                                                                                           .shape = BoxShape::circle}}),
                                                                    Expanded({.child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                                                               .children = lines})})}})}})});
}

// 50 panels of 4 text runs (200 runs), in nested rows and columns.
WidgetRef densePanels() {
  WidgetList columns;
  for (int c = 0; c < 5; ++c) {
    WidgetList panels;
    for (int r = 0; r < 10; ++r) panels.push_back(Expanded({.child = panel(c * 10 + r)}));
    columns.push_back(Expanded({.child = Column({.children = std::move(panels)})}));
  }
  return Container({.color = Color(0xFFF3F5F8), .child = Row({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                               .children = std::move(columns)})});
}

void BM_PaintDensePanelFrame1920x1080(benchmark::State& state) {
  platform::EventLoop loop;
  HeadlessHost host(loop, {.size = {1920, 1080}});
  host.setRoot(densePanels());
  host.pumpFrame();
  for (auto _ : state) {
    host.binding().renderView().markNeedsPaint();
    host.binding().drawFrame();
    host.binding().renderView().compositeFrame(host.surface(), Color::white(), true);
  }
  state.counters["paints"] = host.binding().pipelineOwner().lastPaintCount();
}
BENCHMARK(BM_PaintDensePanelFrame1920x1080)->Unit(benchmark::kMillisecond);

// Baseline: filling the whole 1920x1080 surface once (the memory-bandwidth floor).
void BM_Baseline_FillSurface1920x1080(benchmark::State& state) {
  RasterSurface surface(1920, 1080);
  for (auto _ : state) {
    surface.clear(Color(0xFFF3F5F8));
    benchmark::DoNotOptimize(surface.pixel(5, 5));
  }
}
BENCHMARK(BM_Baseline_FillSurface1920x1080)->Unit(benchmark::kMillisecond);

TextSpan paragraphText(int salt) {
  return TextSpan{"한국어와 English가 섞인 문단 " + std::to_string(salt) +
                      ": the quick brown fox jumps over the lazy dog while 다람쥐 헌 쳇바퀴에 타고파",
                  TextStyle{.fontFamily = "Pretendard", .fontSize = 15}, {}};
}

void BM_TextRelayoutUnchanged(benchmark::State& state) {
  const TextSpan text = paragraphText(0);
  TextLayout::layout(text, {}, 0, 240);
  for (auto _ : state) benchmark::DoNotOptimize(TextLayout::layout(text, {}, 0, 240));
}
BENCHMARK(BM_TextRelayoutUnchanged)->Unit(benchmark::kMicrosecond);

// Baseline: the same paragraph laid out by Pango afresh each time (cache emptied).
void BM_Baseline_TextLayoutUncached(benchmark::State& state) {
  const TextSpan text = paragraphText(0);
  for (auto _ : state) {
    clearTextLayoutCache();
    benchmark::DoNotOptimize(TextLayout::layout(text, {}, 0, 240));
  }
}
BENCHMARK(BM_Baseline_TextLayoutUncached)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvik::engine

BENCHMARK_MAIN();
