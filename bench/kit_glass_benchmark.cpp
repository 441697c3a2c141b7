// Repainting one hovered button among 50 glass surfaces, against the same button among 50
// flat boxes. Both pages run under the liquid-glass surface style, so the button itself
// is the same; only its neighbours differ. The glass surfaces keep their blurred backdrop
// and filters between frames, so a hover should cost little more than on the flat page.
#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/infra/outlined_container.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/painting/rasterizer.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace tarvik::kit {
namespace {

using engine::WidgetRef;
using namespace std::chrono_literals;

constexpr engine::Size kWindow{1000, 700};

// A 10 × 5 grid of 90 × 100 cells above a button.
WidgetRef page(bool glass) {
  engine::WidgetList cells;
  for (int i = 0; i < 50; ++i) {
    const WidgetRef label = engine::Text({.text = "표면 " + std::to_string(i)});
    const WidgetRef body = engine::SizedBox({.width = 90, .height = 100, .child = label});
    if (glass) {
      cells.push_back(OutlinedContainer({.child = body}));
    } else {
      cells.push_back(engine::DecoratedBox({.decoration = {.color = engine::Color(0xFFF2F2F5),
                                                          .border = engine::Border::all(engine::Color(0xFFDDDDE3)),
                                                          .borderRadius = engine::BorderRadius::circular(16)},
                                           .child = body}));
    }
  }
  // Stripes behind, so the glass has something to blur.
  engine::WidgetList stripes;
  for (int i = 0; i < 20; ++i) {
    stripes.push_back(engine::Expanded({.child = engine::ColoredBox({.color = engine::Color(i % 2 ? 0xFF4A90E2 : 0xFFF5A623)})}));
  }
  return engine::Stack({.children = {
      engine::Positioned({.left = 0, .top = 0, .right = 0, .bottom = 0,
                          .child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                .children = std::move(stripes)})}),
      engine::Positioned({.left = 10, .top = 10, .right = 10,
                          .child = engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(cells)})}),
      engine::Positioned({.left = 0, .right = 0, .bottom = 20,
                          .child = engine::Center({.child = Button({.child = engine::Text({.text = "저장 Save"}),
                                                                    .onPressed = [] {}})})}),
  }});
}

// `gap`: how far below the grid the button sits; the button is 40 high, 20 above the
// window's bottom edge.
void hoverButton(benchmark::State& state, bool glass, double gap) {
  const engine::Size window{kWindow.width, 10 + 5 * 100 + 4 * 8 + gap + 40 + 20};
  const engine::Offset buttonCentre{window.width / 2, window.height - 40};
  const engine::Offset away{window.width - 10, window.height - 5};
  ensureKitFontsRegistered();
  engine::ReducedMotion::Scope motion(false);
  engine::WidgetTester tester(window);
  tester.pumpWidget(KuvoApp({.home = page(glass),
                             .title = "Tarvik IDE",
                             .theme = ThemeData::fromCore(CoreThemePresets::light()),
                             .darkTheme = ThemeData::fromCore(CoreThemePresets::dark()),
                             .themeMode = CoreThemeMode::light,
                             .surfaceStyle = CoreSurfaceStyleId::liquidGlass}));
  tester.pumpAndSettle();
  tester.hover(away);
  tester.pumpAndSettle();
  bool inside = false;
  int frames = 0;
  const std::uint64_t rasters = engine::keptPictureRasterRuns();
  for (auto _ : state) {
    inside = !inside;
    tester.hover(inside ? buttonCentre : away);
    frames += tester.pumpAndSettle();
  }
  // Per hover step: frames drawn, and pictures rasterized anew rather than drawn from the
  // raster kept for them (only what the hover changed or moved should be).
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
  state.counters["rasters"] =
      benchmark::Counter(double(engine::keptPictureRasterRuns() - rasters), benchmark::Counter::kAvgIterations);
}

// The button 24 px below the grid, within the glass blur's reach.
void BM_HoverButtonAmong50GlassSurfaces(benchmark::State& state) { hoverButton(state, true, 24); }
BENCHMARK(BM_HoverButtonAmong50GlassSurfaces)->Unit(benchmark::kMillisecond);

void BM_Baseline_HoverButtonAmong50FlatBoxes(benchmark::State& state) { hoverButton(state, false, 24); }
BENCHMARK(BM_Baseline_HoverButtonAmong50FlatBoxes)->Unit(benchmark::kMillisecond);

// The same with the button 240 px below the grid, beyond the blur's reach.
void BM_HoverButtonBelow50GlassSurfaces(benchmark::State& state) { hoverButton(state, true, 240); }
BENCHMARK(BM_HoverButtonBelow50GlassSurfaces)->Unit(benchmark::kMillisecond);

void BM_Baseline_HoverButtonBelow50FlatBoxes(benchmark::State& state) { hoverButton(state, false, 240); }
BENCHMARK(BM_Baseline_HoverButtonBelow50FlatBoxes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvik::kit

BENCHMARK_MAIN();
