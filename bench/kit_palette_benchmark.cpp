// A query keystroke in a command palette of 2,000 items, to its next frame, against
// filtering the same labels and laying them out in a plain engine column inside the same
// scroll view. Both run the same sequence of queries.
#include "app/design/components/components/control/command.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/painting/text_layout.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace {

using engine::WidgetRef;

constexpr int kGroups = 20;
constexpr int kPerGroup = 100;
const std::array<std::string, 6> kQueries{"명", "명령", "명령 1", "명령 12", "명령 1", "명령"};

std::vector<CommandGroup> groups() {
  std::vector<CommandGroup> out;
  for (int g = 0; g < kGroups; ++g) {
    CommandGroup group{.heading = "그룹 " + std::to_string(g)};
    for (int i = 0; i < kPerGroup; ++i) {
      const std::string n = std::to_string(g * kPerGroup + i);
      group.items.push_back({.value = n, .label = "명령 " + n + " 열기"});
    }
    out.push_back(std::move(group));
  }
  return out;
}

/// Runs `keystroke(query)` for each query in turn, one frame each.
void run(benchmark::State& state, const std::function<WidgetRef(std::function<void(std::function<void()>)>&, std::string&)>& page,
         bool throughField) {
  ensureKitFontsRegistered();
  engine::ReducedMotion::Scope motion(false);
  engine::WidgetTester tester({720, 600});
  std::string query;
  std::function<void(std::function<void()>)> rebuild;
  tester.pumpWidget(KuvoApp({.home = engine::StatefulBuilder({.builder =
                                                                  [&](engine::BuildContext&, const auto& setState) {
                                                                    rebuild = [setState](std::function<void()> f) { setState(f); };
                                                                    return page(rebuild, query);
                                                                  }}),
                             .title = "Tarvik IDE",
                             .theme = ThemeData::fromCore(CoreThemePresets::light()),
                             .themeMode = CoreThemeMode::light}));
  tester.pumpAndSettle();
  std::size_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    engine::clearTextLayoutCache();
    const std::string& q = kQueries[next++ % kQueries.size()];
    state.ResumeTiming();
    if (throughField) {
      tester.dispatcher().textInputClient()->replaceAllText(q);
    } else {
      rebuild([&] { query = q; });
    }
    tester.pump();
  }
}

void BM_QueryKeystrokeInPaletteOf2000(benchmark::State& state) {
  const std::vector<CommandGroup> all = groups();
  run(
      state,
      [&](std::function<void(std::function<void()>)>& rebuild, std::string& query) -> WidgetRef {
        return engine::Align({.alignment = engine::Alignment::topCenter(),
                              .child = engine::SizedBox({.width = 560,
                                                         .child = Command({.groups = all,
                                                                           .query = query,
                                                                           .placeholder = "앱 검색 · 메뉴 이동",
                                                                           .emptyTitle = "검색 결과가 없어요",
                                                                           .emptyDescription = "다른 이름으로 찾아보세요.",
                                                                           .showFooter = false,
                                                                           .onQueryChanged = [&rebuild, &query](const std::string& q) {
                                                                             rebuild([&] { query = q; });
                                                                           }})})});
      },
      true);
}
BENCHMARK(BM_QueryKeystrokeInPaletteOf2000)->Unit(benchmark::kMicrosecond);

void BM_Baseline_FilterAndLayOut2000LabelsInAColumn(benchmark::State& state) {
  const std::vector<CommandGroup> all = groups();
  run(
      state,
      [&](std::function<void(std::function<void()>)>&, std::string& query) -> WidgetRef {
        std::string needle = query;
        engine::WidgetList rows;
        for (const CommandGroup& g : all)
          for (const CommandItem& item : g.items)
            if (item.matchesQuery(needle))
              rows.push_back(engine::SizedBox({.height = 40, .child = engine::Text(item.label)}));
        return engine::Align(
            {.alignment = engine::Alignment::topCenter(),
             .child = engine::SizedBox(
                 {.width = 560,
                  .child = engine::ConstrainedBox(
                      {.constraints = {.minHeight = 240, .maxHeight = 320},
                       .child = engine::SingleChildScrollView({.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                                       .children = std::move(rows)})})})})});
      },
      false);
}
BENCHMARK(BM_Baseline_FilterAndLayOut2000LabelsInAColumn)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvik::kit

BENCHMARK_MAIN();
