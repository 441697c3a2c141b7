// The kit's button under a moving pointer: the mouse steps from one button of a 20 × 20
// grid to the next, and one frame rebuilds and repaints the button it left and the one it
// entered. The baseline is the same grid of plain engine boxes whose mouse region switches
// their colour.
#include "app/design/components/components/control/button.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/headless/headless_host.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/listener.hpp"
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

constexpr int kGrid = 20;
constexpr double kCell = 48;
constexpr engine::Size kWindow{kGrid * kCell, kGrid * kCell};

WidgetRef grid(const std::function<WidgetRef(int)>& cell) {
  engine::WidgetList rows;
  for (int r = 0; r < kGrid; ++r) {
    engine::WidgetList cells;
    for (int c = 0; c < kGrid; ++c) {
      cells.push_back(engine::SizedBox({.width = kCell, .height = kCell, .child = engine::Center({.child = cell(r * kGrid + c)})}));
    }
    rows.push_back(engine::Row({.mainAxisSize = engine::MainAxisSize::min, .children = std::move(cells)}));
  }
  return Theme({.data = ThemeData::fromCore(CoreThemePresets::light()),
                .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min, .children = std::move(rows)})});
}

/// The pointer visits the cells in reading order, one per iteration; each step's frame
/// comes 200 ms later, so that hover transitions have finished and every frame does the
/// same work.
void moveAcross(benchmark::State& state, WidgetRef root) {
  ensureKitFontsRegistered();
  platform::EventLoop loop;
  platform::FakeClock clock(loop.context());
  engine::HeadlessHost host(loop, {.size = kWindow, .clock = &clock});
  host.setRoot(std::move(root));
  host.pumpFrame();
  auto& dispatcher = host.binding().platformDispatcher();
  const auto now = [&] {
    return std::chrono::duration_cast<std::chrono::microseconds>(clock.now().time_since_epoch());
  };
  dispatcher.handlePointerEvent({.kind = engine::PointerEventKind::added, .timeStamp = now(), .position = {1, 1}});
  int cell = 0;
  for (auto _ : state) {
    cell = (cell + 1) % (kGrid * kGrid);
    const engine::Offset at{(cell % kGrid + 0.5) * kCell, (cell / kGrid + 0.5) * kCell};
    dispatcher.handlePointerEvent({.kind = engine::PointerEventKind::hover, .timeStamp = now(), .position = at});
    clock.advance(200ms);
    host.pumpFrame();
    benchmark::DoNotOptimize(host.lastDamage());
  }
}

void BM_PointerMoveAcrossKitButtons(benchmark::State& state) {
  moveAcross(state, grid([](int i) -> WidgetRef {
               return Button({.child = engine::Text(std::to_string(i)),
                              .onPressed = [] {},
                              .variant = CoreButtonVariant::secondary,
                              .size = CoreComponentSize::sm});
             }));
}
BENCHMARK(BM_PointerMoveAcrossKitButtons)->Unit(benchmark::kMicrosecond);

// Baseline: a box of the button's size with a label, whose mouse region turns it darker.
void BM_Baseline_PointerMoveAcrossEngineBoxes(benchmark::State& state) {
  moveAcross(state, grid([](int i) -> WidgetRef {
               return engine::StatefulBuilder({.builder = [i, hovered = std::make_shared<bool>(false)](
                                                              engine::BuildContext&, const std::function<void(const std::function<void()>&)>& setState) {
                 const auto set = [hovered, setState](bool value) { setState([&] { *hovered = value; }); };
                 return engine::MouseRegion(
                     {.onEnter = [set](const engine::PointerEvent&) { set(true); },
                      .onExit = [set](const engine::PointerEvent&) { set(false); },
                      .child = engine::Container(
                          {.width = 40,
                           .height = 32,
                           .alignment = engine::Alignment::center(),
                           .decoration = engine::BoxDecoration{.color = engine::Color(*hovered ? 0xFFDADADA : 0xFFEDEDED),
                                                               .borderRadius = engine::BorderRadius::circular(8)},
                           .child = engine::Text(std::to_string(i))})});
               }});
             }));
}
BENCHMARK(BM_Baseline_PointerMoveAcrossEngineBoxes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvik::kit

BENCHMARK_MAIN();
