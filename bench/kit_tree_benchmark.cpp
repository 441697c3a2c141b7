// The kit tree against an engine list of the same rows.
// Scrolling: a lazy tree of 100,000 nodes of which 20,000 rows are visible (4,000 open
// folders, each with three files and a closed folder of twenty) scrolls by one row per
// frame; the baseline scrolls a `ListView` of 20,000 rows built from the same pieces.
// Expanding: a folder of 10,000 files opens and the next frame is drawn; the baseline
// grows a `ListView` from the folder's row to the same 10,001 rows.
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/layout/tree.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/headless/headless_host.hpp"
#include "engine/scrolling/scroll_position.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace {

using engine::WidgetRef;
using namespace std::chrono_literals;

constexpr double kRowExtent = 28;

WidgetRef app(WidgetRef home) {
  return KuvoApp({.home = std::move(home),
                  .theme = ThemeData::fromCore(CoreThemePresets::light()),
                  .themeMode = CoreThemeMode::light});
}

CoreTreeNode leaf(const std::string& id) { return {.label = id.substr(id.rfind('/') + 1), .id = id}; }

std::shared_ptr<const std::vector<CoreTreeNode>> bigForest() {
  auto nodes = std::make_shared<std::vector<CoreTreeNode>>();
  for (int f = 0; f < 4000; ++f) {
    const std::string dir = "/d" + std::to_string(f);
    CoreTreeNode folder{.label = dir.substr(1), .expanded = true, .id = dir, .isFolder = true};
    for (int i = 0; i < 3; ++i) folder.children.push_back(leaf(dir + "/file" + std::to_string(i) + ".cpp"));
    CoreTreeNode closed{.label = "sub", .id = dir + "/sub", .isFolder = true};
    for (int i = 0; i < 20; ++i) closed.children.push_back(leaf(dir + "/sub/f" + std::to_string(i) + ".h"));
    folder.children.push_back(std::move(closed));
    nodes->push_back(std::move(folder));
  }
  return nodes;
}

WidgetRef leading(const CoreTreeNode& node, bool expanded) {
  const bool branch = node.isFolder || !node.children.empty();
  return Icon({.name = {"lucide", branch ? (expanded ? "folder-open" : "folder-closed") : "file"},
               .style = CoreIconStyle{.size = 14.0}});
}

/// A row as the tree lays it out: indent, chevron slot, icon, label.
WidgetRef plainRow(const std::string& label, int depth, bool branch, bool expanded) {
  return engine::Padding(
      {.padding = {6.0 + 18.0 * depth, 0, 6, 0},
       .child = engine::Row({.children = {engine::SizedBox({.width = 12}), engine::SizedBox({.width = 6}),
                                          Icon({.name = {"lucide", branch ? (expanded ? "folder-open" : "folder-closed") : "file"},
                                                .style = CoreIconStyle{.size = 14.0}}),
                                          engine::SizedBox({.width = 6}),
                                          engine::Flexible({.child = engine::Text({.text = label, .softWrap = false, .maxLines = 1})})}})});
}

struct Host {
  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  engine::HeadlessHost host{loop, {.size = {800, 600}, .clock = &clock}};
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      clock.advance(16ms);
      host.pumpFrame();
    }
  }
};

void scrollFrames(benchmark::State& state, bool tree) {
  ensureKitFontsRegistered();
  engine::ScrollController scroll;
  const auto nodes = bigForest();
  // The same 20,000 rows flattened for the baseline.
  struct Line {
    std::string label;
    int depth;
    bool branch;
    bool expanded;
  };
  std::vector<Line> lines;
  for (const CoreTreeNode& f : *nodes) {
    lines.push_back({f.label, 0, true, true});
    for (const CoreTreeNode& c : f.children) lines.push_back({c.label, 1, c.isFolder, false});
  }
  Host h;  // last, so that the views go before what they refer to
  if (tree) {
    h.host.setRoot(app(Tree({.nodes = nodes,
                             .onSelect = [](const CoreTreeNode&) {},
                             .leadingBuilder = [](engine::BuildContext&, const CoreTreeNode& n,
                                                  bool expanded) { return leading(n, expanded); },
                             .rowExtent = kRowExtent,
                             .height = 600,
                             .scrollController = &scroll})));
  } else {
    h.host.setRoot(app(engine::SizedBox(
        {.height = 600,
         .child = engine::ListView({.controller = &scroll,
                                    .itemExtent = kRowExtent,
                                    .itemCount = static_cast<int>(lines.size()),
                                    .itemBuilder = [&lines](engine::BuildContext&, int i) -> WidgetRef {
                                      const Line& l = lines[static_cast<std::size_t>(i)];
                                      return plainRow(l.label, l.depth, l.branch, l.expanded);
                                    }})})));
  }
  h.frames(10);
  double offset = 0;
  const double end = static_cast<double>(lines.size()) * kRowExtent - 600;
  for (auto _ : state) {
    offset += kRowExtent;
    if (offset > end) offset = 0;
    scroll.jumpTo(offset);
    h.frames(1);
    benchmark::DoNotOptimize(h.host.lastDamage());
  }
  state.SetLabel(tree ? "tree, 100,000 nodes, 20,000 rows" : "ListView, 20,000 rows");
}

