#include "app/design/components/display/mockup_foldable.hpp"

#include "app/design/components/display/mockup_foldable_parts.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/core/component/contracts/mockup/mockup_profiles.hpp"
#include "app/design/core/motion/core_cubic_bezier.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/animation/animation_controller.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/rendering/snapshot.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/snapshot_widget.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/ticker_provider.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace mockup_foldable_test {

using namespace std::chrono_literals;
using engine::WidgetRef;

const engine::Key kButton = engine::ValueKey(std::string("counter button"));

/// A tap counter with a focus node and a semantics label: its count shows whether its
/// state survived a move between the displays.
class Counter final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::FocusNode* focus = nullptr;
    bool animate = false;
  };
  explicit Counter(Props p) : props(p) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

int counterPaints = 0;

/// Counts the paints of the counter's face.
class PaintCounter final : public engine::CustomPainter {
 public:
  void paint(engine::Canvas&, engine::Size) const override { ++counterPaints; }
  bool shouldRepaint(const engine::CustomPainter&) const override { return false; }
};

class CounterState final : public engine::State<Counter> {
 public:
  void initState() override {
    if (!widget().props.animate) return;
    pulse_ = std::make_shared<engine::AnimationController>(
        tickers_, engine::AnimationController::Options{.duration = 400ms});
    ticking_ = pulse_->addListener([this] { setState(); });
    pulse_->repeat();
  }
  void dispose() override {
    ticking_ = {};
    if (pulse_) pulse_->dispose();
  }
  WidgetRef build(engine::BuildContext&) override {
    const double shade = pulse_ ? pulse_->value() : 0;
    return engine::Focus(
        {.focusNode = widget().props.focus,
         .child = engine::Semantics(
             {.properties = {.label = "counter"},
              .child = engine::GestureDetector(
                  {.key = kButton,
                   .onTap = [this] { setState([this] { ++count_; }); },
                   .child = engine::CustomPaint(
                       {.painter = std::make_shared<PaintCounter>(),
                        .child = engine::ColoredBox(
                            {.color = engine::Color::lerp(engine::Color(0xFF3060C0), engine::Color(0xFFC06030), shade),
                             .child = engine::Center({.child = engine::Text("count " + std::to_string(count_))})})})})})});
  }

 private:
  engine::StateTickerProvider tickers_{*this};
  std::shared_ptr<engine::AnimationController> pulse_;
  platform::Subscription ticking_;
  int count_ = 0;
};

std::unique_ptr<engine::StateBase> Counter::createState() const { return std::make_unique<CounterState>(); }

/// A small box beside the frame that changes colour every frame, so that frames keep
/// coming and the frame's own layer is painted again while the foldable rests.
class Blinker final : public engine::StatefulWidget {
 public:
  std::unique_ptr<engine::StateBase> createState() const override;
};

class BlinkerState final : public engine::State<Blinker> {
 public:
  void initState() override {
    pulse_ = std::make_shared<engine::AnimationController>(tickers_,
                                                           engine::AnimationController::Options{.duration = 300ms});
    ticking_ = pulse_->addListener([this] { setState(); });
    pulse_->repeat();
  }
  void dispose() override {
    ticking_ = {};
    pulse_->dispose();
  }
  WidgetRef build(engine::BuildContext&) override {
    return engine::SizedBox(
        {.width = 12,
         .height = 12,
         .child = engine::ColoredBox(
             {.color = engine::Color::lerp(engine::Color(0xFF000000), engine::Color(0xFFFFFFFF), pulse_->value())})});
  }

 private:
  engine::StateTickerProvider tickers_{*this};
  std::shared_ptr<engine::AnimationController> pulse_;
  platform::Subscription ticking_;
};

std::unique_ptr<engine::StateBase> Blinker::createState() const { return std::make_unique<BlinkerState>(); }

struct Motion {
  std::chrono::microseconds at;
  bool moving;
};

/// A foldable of 480 design units around a counter, on a fake clock.
struct Harness {
  struct Options {
    double angle = 180;
    std::optional<MockupProfileSelection> profile{};
    std::optional<CoreMockupFoldableStyle> style{};
    bool reduced = false;
    bool animate = false;
    bool blinker = false;  ///< something beside the frame animates
  };

