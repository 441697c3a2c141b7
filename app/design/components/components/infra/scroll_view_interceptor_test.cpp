#include "app/design/components/components/infra/scroll_view_interceptor.hpp"

#include "app/design/components/components/infra/scrollbar.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme_data.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/base/log.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace scroll_view_interceptor_test {

using namespace std::chrono_literals;
using engine::Offset;

constexpr Offset kAnchor{200, 200};

/// An interceptor over a box that records every scroll event reaching it.
struct Harness {
  engine::WidgetTester t{{400, 400}};
  std::vector<engine::PointerEvent> scrolls;
  bool failingTarget = false;

  Harness() {
    engine::WidgetRef content = engine::SizedBox::expand();
    content = engine::Listener({.onPointerSignal =
                                    [this](const engine::PointerEvent&) {
                                      if (failingTarget) throw std::runtime_error("broken handler");
                                    },
                                .behavior = engine::HitTestBehavior::opaque,
                                .child = content});
    content = engine::Listener({.onPointerSignal = [this](const engine::PointerEvent& e) { scrolls.push_back(e); },
                                .behavior = engine::HitTestBehavior::opaque,
                                .child = content});
    t.pumpWidget(ScrollViewInterceptor({.child = content}));
  }
  /// Frames of 16 ms; the first one after a press only starts the clock.
  void frames(int n) {
    for (int i = 0; i < n; ++i) t.pump(16ms);
  }
  engine::SystemMouseCursor cursor() { return t.binding().gestures().currentCursor(); }
  /// Checks that nothing scrolls any more and the cursor is back.
  void expectEnded() {
    t.pump();
    scrolls.clear();
    frames(3);
    EXPECT_TRUE(scrolls.empty());
    EXPECT_NE(cursor(), engine::SystemMouseCursor::allScroll);
  }
};

TEST(ScrollViewInterceptor, StepsGrowWithTheCubeOfTheDistanceUpToTheLimit) {
  struct Case {
    const char* name;
    Offset pointer;
    Offset step;
  };
  for (const Case& c : std::vector<Case>{
           {"on the anchor: zero steps are still sent", {0, 0}, {0, 0}},
           {"150 px right", {150, 0}, {1.6875, 0}},
           {"100 px right and 200 px down", {100, 200}, {0.5, 4}},
           {"400 px up hits the limit", {0, -400}, {0, -10}},
           {"300 px left hits the limit", {-300, 0}, {-10, 0}},
       }) {
    SCOPED_TRACE(c.name);
    Harness h;
    engine::TestGesture g = h.t.startGesture(kAnchor, engine::PointerDeviceKind::mouse, engine::kMiddleButton);
    g.moveBy(c.pointer);
    h.t.pump();
    EXPECT_TRUE(h.scrolls.empty()) << "the first frame has no length";
    h.frames(3);
    ASSERT_EQ(h.scrolls.size(), 3u);
    for (const engine::PointerEvent& e : h.scrolls) {
      EXPECT_EQ(e.kind, engine::PointerEventKind::scroll);
      EXPECT_EQ(e.position, kAnchor) << "sent at the press point";
      EXPECT_EQ(e.buttons, 0);
      EXPECT_DOUBLE_EQ(e.scrollDelta.dx, c.step.dx);
      EXPECT_DOUBLE_EQ(e.scrollDelta.dy, c.step.dy);
    }
    g.up();
  }
}

TEST(ScrollViewInterceptor, ALongerFrameTakesASmallerStep) {
  Harness h;
  engine::TestGesture g = h.t.startGesture(kAnchor, engine::PointerDeviceKind::mouse, engine::kMiddleButton);
  g.moveBy({0, 200});
  h.t.pump();
  h.t.pump(32ms);
  ASSERT_EQ(h.scrolls.size(), 1u);
  EXPECT_DOUBLE_EQ(h.scrolls[0].scrollDelta.dy, 2);
  g.up();
}

TEST(ScrollViewInterceptor, OnlyTheMiddleButtonAloneStartsIt) {
  for (const int buttons : {engine::kPrimaryButton, engine::kMiddleButton | engine::kPrimaryButton,
                            engine::kSecondaryButton}) {
    SCOPED_TRACE(buttons);
    Harness h;
    engine::TestGesture g = h.t.startGesture(kAnchor, engine::PointerDeviceKind::mouse, buttons);
    g.moveBy({0, 300});
    h.frames(4);
    EXPECT_TRUE(h.scrolls.empty());
    EXPECT_NE(h.cursor(), engine::SystemMouseCursor::allScroll);
    g.up();
  }
}

