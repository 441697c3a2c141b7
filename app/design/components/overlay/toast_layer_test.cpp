#include "app/design/components/overlay/toast_layer.hpp"

#include "app/design/components/overlay/drawer_backdrop_layer.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/gesture_detector.hpp"

#include <gtest/gtest.h>

namespace tarvik::kit::toast_layer_test {

using namespace std::chrono_literals;
using engine::WidgetRef;

const engine::Key kCaller = engine::ValueKey(std::string("caller"));

engine::Key toastKey(int i) { return engine::ValueKey(std::string("toast-") + std::to_string(i)); }

struct Harness {
  engine::ReducedMotion::Scope motion{false};
  engine::WidgetTester t;
  std::vector<std::shared_ptr<ToastOverlay>> toasts;

  Harness() {
    t.pumpWidget(Theme({.data = ThemeData::fromCore(CoreThemePresets::light()),
                        .child = engine::Directionality(
                            {.child = ToastLayer({.child = engine::SizedBox::expand(engine::SizedBox({.key = kCaller}))})})}));
  }
  void show(int count) {
    for (int i = 0; i < count; ++i) {
      const int n = static_cast<int>(toasts.size());
      toasts.push_back(showToast(
          [n](engine::BuildContext&, ToastOverlay&) {
            return engine::SizedBox(
                {.key = toastKey(n), .height = 60, .child = engine::ColoredBox({.color = engine::Color(0xFF224466)})});
          },
          t.element(engine::find::byKey(kCaller))));
    }
    t.pumpAndSettle();
  }
  ToastLayerState& layer() { return t.state<ToastLayerState>(engine::find::byType<ToastLayer>()); }
  bool built(int i) { return t.exists(engine::find::byKey(toastKey(i))); }
  double opacity(int i) {
    for (engine::RenderObject* r = &t.renderObject(engine::find::byKey(toastKey(i))); r; r = r->parent())
      if (auto* o = dynamic_cast<engine::RenderOpacity*>(r)) return o->opacity();
    return 1;
  }
};

TEST(ToastLayer, SevenToastsBuildTheSixNewestAndShowThree) {
  Harness h;
  h.show(7);
  EXPECT_FALSE(h.built(0)) << "the oldest is not built at all";
  for (int i = 1; i < 7; ++i) EXPECT_TRUE(h.built(i)) << i;
  for (int i = 4; i < 7; ++i) EXPECT_DOUBLE_EQ(h.opacity(i), 1) << i;
  for (int i = 1; i < 4; ++i) EXPECT_DOUBLE_EQ(h.opacity(i), 0) << i;
  EXPECT_EQ(h.t.getSize(engine::find::byKey(toastKey(6))).width, 320) << "default width";
}

TEST(ToastLayer, ClosesAfterFiveSecondsUnlessThePointerRestsOnIt) {
  Harness h;
  h.show(1);
  h.t.hover(h.t.getCenter(engine::find::byKey(toastKey(0))));
  h.t.pump(6s);
  h.t.pumpAndSettle();
  EXPECT_TRUE(h.built(0)) << "paused while hovered";
  h.t.hover({10, 10});
  h.t.pump(4900ms);
  EXPECT_TRUE(h.toasts[0]->isShowing()) << "leaving restarts the full 5 s";
  h.t.pump(200ms);
  h.t.pumpAndSettle();
  EXPECT_FALSE(h.built(0));
  EXPECT_EQ(h.layer().entryCount(ToastLocation::bottomRight), 0u);
  h.toasts[0]->close();  // closing again does nothing
}

TEST(ToastLayer, SwipesPastHalfTheWidthDismissAndShorterOnesSpringBack) {
  Harness h;
  h.show(1);
  const auto toast = engine::find::byKey(toastKey(0));
  const double left = h.t.getRect(toast).left;
  h.t.drag(toast, {100, 0});
  h.t.pumpAndSettle();
  EXPECT_TRUE(h.built(0));
  EXPECT_NEAR(h.t.getRect(toast).left, left, 0.5) << "sprang back";
  h.t.pump(4s);
  EXPECT_TRUE(h.toasts[0]->isShowing()) << "the timer started again after the swipe";

  h.t.drag(toast, {200, 0});
  h.t.pump(160ms);
  h.t.pumpAndSettle();
  EXPECT_FALSE(h.built(0));
  EXPECT_EQ(h.layer().entryCount(ToastLocation::bottomRight), 0u);
}

TEST(ToastLayer, ThePileCollapses300MsAfterThePointerLeaves) {
  Harness h;
  h.show(3);
  const auto newest = engine::find::byKey(toastKey(2));
  h.t.hover(h.t.getCenter(newest));
  h.t.pumpAndSettle();
  EXPECT_TRUE(h.layer().expanded(ToastLocation::bottomRight));
  h.t.hover({10, 10});
  h.t.pump(200ms);
  h.t.hover(h.t.getCenter(newest));
  h.t.pump(200ms);
  EXPECT_TRUE(h.layer().expanded(ToastLocation::bottomRight)) << "re-entered within 300 ms";
  h.t.hover({10, 10});
  h.t.pump(299ms);
  EXPECT_TRUE(h.layer().expanded(ToastLocation::bottomRight));
  h.t.pump(2ms);
  EXPECT_FALSE(h.layer().expanded(ToastLocation::bottomRight));
}

TEST(ToastLayer, ShowToastWithoutALayerFails) {
  engine::WidgetTester t;
  t.pumpWidget(engine::SizedBox({.key = kCaller}));
  EXPECT_THROW(showToast([](engine::BuildContext&, ToastOverlay&) { return engine::SizedBox::shrink(); },
                         t.element(engine::find::byKey(kCaller))),
               platform::StateError);
}

TEST(DrawerBackdropLayer, ContentIsLaidOutAndHitAsWithoutItAndTheStateStays) {
  engine::WidgetTester t;
  int taps = 0;
  auto tree = [&](double width) {
    return engine::Directionality({.child = DrawerBackdropLayer(
                                       {.child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                                                .child = engine::GestureDetector(
                                                                    {.onTap = [&] { ++taps; },
                                                                     .behavior = engine::HitTestBehavior::opaque,
                                                                     .child = engine::SizedBox(
                                                                         {.key = kCaller, .width = width, .height = 50})})})})});
  };
  t.pumpWidget(tree(100));
  EXPECT_EQ(t.getRect(engine::find::byKey(kCaller)), engine::Rect::fromLTWH(0, 0, 100, 50));
  t.tapAt({50, 25});
  t.pump();
  EXPECT_EQ(taps, 1);
  auto* state = &t.state<DrawerBackdropLayerState>(engine::find::byType<DrawerBackdropLayer>());
  t.pumpWidget(tree(120));
  EXPECT_EQ(&t.state<DrawerBackdropLayerState>(engine::find::byType<DrawerBackdropLayer>()), state);
  EXPECT_EQ(t.getRect(engine::find::byKey(kCaller)).width(), 120);
}

}  // namespace tarvik::kit::toast_layer_test
