// Laying out and painting a kit table of 2,000 rows × 6 columns, against an engine column
// of the same 2,000 rows of six equal cells (the same padding, divider and text). Every
// iteration hands the host a new tree whose width alternates, so both sides build, lay out
// and paint every row.
#include "app/design/components/layout/table.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/headless/headless_host.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace tarvik::kit {
namespace {

using engine::WidgetRef;

constexpr int kRows = 2000;
constexpr int kColumns = 6;

std::string label(int row, int column) { return "r" + std::to_string(row) + " c" + std::to_string(column); }

WidgetRef framed(double width, WidgetRef content) {
  return Theme({.data = ThemeData::fromCore(CoreThemePresets::light()),
                .child = engine::SingleChildScrollView(
                    {.child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                             .child = engine::SizedBox({.width = width, .child = std::move(content)})})})});
}

WidgetRef kitTable(double width) {
  std::vector<Table::Row> rows;
  rows.reserve(kRows);
  for (int r = 0; r < kRows; ++r) {
    Table::Row row{.cells = {}, .kind = r == 0 ? CoreTableRowKind::header : CoreTableRowKind::body};
    for (int c = 0; c < kColumns; ++c) row.cells.push_back({.child = engine::Text({.text = label(r, c)})});
    rows.push_back(std::move(row));
  }
  return framed(width, Table({.rows = std::move(rows)}));
}

WidgetRef engineColumn(double width) {
  const engine::BoxDecoration divider{
      .border = engine::Border{.bottom = {engine::Color(0xFFE0E0E0), 1, engine::BorderStyle::solid}}};
  engine::WidgetList rows;
  rows.reserve(kRows);
  for (int r = 0; r < kRows; ++r) {
    engine::WidgetList cells;
    for (int c = 0; c < kColumns; ++c) {
      cells.push_back(engine::Expanded(
          {.child = engine::DecoratedBox(
               {.decoration = divider,
                .child = engine::Padding({.padding = engine::EdgeInsets::symmetric(4, 12),
                                          .child = engine::Align({.alignment = engine::Alignment::centerLeft(),
                                                                  .child = engine::Text({.text = label(r, c)})})})})}));
    }
    rows.push_back(engine::Row({.children = std::move(cells)}));
  }
  return framed(width, engine::Column({.mainAxisSize = engine::MainAxisSize::min, .children = std::move(rows)}));
}

void layOutAndPaint(benchmark::State& state, const std::function<WidgetRef(double)>& tree) {
  ensureKitFontsRegistered();
  platform::EventLoop loop;
  platform::FakeClock clock(loop.context());
  engine::HeadlessHost host(loop, {.size = {960, 800}, .clock = &clock});
  host.setRoot(tree(900));
  host.pumpFrame();
  bool wide = false;
  for (auto _ : state) {
    state.PauseTiming();
    WidgetRef next = tree(wide ? 900 : 880);
    wide = !wide;
    state.ResumeTiming();
    host.setRoot(std::move(next));
    host.pumpFrame();
    benchmark::DoNotOptimize(host.lastDamage());
  }
}

void BM_KitTable2000x6(benchmark::State& state) { layOutAndPaint(state, kitTable); }
BENCHMARK(BM_KitTable2000x6)->Unit(benchmark::kMillisecond);

void BM_EngineColumn2000x6(benchmark::State& state) { layOutAndPaint(state, engineColumn); }
BENCHMARK(BM_EngineColumn2000x6)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvik::kit

BENCHMARK_MAIN();