TEST(ScrollViewInterceptor, ASecondPressKeepsTheAnchorAndAnyReleaseEndsIt) {
  Harness h;
  engine::TestGesture first = h.t.startGesture(kAnchor, engine::PointerDeviceKind::mouse, engine::kMiddleButton);
  h.t.pump();
  EXPECT_EQ(h.cursor(), engine::SystemMouseCursor::allScroll);
  engine::TestGesture second = h.t.startGesture({50, 50}, engine::PointerDeviceKind::touch, engine::kMiddleButton);
  h.frames(2);
  ASSERT_FALSE(h.scrolls.empty());
  EXPECT_EQ(h.scrolls.back().position, kAnchor);

  second.up();  // not the contact that started it
  h.expectEnded();
  first.up();
}

TEST(ScrollViewInterceptor, ACancelledContactEndsIt) {
  Harness h;
  engine::TestGesture g = h.t.startGesture(kAnchor, engine::PointerDeviceKind::mouse, engine::kMiddleButton);
  h.frames(2);
  g.cancel();
  h.expectEnded();
  EXPECT_FALSE(h.t.binding().scheduler().hasScheduledFrame()) << "no frames asked for once it ended";
}

TEST(ScrollViewInterceptor, AFailingTargetIsReportedAndTheOthersStillGetTheEvent) {
  Harness h;
  h.failingTarget = true;
  std::vector<std::string> errors;
  const auto previous = platform::setLogSink([&](platform::LogLevel level, std::string_view, std::string_view message) {
    if (level == platform::LogLevel::error) errors.emplace_back(message);
  });
  engine::TestGesture g = h.t.startGesture(kAnchor, engine::PointerDeviceKind::mouse, engine::kMiddleButton);
  h.t.pump();
  h.frames(2);
  platform::setLogSink(previous);
  EXPECT_EQ(h.scrolls.size(), 2u);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("while dispatching a pointer scroll event"), std::string::npos) << errors[0];
  g.up();
}

TEST(ScrollViewInterceptor, AMiddlePressScrollsAListContinuouslyUntilReleased) {
  engine::ScrollController controller;  // outlives the tree
  engine::WidgetTester t{{400, 600}};
  t.pumpWidget(ScrollViewInterceptor(
      {.child = engine::ListView({.controller = &controller,
                                  .itemExtent = 40,
                                  .itemCount = 200,
                                  .itemBuilder = [](engine::BuildContext&, int) { return engine::SizedBox({}); }})}));
  engine::TestGesture g = t.startGesture(kAnchor, engine::PointerDeviceKind::mouse, engine::kMiddleButton);
  g.moveBy({0, 300});
  t.pump();
  EXPECT_EQ(t.binding().gestures().currentCursor(), engine::SystemMouseCursor::allScroll);
  for (int i = 0; i < 10; ++i) t.pump(16ms);
  EXPECT_DOUBLE_EQ(controller.offset(), 100) << "10 px in each of 10 frames";
  g.moveTo(kAnchor + Offset{0, -200});
  for (int i = 0; i < 5; ++i) t.pump(16ms);
  EXPECT_DOUBLE_EQ(controller.offset(), 80) << "back up at 4 px a frame";

  g.up();
  t.pump(16ms);
  const double stopped = controller.offset();
  for (int i = 0; i < 5; ++i) t.pump(16ms);
  EXPECT_DOUBLE_EQ(controller.offset(), stopped);
  EXPECT_NE(t.binding().gestures().currentCursor(), engine::SystemMouseCursor::allScroll);
}

TEST(ScrollViewInterceptor, TheKitAppScrollsItsListsWithTheMiddleButton) {
  engine::ScrollController controller;  // outlives the tree
  engine::WidgetTester t{{400, 600}};
  t.pumpWidget(KuvoApp({.home = engine::ListView({.controller = &controller,
                                                  .itemExtent = 40,
                                                  .itemCount = 200,
                                                  .itemBuilder = [](engine::BuildContext&, int) {
                                                    return engine::SizedBox({});
                                                  }}),
                        .theme = ThemeData::fromCore(CoreThemePresets::light())}));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(engine::find::byType<Scrollbar>())) << "the list has the kit scroll bar";
  engine::TestGesture g = t.startGesture(kAnchor, engine::PointerDeviceKind::mouse, engine::kMiddleButton);
  g.moveBy({0, 300});
  t.pump();
  for (int i = 0; i < 10; ++i) t.pump(16ms);
  EXPECT_DOUBLE_EQ(controller.offset(), 100);
  g.up();
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(controller.offset(), 100);
}

}  // namespace scroll_view_interceptor_test
}  // namespace tarvik::kit
