#include "app/design/components/components/infra/liquid_morph_clip.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace tarvik::kit::liquid_morph_clip_test {

using namespace std::chrono_literals;

const CoreMorphBlob kAnchor{.centerX = 20, .centerY = 10, .halfWidth = 20, .halfHeight = 10, .cornerRadius = 6};
const CoreMorphBlob kPanel{.centerX = 100, .centerY = 80, .halfWidth = 100, .halfHeight = 80, .cornerRadius = 12};
const CoreMorphSpring kFast{.speed = CoreMorphSpeed::fast};

engine::WidgetRef clip(CoreMorphBlob from = kAnchor, CoreMorphBlob to = kPanel) {
  return engine::Align({.alignment = {-1, -1},
                        .child = LiquidMorphClip({.from = from,
                                                  .to = to,
                                                  .spring = kFast,
                                                  .resolution = 48,
                                                  .child = engine::SizedBox({.width = 200, .height = 160})})});
}

bool clips(engine::WidgetTester& t) {
  return t.widget<engine::ClipPath>(engine::find::byType<engine::ClipPath>()).props.clipper != nullptr;
}

LiquidMorphClipState& state(engine::WidgetTester& t) {
  return t.state<LiquidMorphClipState>(engine::find::byType<LiquidMorphClip>());
}

TEST(LiquidMorphClip, ClipsUntilTheSpringSettlesThenStopsAskingForFrames) {
  engine::ReducedMotion::Scope motion(false);
  engine::WidgetTester t({400, 300});
  t.pumpWidget(clip());
  t.pump(16ms);
  ASSERT_TRUE(clips(t));
  const auto first = t.widget<engine::ClipPath>(engine::find::byType<engine::ClipPath>()).props.clipper;
  t.pump(16ms);
  EXPECT_NE(t.widget<engine::ClipPath>(engine::find::byType<engine::ClipPath>()).props.clipper, first)
      << "each frame of the morph gives a new outline";

  const double settle = kFast.settleSeconds();
  double before = 0;
  int frames = 0;
  while (clips(t) && frames++ < 1000) {
    before = std::chrono::duration<double>(state(t).elapsed()).count();
    t.pump(16ms);
  }
  const double at = std::chrono::duration<double>(state(t).elapsed()).count();
  EXPECT_LT(before, settle) << "clipped on every frame before the settle time";
  EXPECT_GE(at, settle) << "and gone on the first frame at it";
  EXPECT_LT(at - before, 0.017);
  EXPECT_TRUE(state(t).settled());
  EXPECT_FALSE(state(t).ticking());
  t.pump(16ms);
  EXPECT_FALSE(t.binding().scheduler().hasScheduledFrame());

  t.pumpWidget(clip(kPanel, kAnchor));
  EXPECT_FALSE(clips(t)) << "new blobs after settling change nothing";
}

TEST(LiquidMorphClip, NeverClipsUnderReducedMotionOrWithAnEmptyBlob) {
  {
    engine::ReducedMotion::Scope reduced(true);
    engine::WidgetTester t({400, 300});
    t.pumpWidget(clip());
    t.pump(16ms);
    EXPECT_FALSE(clips(t));
    EXPECT_TRUE(state(t).ticking()) << "the clock still runs to the settle time";
  }
  engine::ReducedMotion::Scope motion(false);
  for (const auto& flat : {CoreMorphBlob{.centerX = 20, .centerY = 10, .halfWidth = 0, .halfHeight = 10},
                           CoreMorphBlob{.centerX = 20, .centerY = 10, .halfWidth = 20, .halfHeight = 0}}) {
    engine::WidgetTester t({400, 300});
    t.pumpWidget(clip(flat));
    t.pump(16ms);
    EXPECT_FALSE(clips(t));
  }
}

}  // namespace tarvik::kit::liquid_morph_clip_test
