// One frame of an animating page inside the phone frame, against the same page drawn alone
// at the size of the phone's screen. The frame's body, rims, buttons and status bar do not
// change while the page animates, so a frame should cost little more than the page itself.
#include "app/design/components/display/mockup_device.hpp"
#include "app/design/components/display/resolved_mockup_device.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>

namespace tarvik::kit {
namespace {

using engine::WidgetRef;
using namespace std::chrono_literals;

constexpr double kPhoneWidth = 400;  // design units: a 384 × 832 screen

/// A page whose banner slides, whose cards breathe and whose counter ticks with `phase`.
WidgetRef animatingPage(engine::ValueNotifier<int>& phase) {
  return engine::ListenableBuilder(
      {.listenable = &phase, .builder = [&phase](engine::BuildContext&, const WidgetRef&) -> WidgetRef {
         const int p = phase.value();
         const double t = (p % 120) / 120.0;
         engine::WidgetList cards;
         for (int i = 0; i < 12; ++i) {
           const double breathe = 0.5 + 0.5 * std::sin(2 * M_PI * (t + i / 12.0));
           cards.push_back(engine::Container({.height = 40 + 12 * breathe,
                                              .decoration = engine::BoxDecoration{
                                                  .color = engine::Color::fromARGB(255, 60 + i * 10, 120, 200),
                                                  .borderRadius = engine::BorderRadius::circular(10)},
                                              .child = engine::Text("항목 " + std::to_string(i))}));
         }
         return engine::ColoredBox(
             {.color = engine::Color(0xFFFFFFFF),
              .child = engine::Stack(
                  {.children = {engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                .spacing = 6,
                                                .children = std::move(cards)}),
                                engine::Positioned({.left = 300 * t,
                                                    .top = 200,
                                                    .width = 80,
                                                    .height = 80,
                                                    .child = engine::ColoredBox({.color = engine::Color(0xFFE94E77)})}),
                                engine::Positioned({.left = 16,
                                                    .bottom = 40,
                                                    .child = engine::Text("프레임 " + std::to_string(p))})}})});
       }});
}

void frames(benchmark::State& state, bool framed) {
  ensureKitFontsRegistered();
  engine::ValueNotifier<int> phase(0);
  engine::WidgetTester tester({500, 900});
  const ThemeData theme = ThemeData::fromCore(CoreThemePresets::light());
  // The screen's size for the page drawn alone.
  engine::Size screen{};
  tester.pumpWidget(Theme({.data = theme, .child = engine::Builder({.builder = [&](engine::BuildContext& context) {
                                            screen = resolveMockupDevice(context, CoreMockupDevice::phone,
                                                                         CoreMockupOrientation::portrait, kPhoneWidth)
                                                         .screenRect.size();
                                            return WidgetRef(engine::SizedBox({}));
                                          }})}));
  const WidgetRef page = animatingPage(phase);
  const WidgetRef body =
      framed ? WidgetRef(MockupDevice({.child = page,
                                       .device = CoreMockupDevice::phone,
                                       .orientation = CoreMockupOrientation::portrait,
                                       .width = kPhoneWidth}))
             : WidgetRef(engine::Align({.alignment = engine::Alignment::topCenter(),
                                        .child = engine::SizedBox(
                                            {.width = screen.width, .height = screen.height, .child = page})}));
  tester.pumpWidget(Theme({.data = theme, .child = body}));
  tester.pumpAndSettle();
  int p = 0;
  for (auto _ : state) {
    phase.setValue(++p);
    tester.pump(16ms);
  }
}

void BM_AnimatingPageInPhoneFrame(benchmark::State& state) { frames(state, true); }
BENCHMARK(BM_AnimatingPageInPhoneFrame)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.5)->MinTime(2);

void BM_Baseline_AnimatingPageAlone(benchmark::State& state) { frames(state, false); }
BENCHMARK(BM_Baseline_AnimatingPageAlone)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.5)->MinTime(2);

}  // namespace
}  // namespace tarvik::kit

BENCHMARK_MAIN();
