// A frame of a 10,000-row list scrolling under an open panel that follows its anchor,
// against the same scroll with no panel. The panel hangs below a header button above the
// list and overlaps the rows; each iteration scrolls the list by one row and draws the
// frame, in which the panel measures its anchor once.
#include "app/design/components/components/control/button.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/overlay/popover.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/headless/headless_host.hpp"
#include "engine/scrolling/scroll_position.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace tarvik::kit {
namespace {

using engine::WidgetRef;
using namespace std::chrono_literals;

constexpr int kRows = 10000;
constexpr double kRowHeight = 32;

WidgetRef screen(engine::ScrollController& scroll, PopoverController* panel, bool shadow) {
  WidgetRef header = Button({.child = engine::Text("Filters"), .onPressed = [] {}, .size = CoreComponentSize::sm});
  if (panel) {
    header = Popover({.placement = CorePopoverPlacement::bottomStart,
                      .controller = panel,
                      .trigger = CorePopoverTrigger::manual,
                      .modal = false,
                      .style = shadow ? std::nullopt
                                      : std::optional(CorePopoverStyle{.popupStyle = CorePopupStyle{.shadows = std::vector<CoreShadowLayer>{}}}),
                      .content = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                 .children = {engine::Text("Only open files"), engine::Text("Only changed files"),
                                                              engine::Text("Hide ignored files")}}),
                      .child = header});
  }
  WidgetRef list = engine::ListView({.controller = &scroll,
                                     .itemExtent = kRowHeight,
                                     .itemCount = kRows,
                                     .itemBuilder = [](engine::BuildContext&, int i) -> WidgetRef {
                                       return engine::Padding({.padding = engine::EdgeInsets::symmetric(12, 6),
                                                               .child = engine::Text("Row " + std::to_string(i))});
                                     }});
  return KuvoApp({.home = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                          .children = {engine::Padding({.padding = engine::EdgeInsets::all(8), .child = header}),
                                                       engine::Expanded({.child = list})}}),
                  .theme = ThemeData::fromCore(CoreThemePresets::light()),
                  .themeMode = CoreThemeMode::light});
}

void scrollFrames(benchmark::State& state, bool withPanel, bool shadow = true) {
  ensureKitFontsRegistered();
  platform::EventLoop loop;
  platform::FakeClock clock(loop.context());
  engine::HeadlessHost host(loop, {.size = {800, 600}, .clock = &clock});
  engine::ScrollController scroll;
  PopoverController panel;
  host.setRoot(screen(scroll, withPanel ? &panel : nullptr, shadow));
  for (int i = 0; i < 10; ++i) {
    clock.advance(16ms);
    host.pumpFrame();
  }
  if (withPanel) {
    panel.show();
    for (int i = 0; i < 30; ++i) {  // past the 150 ms fade
      clock.advance(16ms);
      host.pumpFrame();
    }
    if (!panel.isOpen()) state.SkipWithError("the panel did not open");
  }
  double offset = 0;
  const double end = kRows * kRowHeight - 600;
  for (auto _ : state) {
    offset += kRowHeight;
    if (offset > end) offset = 0;
    scroll.jumpTo(offset);
    clock.advance(16ms);
    host.pumpFrame();
    benchmark::DoNotOptimize(host.lastDamage());
  }
  state.SetLabel(withPanel ? "open following panel" : "no panel");
}

void BM_ScrollUnderFollowingPanel(benchmark::State& state) { scrollFrames(state, true); }
BENCHMARK(BM_ScrollUnderFollowingPanel)->Unit(benchmark::kMicrosecond);

// The same panel without its drop shadow: what following costs apart from compositing
// the panel's blurred shadow over the rows that scroll under it.
void BM_ScrollUnderFollowingPanelWithoutShadow(benchmark::State& state) { scrollFrames(state, true, false); }
BENCHMARK(BM_ScrollUnderFollowingPanelWithoutShadow)->Unit(benchmark::kMicrosecond);

void BM_Baseline_ScrollWithoutPanel(benchmark::State& state) { scrollFrames(state, false); }
BENCHMARK(BM_Baseline_ScrollWithoutPanel)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvik::kit

BENCHMARK_MAIN();