  explicit Harness(Options o) : options(std::move(o)) {
    ensureKitFontsRegistered();
    show(options.angle);
  }

  void show(double angle) {
    options.angle = angle;
    WidgetRef foldable = MockupFoldable({.child = Counter({.focus = &focus, .animate = options.animate}),
                                         .foldAngle = angle,
                                         .width = 480,
                                         .profile = options.profile,
                                         .mockupFoldableStyle = options.style});
    if (options.blinker) {
      foldable = engine::Stack({.textDirection = engine::TextDirection::ltr,
                                .children = {std::move(foldable), engine::Positioned({.left = 0, .top = 0, .child = Blinker()})}});
    }
    t.pumpWidget(engine::MediaQuery(
        {.data = {.size = {900, 700}, .disableAnimations = options.reduced},
         .child = Theme({.data = ThemeData::fromCore(CoreThemePresets::light()),
                         .child = engine::NotificationListener<MockupFoldMotionNotification>(
                             {.onNotification =
                                  [this](const MockupFoldMotionNotification& n) {
                                    motions.push_back({t.now(), n.moving});
                                    return false;
                                  },
                              .child = std::move(foldable)})})}));
  }

  /// Pumps 16 ms frames until `total` has passed.
  void frames(std::chrono::milliseconds total) {
    for (auto left = total; left > 0ms; left -= std::min(left, 16ms)) t.pump(std::min(left, 16ms));
  }

  double shownAngle() {
    const auto& blur = t.widget<mockup_foldable_detail::FoldBlur>(engine::find::byType<mockup_foldable_detail::FoldBlur>());
    return blur.props.shownAngle->value();
  }

  /// Whether the counter lies under the stage child keyed `where` ("inner" or "cover").
  bool contentUnder(const char* where) {
    const auto under = t.findAll(engine::find::byKey(engine::ValueKey(std::string(where))));
    if (under.empty() || !t.exists(engine::find::byKey(kButton))) return false;
    bool found = false;
    t.element(engine::find::byKey(kButton)).visitAncestorElements([&](engine::Element& e) {
      found = found || &e == under.front();
      return !found;
    });
    return found;
  }

  std::string count() {
    for (int i = 0; i < 50; ++i) {
      if (t.exists(engine::find::text("count " + std::to_string(i)))) return "count " + std::to_string(i);
    }
    return "";
  }

  bool counterInSemantics() {
    bool found = false;
    t.binding().semanticsOwner().tree().visit([&](const engine::SemanticsNode& n) {
      found = found || (n.properties.label && n.properties.label->find("counter") != std::string::npos);
    });
    return found;
  }

  engine::RenderSnapshot& snapshot() {
    return t.renderObjectAs<engine::RenderSnapshot>(
        engine::find::byType<engine::SnapshotWidget>());
  }

  Options options;
  engine::FocusNode focus{"counter"};  // outlives the tree that uses it
  engine::WidgetTester t{{900, 700}};
  std::vector<Motion> motions;
};

double angleAt(const CoreCubicBezier& curve, double from, double to, double x) {
  return from + (to - from) * curve.transform(x);
}

TEST(MockupFoldable, ClosingRunsHalfASecondAndMovesTheContentToTheCover) {
  Harness h({});
  h.t.tap(engine::find::byKey(kButton));
  h.t.pump();
  ASSERT_EQ(h.count(), "count 1");
  ASSERT_TRUE(h.contentUnder("inner"));
  EXPECT_TRUE(h.motions.empty());

  const auto start = h.t.now();
  h.show(0);
  h.t.pump(16ms);
  ASSERT_EQ(h.motions.size(), 1u);
  EXPECT_TRUE(h.motions[0].moving);

  const CoreCubicBezier curve{0.42, 0, 0.58, 1};
  bool sawCover = false;
  for (int frame = 2; frame * 16 <= 560; ++frame) {
    h.t.pump(16ms);
    const double x = std::min(1.0, (h.t.now() - start).count() / 500000.0);
    const double want = angleAt(curve, 180, 0, x);
    EXPECT_NEAR(h.shownAngle(), want, 1.5) << "at " << x;
    // The content sits on the cover from 30° down, keeping its count.
    if (h.shownAngle() <= 30) {
      EXPECT_TRUE(h.contentUnder("cover")) << h.shownAngle();
      sawCover = true;
    } else {
      EXPECT_TRUE(h.contentUnder("inner")) << h.shownAngle();
    }
  }
  EXPECT_TRUE(sawCover);
  EXPECT_EQ(h.shownAngle(), 0);
  EXPECT_EQ(h.count(), "count 1");

  // At rest from 500 ms; the blur fades and the notification says so 250 ms later.
  h.frames(400ms);
  ASSERT_EQ(h.motions.size(), 2u);
  EXPECT_FALSE(h.motions[1].moving);
  const auto stoppedAfter = std::chrono::duration_cast<std::chrono::milliseconds>(h.motions[1].at - start);
  EXPECT_GE(stoppedAfter, 750ms);
  EXPECT_LE(stoppedAfter, 750ms + 3 * 16ms);
  EXPECT_FALSE(h.t.exists(engine::find::byKey(engine::ValueKey(std::string("mockup.fold.blur.left")))));
}

