// Opening a menu of 300 entries to its first frame: a dropdown's controller asks for the
// panel and one frame builds, lays out and paints the menu in the root overlay. The
// baseline puts a plain engine column of the same 300 labels into the same tree and draws
// its first frame. Closing (and emptying the tree again) is not timed.
#include "app/design/components/menu/dropdown_menu.hpp"
#include "app/design/components/overlay/popover.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/headless/headless_host.hpp"
#include "engine/overlays/overlay.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace {

using engine::WidgetRef;
using namespace std::chrono_literals;

constexpr int kEntries = 300;
constexpr engine::Size kWindow{800, 600};

std::string label(int i) { return "Entry " + std::to_string(i); }

/// `content` under a kit theme in a root overlay.
WidgetRef app(WidgetRef content) {
  return Theme({.data = ThemeData::fromCore(CoreThemePresets::light()),
                .child = engine::Overlay({.initialEntries = {std::make_shared<engine::OverlayEntry>(
                                              [content](engine::BuildContext&) { return content; })}})});
}

struct Host {
  Host() : clock(loop.context()), host(loop, {.size = kWindow, .clock = &clock}) { ensureKitFontsRegistered(); }
  void settle() {
    for (int i = 0; i < 20; ++i) {
      clock.advance(16ms);
      host.pumpFrame();
    }
  }
  platform::EventLoop loop;
  platform::FakeClock clock;
  engine::HeadlessHost host;
};

void BM_OpenMenuOf300Entries(benchmark::State& state) {
  PopoverController controller;  // outlives the tree that uses it
  Host h;
  std::vector<MenuEntry> items;
  for (int i = 0; i < kEntries; ++i) {
    items.push_back(MenuEntry{.label = label(i), .onSelected = std::make_shared<const std::function<void()>>([] {})});
  }
  h.host.setRoot(app(engine::Align({.alignment = engine::Alignment::topLeft(),
                                    .child = DropdownMenu({.child = engine::Text("Open"),
                                                           .items = std::move(items),
                                                           .controller = &controller})})));
  h.settle();
  for (auto _ : state) {
    controller.show();
    h.host.pumpFrame();
    benchmark::DoNotOptimize(h.host.lastDamage());
    state.PauseTiming();
    controller.close();
    h.settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenMenuOf300Entries)->Unit(benchmark::kMillisecond);

void BM_PlainColumnOf300Labels(benchmark::State& state) {
  Host h;
  engine::WidgetList labels;
  for (int i = 0; i < kEntries; ++i) labels.push_back(engine::Text(label(i)));
  const WidgetRef column = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                           .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                           .children = std::move(labels)});
  const ThemeData theme = ThemeData::fromCore(CoreThemePresets::light());
  const WidgetRef empty = Theme({.data = theme, .child = engine::SizedBox::shrink()});
  const WidgetRef full = Theme({.data = theme,
                                .child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                                        .child = engine::SingleChildScrollView({.child = column})})});
  h.host.setRoot(empty);
  h.settle();
  for (auto _ : state) {
    h.host.setRoot(full);
    h.host.pumpFrame();
    benchmark::DoNotOptimize(h.host.lastDamage());
    state.PauseTiming();
    h.host.setRoot(empty);
    h.settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PlainColumnOf300Labels)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvik::kit

BENCHMARK_MAIN();
