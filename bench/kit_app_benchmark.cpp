// The kit's app root: what the layer stack costs when the window is resized within one
// breakpoint tier, and what a frame of the theme animation costs. Each candidate has a
// baseline beside it.
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/apply_surface_style.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/theme/wrapped_text.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/headless/headless_host.hpp"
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

constexpr engine::Size kWindow{1200, 1100};

ThemeData lightTheme() { return ThemeData::fromCore(CoreThemePresets::light()); }
ThemeData darkTheme() { return ThemeData::fromCore(CoreThemePresets::dark()); }

// 300 texts in the kit's roles and colour chains, in 200-pixel cells that wrap with the
// window's width.
WidgetRef rolePage() {
  engine::WidgetList cells;
  for (int i = 0; i < 300; ++i) {
    const TextExtension text(engine::Text({.text = "역할 텍스트 role " + std::to_string(i)}));
    WidgetRef styled;
    switch (i % 6) {
      case 0: styled = text.bodyMedium(); break;
      case 1: styled = text.labelMedium().onSurfaceVariant(); break;
      case 2: styled = text.titleSmall(); break;
      case 3: styled = text.bodySmall().semiBold(); break;
      case 4: styled = text.labelSmall().mono(); break;
      default: styled = text.labelLarge().bold(); break;
    }
    cells.push_back(engine::SizedBox({.width = 190, .height = 20, .child = styled}));
  }
  return engine::Wrap({.spacing = 6, .runSpacing = 2, .children = std::move(cells)});
}

WidgetRef app(WidgetRef page, CoreThemeMode mode) {
  return KuvoApp({.home = std::move(page),
                  .title = "Tarvik IDE",
                  .theme = lightTheme(),
                  .darkTheme = darkTheme(),
                  .themeMode = mode});
}

// Alternates the window between two desktop widths, one frame per step.
void resizeWithinTier(benchmark::State& state, WidgetRef root) {
  ensureKitFontsRegistered();
  platform::EventLoop loop;
  engine::HeadlessHost host(loop, {.size = kWindow});
  host.setRoot(std::move(root));
  host.pumpFrame();
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    host.setSize({wide ? 1100.0 : kWindow.width, kWindow.height}, 1);
    host.pumpFrame();
    benchmark::DoNotOptimize(host.lastDamage());
  }
}

void BM_ResizeWithinTier_RoleTextsUnderKuvoApp(benchmark::State& state) {
  resizeWithinTier(state, app(rolePage(), CoreThemeMode::light));
}
BENCHMARK(BM_ResizeWithinTier_RoleTextsUnderKuvoApp)->Unit(benchmark::kMicrosecond);

// Baseline: the same texts with only the kit theme above them, at a bare engine root.
void BM_Baseline_ResizeWithinTier_RoleTextsUnderBareRoot(benchmark::State& state) {
  resizeWithinTier(state, Theme({.data = applySurfaceStyle(lightTheme(), false, CoreBreakpointTier::desktop, 1),
                                 .child = rolePage()}));
}
BENCHMARK(BM_Baseline_ResizeWithinTier_RoleTextsUnderBareRoot)->Unit(benchmark::kMicrosecond);

void setBrightness(engine::HeadlessHost& host, engine::Brightness brightness) {
  engine::MediaQueryData media = host.options().media;
  media.platformBrightness = brightness;
  host.setMedia(media);
}

// One 15 ms frame of the 150 ms theme animation that follows the platform's brightness;
// when a run ends, the brightness flips again (outside the timing).
void themeAnimationFrame(benchmark::State& state, WidgetRef page) {
  ensureKitFontsRegistered();
  platform::EventLoop loop;
  platform::FakeClock clock(loop.context());
  engine::HeadlessHost host(loop, {.size = kWindow, .clock = &clock});
  host.setRoot(app(std::move(page), CoreThemeMode::system));
  host.pumpFrame();
  bool dark = false;
  for (auto _ : state) {
    if (!host.frameRequested()) {
      state.PauseTiming();
      dark = !dark;
      setBrightness(host, dark ? engine::Brightness::dark : engine::Brightness::light);
      host.pumpFrame();  // starts the animation
      state.ResumeTiming();
    }
    clock.advance(15ms);
    host.pumpFrame();
    benchmark::DoNotOptimize(host.lastDamage());
  }
}

void BM_ThemeAnimationFrame(benchmark::State& state) { themeAnimationFrame(state, rolePage()); }
BENCHMARK(BM_ThemeAnimationFrame)->Unit(benchmark::kMicrosecond);

// The share of the layer stack itself: the same animation over an empty page.
void BM_ThemeAnimationFrame_EmptyPage(benchmark::State& state) {
  themeAnimationFrame(state, engine::SizedBox::shrink());
}
BENCHMARK(BM_ThemeAnimationFrame_EmptyPage)->Unit(benchmark::kMicrosecond);

// Baseline: the same tree and the same input, a flip of the platform brightness, in light
// mode, so the theme stays as it is: the frame rebuilds the layer stack's body and the
// texts that read the media data, but no text changes its style.
void BM_Baseline_FrameWithUnchangedTheme(benchmark::State& state) {
  ensureKitFontsRegistered();
  platform::EventLoop loop;
  platform::FakeClock clock(loop.context());
  engine::HeadlessHost host(loop, {.size = kWindow, .clock = &clock});
  host.setRoot(app(rolePage(), CoreThemeMode::light));
  host.pumpFrame();
  bool dark = false;
  for (auto _ : state) {
    dark = !dark;
    setBrightness(host, dark ? engine::Brightness::dark : engine::Brightness::light);
    clock.advance(15ms);
    host.pumpFrame();
    benchmark::DoNotOptimize(host.lastDamage());
  }
}
BENCHMARK(BM_Baseline_FrameWithUnchangedTheme)->Unit(benchmark::kMicrosecond);

// Second baseline: the same tree with the theme unchanged, drawn again in full (a new
// surface of the same size, every layer composited), without rebuilding anything.
void BM_Baseline_FullRedrawWithUnchangedTheme(benchmark::State& state) {
  ensureKitFontsRegistered();
  platform::EventLoop loop;
  platform::FakeClock clock(loop.context());
  engine::HeadlessHost host(loop, {.size = kWindow, .clock = &clock});
  host.setRoot(app(rolePage(), CoreThemeMode::light));
  host.pumpFrame();
  for (auto _ : state) {
    host.setSize(kWindow, 1);
    clock.advance(15ms);
    host.pumpFrame();
    benchmark::DoNotOptimize(host.lastDamage());
  }
}
BENCHMARK(BM_Baseline_FullRedrawWithUnchangedTheme)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvik::kit

BENCHMARK_MAIN();