TEST(MockupFoldable, BlurCoversTheMovingHalfWhileTheFoldMoves) {
  Harness h({});
  h.show(0);
  h.frames(160ms);
  const auto blur = engine::find::byKey(engine::ValueKey(std::string("mockup.fold.blur.left")));
  ASSERT_TRUE(h.t.exists(blur));
  const engine::Rect half = h.t.getRect(blur);
  const engine::Rect screen = h.t.getRect(engine::find::byType<mockup_foldable_detail::Screen>());
  EXPECT_NEAR(half.width(), screen.width() / 2, 0.5);
  EXPECT_NEAR(half.left, screen.left, 0.5);
}

TEST(MockupFoldable, NewTargetContinuesFromTheDrawnAngle) {
  Harness h({});
  h.show(0);
  h.frames(240ms);
  const double drawn = h.shownAngle();
  ASSERT_GT(drawn, 40);
  ASSERT_LT(drawn, 140);
  h.show(180);
  h.t.pump(16ms);
  // One frame into the new movement the fold has barely left where it was drawn.
  EXPECT_NEAR(h.shownAngle(), drawn, 3);
  EXPECT_GE(h.shownAngle(), drawn);
  h.frames(600ms);
  EXPECT_EQ(h.shownAngle(), 180);
  ASSERT_FALSE(h.motions.empty());
  EXPECT_EQ(std::count_if(h.motions.begin(), h.motions.end(), [](const Motion& m) { return m.moving; }), 1);
}

TEST(MockupFoldable, DisplayCameraProfileUsesItsCurveAndLongerTravelTakesLonger) {
  const auto profile = MockupProfileSelection{MockupProfiles::iphoneDuo(), MockupProfiles::iphoneDuo()->defaultCondition};
  Harness h({.profile = profile});
  const auto start = h.t.now();
  h.show(0);
  const CoreCubicBezier curve{0.32, 0, 0.28, 1};
  for (int i = 0; i < 20; ++i) h.t.pump(16ms);
  const double x = (h.t.now() - start).count() / 980000.0;
  EXPECT_NEAR(h.shownAngle(), angleAt(curve, 180, 0, x), 1.5);
  h.frames(1000ms);
  EXPECT_EQ(h.shownAngle(), 0);
  ASSERT_EQ(h.motions.size(), 2u);
  EXPECT_GE(h.motions[1].at - start, std::chrono::microseconds(980ms + 250ms));
}

TEST(MockupFoldable, ReducedMotionJumpsWithoutBlurOrNotification) {
  Harness h({.reduced = true});
  h.show(0);
  h.t.pump(16ms);
  EXPECT_EQ(h.shownAngle(), 0);
  EXPECT_TRUE(h.contentUnder("cover"));
  h.frames(400ms);
  EXPECT_TRUE(h.motions.empty());
  EXPECT_FALSE(h.t.exists(engine::find::byKey(engine::ValueKey(std::string("mockup.fold.blur.left")))));
}

TEST(MockupFoldable, ZeroDurationStyleAtRestIsLiveAndQuiet) {
  Harness h({.style = CoreMockupFoldableStyle{.foldDuration = 0ms}});
  h.frames(100ms);
  EXPECT_TRUE(h.motions.empty());
  EXPECT_FALSE(h.snapshot().hasSnapshot());
  h.t.tap(engine::find::byKey(kButton));
  h.t.pump();
  EXPECT_EQ(h.count(), "count 1");
}