void BM_TreeScrollStep(benchmark::State& state) { scrollFrames(state, true); }
BENCHMARK(BM_TreeScrollStep)->Unit(benchmark::kMicrosecond);
void BM_Baseline_ListViewScrollStep(benchmark::State& state) { scrollFrames(state, false); }
BENCHMARK(BM_Baseline_ListViewScrollStep)->Unit(benchmark::kMicrosecond);

std::shared_ptr<const std::vector<CoreTreeNode>> wideFolder(bool expanded) {
  CoreTreeNode folder{.label = "big", .expanded = expanded, .id = "/big", .isFolder = true};
  for (int i = 0; i < 10000; ++i) folder.children.push_back(leaf("/big/file" + std::to_string(i) + ".txt"));
  return std::make_shared<const std::vector<CoreTreeNode>>(std::vector<CoreTreeNode>{std::move(folder)});
}

void expandFrames(benchmark::State& state, bool tree) {
  ensureKitFontsRegistered();
  const auto closed = wideFolder(false);
  const auto open = wideFolder(true);
  // The app builds its home once: the home itself follows `opened`, alike on both sides.
  engine::ValueNotifier<bool> opened(false);
  const auto treeView = [&] {
    return Tree({.nodes = opened.value() ? open : closed,
                 .onSelect = [](const CoreTreeNode&) {},
                 .expansionFromNodes = true,
                 .leadingBuilder = [](engine::BuildContext&, const CoreTreeNode& n,
                                      bool expanded) { return leading(n, expanded); },
                 .rowExtent = kRowExtent,
                 .height = 600});
  };
  const auto listView = [&] {
    return engine::SizedBox(
        {.height = 600,
         .child = engine::ListView({.itemExtent = kRowExtent,
                                    .itemCount = opened.value() ? 10001 : 1,
                                    .itemBuilder = [](engine::BuildContext&, int i) -> WidgetRef {
                                      if (i == 0) return plainRow("big", 0, true, true);
                                      return plainRow("file" + std::to_string(i - 1) + ".txt", 1, false, false);
                                    }})});
  };
  Host h;  // last, so that the tree goes before what it refers to
  h.host.setRoot(app(engine::ListenableBuilder(
      {.listenable = &opened, .builder = [&](engine::BuildContext&, const WidgetRef&) -> WidgetRef {
         return tree ? WidgetRef(treeView()) : WidgetRef(listView());
       }})));
  h.frames(10);
  for (auto _ : state) {
    opened.setValue(true);
    h.frames(1);
    benchmark::DoNotOptimize(h.host.lastDamage());
    state.PauseTiming();
    opened.setValue(false);
    h.frames(2);
    state.ResumeTiming();
  }
  state.SetLabel(tree ? "tree opens a folder of 10,000" : "ListView of the same 10,001 rows");
}

void BM_TreeExpandTenThousand(benchmark::State& state) { expandFrames(state, true); }
BENCHMARK(BM_TreeExpandTenThousand)->Unit(benchmark::kMicrosecond);
void BM_Baseline_ListViewOfTenThousand(benchmark::State& state) { expandFrames(state, false); }
BENCHMARK(BM_Baseline_ListViewOfTenThousand)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvik::kit

BENCHMARK_MAIN();
