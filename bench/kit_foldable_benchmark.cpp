// A frame of the foldable frame while its fold moves through 90° around an animating
// content, against a frame of the same content in the phone frame. While bent, the inner
// display paints from one captured image, captured again only when the content or the
// motion blur over it repaints; a bent fold at rest with an idle content neither captures
// nor paints the content.
#include "app/design/components/display/mockup_device.hpp"
#include "app/design/components/display/mockup_foldable.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/animation/animation_controller.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/rendering/snapshot.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/snapshot_widget.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/ticker_provider.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace tarvik::kit {
namespace {

using engine::WidgetRef;
using namespace std::chrono_literals;

int contentPaints = 0;

/// Counts every paint of the content.
class CountingPainter final : public engine::CustomPainter {
 public:
  void paint(engine::Canvas& canvas, engine::Size size) const override {
    ++contentPaints;
    canvas.drawRect(engine::Rect::fromLTWH(0, 0, size.width, 4), engine::Paint::fill(engine::Color(0xFF888888)));
  }
  bool shouldRepaint(const engine::CustomPainter&) const override { return false; }
};

/// A page of text rows; when animating, its header changes colour every frame.
class Content final : public engine::StatefulWidget {
 public:
  explicit Content(bool animate) : animate(animate) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  bool animate;
};

class ContentState final : public engine::State<Content> {
 public:
  void initState() override {
    if (!widget().animate) return;
    pulse_ = std::make_shared<engine::AnimationController>(tickers_,
                                                           engine::AnimationController::Options{.duration = 2s});
    ticking_ = pulse_->addListener([this] { setState(); });
    pulse_->repeat(std::nullopt, std::nullopt, true);
  }
  void dispose() override {
    ticking_ = {};
    if (pulse_) pulse_->dispose();
  }
  WidgetRef build(engine::BuildContext&) override {
    const double t = pulse_ ? pulse_->value() : 0;
    engine::WidgetList rows;
    rows.push_back(engine::SizedBox(
        {.height = 40,
         .child = engine::ColoredBox({.color = engine::Color::lerp(engine::Color(0xFF2F6FDB), engine::Color(0xFFDB6F2F), t)})}));
    for (int i = 0; i < 12; ++i) rows.push_back(engine::Text("항목 " + std::to_string(i) + " · row"));
    return engine::CustomPaint({.painter = std::make_shared<CountingPainter>(),
                                .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                         .children = std::move(rows)})});
  }

 private:
  engine::StateTickerProvider tickers_{*this};
  std::shared_ptr<engine::AnimationController> pulse_;
  platform::Subscription ticking_;
};

std::unique_ptr<engine::StateBase> Content::createState() const { return std::make_unique<ContentState>(); }

/// A small box beside the frame that changes colour every frame, so frames keep coming
/// while the foldable itself rests.
class Pulse final : public engine::StatefulWidget {
 public:
  std::unique_ptr<engine::StateBase> createState() const override;
};

class PulseState final : public engine::State<Pulse> {
 public:
  void initState() override {
    pulse_ = std::make_shared<engine::AnimationController>(tickers_,
                                                           engine::AnimationController::Options{.duration = 1s});
    ticking_ = pulse_->addListener([this] { setState(); });
    pulse_->repeat(std::nullopt, std::nullopt, true);
  }
  void dispose() override {
    ticking_ = {};
    pulse_->dispose();
  }
  WidgetRef build(engine::BuildContext&) override {
    return engine::SizedBox(
        {.width = 20,
         .height = 20,
         .child = engine::ColoredBox({.color = engine::Color::lerp(engine::Color(0xFF000000), engine::Color(0xFFFFFFFF),
                                                                   pulse_->value())})});
  }

 private:
  engine::StateTickerProvider tickers_{*this};
  std::shared_ptr<engine::AnimationController> pulse_;
  platform::Subscription ticking_;
};

std::unique_ptr<engine::StateBase> Pulse::createState() const { return std::make_unique<PulseState>(); }

WidgetRef themed(WidgetRef child) {
  return Theme({.data = ThemeData::fromCore(CoreThemePresets::light()), .child = std::move(child)});
}

/// A fold that keeps moving slowly between 100° and 80° for the whole run.
WidgetRef foldable(bool animate, double angle) {
  return themed(MockupFoldable({.child = Content(animate),
                                .foldAngle = angle,
                                .width = 480,
                                .mockupFoldableStyle = CoreMockupFoldableStyle{.foldDuration = 600s}}));
}

int captureCount(engine::WidgetTester& t) {
  return t.renderObjectAs<engine::RenderSnapshot>(engine::find::byType<engine::SnapshotWidget>()).captureCount();
}

/// Draws a 16 ms frame per iteration and reports the captures and content paints per frame.
void framesCountingCaptures(benchmark::State& state, engine::WidgetTester& t) {
  const int captures0 = captureCount(t);
  contentPaints = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    t.pump(16ms);
    ++frames;
  }
  state.counters["captures/frame"] = double(captureCount(t) - captures0) / double(frames);
  state.counters["contentPaints/frame"] = double(contentPaints) / double(frames);
}

void movingFoldable(benchmark::State& state, bool animate) {
  ensureKitFontsRegistered();
  engine::ReducedMotion::Scope motion(false);
  engine::WidgetTester t({900, 640});
  t.pumpWidget(foldable(animate, 100));
  t.pumpWidget(foldable(animate, 80));
  t.pump(16ms);
  framesCountingCaptures(state, t);
}

void BM_FoldableMovingThrough90_AnimatingContent(benchmark::State& state) { movingFoldable(state, true); }
BENCHMARK(BM_FoldableMovingThrough90_AnimatingContent)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(2);

void BM_Baseline_PhoneFrame_AnimatingContent(benchmark::State& state) {
  ensureKitFontsRegistered();
  engine::ReducedMotion::Scope motion(false);
  engine::WidgetTester t({900, 640});
  t.pumpWidget(themed(MockupDevice({.child = Content(true), .width = 300})));
  t.pump(16ms);
  for (auto _ : state) t.pump(16ms);
}
BENCHMARK(BM_Baseline_PhoneFrame_AnimatingContent)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(2);

void BM_FoldableMovingThrough90_IdleContent(benchmark::State& state) { movingFoldable(state, false); }
BENCHMARK(BM_FoldableMovingThrough90_IdleContent)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(2);

// Bent at 90° and at rest, with an idle content, while something else on the window
// animates: the inner display paints from its capture, so a frame neither captures nor
// paints the content.
void BM_BentFoldableAtRest_IdleContent(benchmark::State& state) {
  ensureKitFontsRegistered();
  engine::ReducedMotion::Scope motion(false);
  engine::WidgetTester t({900, 700});
  t.pumpWidget(themed(engine::Column(
      {.children = {Pulse(), engine::Expanded({.child = MockupFoldable(
                                                   {.child = Content(false),
                                                    .foldAngle = 90,
                                                    .width = 480,
                                                    .mockupFoldableStyle = CoreMockupFoldableStyle{.foldDuration = 0ms}})})}})));
  for (int i = 0; i < 30; ++i) t.pump(16ms);  // the blur of the first pose fades
  framesCountingCaptures(state, t);
}
BENCHMARK(BM_BentFoldableAtRest_IdleContent)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(2);

}  // namespace
}  // namespace tarvik::kit

BENCHMARK_MAIN();