TEST(MockupFoldable, BentInnerDisplayTakesNoTapFocusOrSemantics) {
  Harness h({.style = CoreMockupFoldableStyle{.foldDuration = 0ms}});
  ASSERT_TRUE(h.counterInSemantics());
  h.show(90);
  h.t.pump();
  ASSERT_TRUE(h.contentUnder("inner"));
  h.t.tap(engine::find::byKey(kButton));
  h.t.pump();
  EXPECT_EQ(h.count(), "count 0");
  h.focus.requestFocus();
  h.t.pump();
  EXPECT_FALSE(h.focus.hasFocus());
  EXPECT_FALSE(h.counterInSemantics());

  h.show(180);
  h.t.pump();
  h.t.tap(engine::find::byKey(kButton));
  h.t.pump();
  EXPECT_EQ(h.count(), "count 1");
  h.focus.requestFocus();
  h.t.pump();
  EXPECT_TRUE(h.focus.hasFocus());
  EXPECT_TRUE(h.counterInSemantics());
}

TEST(MockupFoldable, BentFaceRecapturesOnlyWhenTheContentRepaints) {
  // Something beside the frame keeps frames coming and the frame's layer repainting.
  for (const bool animate : {false, true}) {
    SCOPED_TRACE(animate ? "animating content" : "idle content");
    Harness h({.style = CoreMockupFoldableStyle{.foldDuration = 0ms}, .animate = animate, .blinker = true});
    h.show(90);
    h.frames(300ms);  // the blur of the jump fades first
    ASSERT_TRUE(h.snapshot().hasSnapshot());
    const int before = h.snapshot().captureCount();
    const int framesBefore = h.t.host().frameCount();
    counterPaints = 0;
    h.frames(1000ms);
    ASSERT_GE(h.t.host().frameCount() - framesBefore, 55);
    const int captures = h.snapshot().captureCount() - before;
    if (animate) {
      EXPECT_GE(captures, 50);  // about one per frame of the content's animation
    } else {
      EXPECT_EQ(captures, 0);
      EXPECT_EQ(counterPaints, 0);
    }
  }
}

TEST(MockupFoldable, BentFaceLosesTheBlurWhenTheFoldComesToRest) {
  // The blur is drawn into the captured inner display: as it fades the face is captured
  // again, so that the resting halves do not keep the blur of the movement.
  Harness h({});
  h.show(90);
  h.frames(1200ms);  // 500 ms of movement; the blur is gone 250 ms after it
  ASSERT_FALSE(h.t.exists(engine::find::byKey(engine::ValueKey(std::string("mockup.fold.blur.left")))));
  const engine::Image settled = h.t.capture();
  h.show(90);  // the same target: the face is captured afresh
  const engine::Image fresh = h.t.capture();
  ASSERT_EQ(settled.width(), fresh.width());
  int differing = 0;
  for (int y = 0; y < fresh.height(); ++y) {
    for (int x = 0; x < fresh.width(); ++x) differing += settled.pixel(x, y) != fresh.pixel(x, y) ? 1 : 0;
  }
  EXPECT_EQ(differing, 0);
}

TEST(MockupFoldable, OddQuarterTurnsRotateTheStageAndTurnTheBlur) {
  const auto& fold = MockupProfiles::galaxyZFold7();
  for (const auto& [rotation, side] : {std::pair{MockupRotation::landscapeLeft, "top"},
                                      std::pair{MockupRotation::landscapeRight, "bottom"}}) {
    SCOPED_TRACE(side);
    MockupCondition condition = fold->defaultCondition;
    condition.rotation = rotation;
    const MockupProfileSelection profile{fold, condition};
    const int turns = profile.resolve(180.0).foldPoseQuarterTurns();
    ASSERT_EQ(turns % 2, 1);
    Harness h({.profile = profile});
    h.show(120);
    h.frames(160ms);
    const auto blur = engine::find::byKey(engine::ValueKey(std::string("mockup.fold.blur.") + side));
    ASSERT_TRUE(h.t.exists(blur));
    const engine::Rect half = h.t.getRect(blur);
    EXPECT_GT(half.width(), half.height() * 0.9);  // a band across the hinge, in rows
  }
}

}  // namespace mockup_foldable_test
}  // namespace tarvik::kit
