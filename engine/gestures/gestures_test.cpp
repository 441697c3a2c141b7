#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::engine {
namespace {

using namespace std::chrono_literals;

WidgetRef box(Key key, double w = 100, double h = 100, Color c = Color(0xFF3366CC)) {
  return SizedBox({.key = key, .width = w, .height = h, .child = ColoredBox({.color = c})});
}

WidgetRef placed(double left, double top, WidgetRef child) {
  return Stack({.children = {Positioned({.left = left, .top = top, .child = std::move(child)})}});
}

TEST(Gestures, DoubleTapNeverAlsoFiresTwoTapsAndASingleTapWaitsForTheWindow) {
  WidgetTester t;
  std::vector<std::string> log;
  t.pumpWidget(placed(10, 10, GestureDetector({.onTap = [&] { log.push_back("tap"); },
                                               .onDoubleTap = [&] { log.push_back("double"); },
                                               .child = box(ValueKey("b"))})));
  t.tap(find::byKey(ValueKey("b")));
  t.pump(100ms);
  t.tap(find::byKey(ValueKey("b")));
  t.pump(500ms);
  EXPECT_EQ(log, (std::vector<std::string>{"double"}));

  t.tap(find::byKey(ValueKey("b")));
  t.pump(299ms);
  EXPECT_EQ(log.size(), 1u) << "the tap waits while a second tap may still come";
  t.pump(2ms);
  EXPECT_EQ(log, (std::vector<std::string>{"double", "tap"}));

  // Two taps farther apart than the window are two taps.
  t.tap(find::byKey(ValueKey("b")));
  t.pump(350ms);
  t.tap(find::byKey(ValueKey("b")));
  t.pump(350ms);
  EXPECT_EQ(log, (std::vector<std::string>{"double", "tap", "tap", "tap"}));
}

TEST(Gestures, TapDownUpAndCancelFollowTheSlopAndTheButtons) {
  WidgetTester t;
  std::vector<std::string> log;
  t.pumpWidget(placed(0, 0, GestureDetector({.onTapDown = [&](const TapDownDetails& d) {
                                               log.push_back("down " + std::to_string(int(d.position.local.dx)));
                                             },
                                             .onTap = [&] { log.push_back("tap"); },
                                             .onTapCancel = [&] { log.push_back("cancel"); },
                                             .onSecondaryTap = [&] { log.push_back("secondary"); },
                                             .child = box(ValueKey("b"))})));
  t.tapAt({30, 30});
  t.tapAt({30, 30}, kSecondaryButton);
  t.tapAt({30, 30}, kMiddleButton);  // no middle-button callbacks: ignored
  auto g = t.startGesture({30, 30});
  t.pump(150ms);  // the down is reported after the press timeout
  g.moveBy({19, 0});  // beyond the touch slop: no tap
  g.up();
  EXPECT_EQ(log, (std::vector<std::string>{"down 30", "tap", "secondary", "down 30", "cancel"}));
}

TEST(Gestures, LongPressWinsAfterItsTimeoutAndTheTapLoses) {
  WidgetTester t;
  std::vector<std::string> log;
  t.pumpWidget(placed(0, 0, GestureDetector({.onTap = [&] { log.push_back("tap"); },
                                             .onLongPress = [&] { log.push_back("long"); },
                                             .onLongPressUp = [&] { log.push_back("long up"); },
                                             .child = box(ValueKey("b"))})));
  t.longPressAt({50, 50}, 600ms);
  t.tapAt({50, 50});
  EXPECT_EQ(log, (std::vector<std::string>{"long", "long up", "tap"}));
}

TEST(Gestures, DragStartsOnlyPastTheSlopAndKeepsTheGrabPointUnderThePointer) {
  WidgetTester t;
  Offset moved{};
  int taps = 0, starts = 0;
  t.pumpWidget(placed(0, 0, GestureDetector({.onTap = [&] { ++taps; },
                                             .onPanStart = [&](const DragStartDetails&) { ++starts; },
                                             .onPanUpdate = [&](const DragUpdateDetails& d) { moved += d.delta; },
                                             .child = box(ValueKey("b"))})));
  t.dragFrom({50, 50}, {3, 0});  // within a mouse's slop: a click
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(taps, 1);
  t.dragFrom({50, 50}, {30, 20}, 3);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(moved, (Offset{30, 20}));
  EXPECT_EQ(taps, 1);
  // A finger needs more travel than a mouse before a pan starts; a press that wins
  // the arena without passing the slop never starts one.
  t.dragFrom({50, 50}, {20, 0}, 2, PointerDeviceKind::touch);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(taps, 1);
  t.dragFrom({50, 50}, {40, 0}, 2, PointerDeviceKind::touch);
  EXPECT_EQ(starts, 2);
}

TEST(Gestures, VerticalAndHorizontalDragsSplitTheArenaByDirection) {
  WidgetTester t;
  std::vector<std::string> log;
  t.pumpWidget(placed(
      0, 0,
      GestureDetector({.onVerticalDragStart = [&](const DragStartDetails&) { log.push_back("outer vertical"); },
                       .child = GestureDetector({.onHorizontalDragStart =
                                                     [&](const DragStartDetails&) { log.push_back("inner horizontal"); },
                                                 .child = box(ValueKey("b"), 200, 200)})})));
  t.dragFrom({100, 100}, {0, 60});
  t.dragFrom({100, 100}, {60, 0});
  EXPECT_EQ(log, (std::vector<std::string>{"outer vertical", "inner horizontal"}));
}

TEST(Gestures, HoverReportsEnterAndExitAndTheInnermostCursorWins) {
  WidgetTester t;
  std::vector<std::string> log;
  t.pumpWidget(placed(
      0, 0,
      MouseRegion({.onEnter = [&](const PointerEvent&) { log.push_back("enter outer"); },
                   .onExit = [&](const PointerEvent&) { log.push_back("exit outer"); },
                   .cursor = SystemMouseCursors::grab,
                   .child = Padding({.padding = EdgeInsets::all(20),
                                     .child = MouseRegion({.onEnter = [&](const PointerEvent&) { log.push_back("enter inner"); },
                                                           .onExit = [&](const PointerEvent&) { log.push_back("exit inner"); },
                                                           .cursor = SystemMouseCursors::text,
                                                           .child = box(ValueKey("b"), 60, 60)})})})));
  t.hover({10, 10});
  EXPECT_EQ(t.cursorHost().cursors[0], SystemMouseCursor::grab);
  t.hover({40, 40});
  EXPECT_EQ(t.cursorHost().cursors[0], SystemMouseCursor::text);
  t.hover({300, 300});
  EXPECT_EQ(t.cursorHost().cursors[0], SystemMouseCursor::basic);
  EXPECT_EQ(log, (std::vector<std::string>{"enter outer", "enter inner", "exit inner", "exit outer"}));
}

TEST(Gestures, TapRegionsOfOneGroupCountAsOne) {
  WidgetTester t;
  int outsideA = 0, insideA = 0;
  static const int group = 0;
  t.pumpWidget(Stack({.children = {
                          Positioned({.left = 0, .top = 0,
                                      .child = TapRegion({.groupId = &group,
                                                          .onTapOutside = [&](const PointerEvent&) { ++outsideA; },
                                                          .onTapInside = [&](const PointerEvent&) { ++insideA; },
                                                          .child = box(ValueKey("a"), 50, 50)})}),
                          Positioned({.left = 100, .top = 0,
                                      .child = TapRegion({.groupId = &group, .child = box(ValueKey("trigger"), 50, 50)})}),
                      }}));
  t.tapAt({25, 25});   // on the region
  t.tapAt({125, 25});  // on another region of the group
  t.tapAt({400, 400}); // elsewhere
  EXPECT_EQ(insideA, 2);
  EXPECT_EQ(outsideA, 1);
}

TEST(Gestures, ScrollStepsGoToTheInnermostHandlerThatTakesThem) {
  WidgetTester t;
  std::vector<std::string> log;
  bool innerCanScroll = true;
  std::function<void(const PointerEvent&)> inner = [&](const PointerEvent& e) {
    t.binding().gestures().registerScrollHandler(e, [&](const PointerEvent&) {
      if (!innerCanScroll) return false;
      log.push_back("inner");
      return true;
    });
  };
  std::function<void(const PointerEvent&)> outer = [&](const PointerEvent& e) {
    t.binding().gestures().registerScrollHandler(e, [&](const PointerEvent&) {
      log.push_back("outer");
      return true;
    });
  };
  t.pumpWidget(placed(0, 0, Listener({.onPointerSignal = outer,
                                      .child = Listener({.onPointerSignal = inner, .child = box(ValueKey("b"))})})));
  t.scrollAt({50, 50}, {0, 50});
  innerCanScroll = false;
  t.scrollAt({50, 50}, {0, 50});
  EXPECT_EQ(log, (std::vector<std::string>{"inner", "outer"}));
}

TEST(Gestures, AnAppMadeScrollReachesTheHandlersOfItsTargetsAndLeavesHoverAlone) {
  WidgetTester t;
  std::vector<std::string> log;
  int enters = 0;
  int exits = 0;
  auto listening = [&](const PointerEvent& e) {
    t.binding().gestures().registerScrollHandler(e, [&](const PointerEvent& ev) {
      log.push_back("scrolled " + std::to_string(int(ev.scrollDelta.dy)));
      return true;
    });
  };
  t.pumpWidget(placed(0, 0, MouseRegion({.onEnter = [&](const PointerEvent&) { ++enters; },
                                         .onExit = [&](const PointerEvent&) { ++exits; },
                                         .child = Listener({.onPointerSignal = listening, .child = box(ValueKey("b"))})})));
  t.hover({300, 300});  // outside the box
  GestureBinding& gestures = t.binding().gestures();
  PointerEvent scroll{.kind = PointerEventKind::scroll, .position = {50, 50}, .scrollDelta = {0, 7}};
  gestures.dispatchAppScroll(scroll, [&] {
    const HitTestResult hits = gestures.hitTestAt(scroll.position);
    for (const HitTestEntry& entry : hits.path()) entry.target()->handleEvent(scroll.transformed(entry.transform()), entry);
  });
  // A delivery that reaches no target leaves no handler behind for the next event.
  gestures.dispatchAppScroll(scroll, [] {});
  EXPECT_EQ(log, (std::vector<std::string>{"scrolled 7"}));
  EXPECT_EQ(enters, 0);
  EXPECT_EQ(exits, 0);
}

TEST(Gestures, ARecognizerRemovedMidGestureIsNeverCalledAgain) {
  WidgetTester t;
  int taps = 0;
  bool show = true;
  auto build = [&] {
    return placed(0, 0, show ? WidgetRef(GestureDetector({.onTap = [&] { ++taps; }, .onDoubleTap = [] {},
                                                          .child = box(ValueKey("b"))}))
                             : box(ValueKey("other")));
  };
  t.pumpWidget(build());
  auto g = t.startGesture({50, 50});
  show = false;
  t.pumpWidget(build());
  g.moveBy({1, 1});
  g.up();
  t.pump(400ms);
  EXPECT_EQ(taps, 0);
}

}  // namespace
}  // namespace tarvik::engine

namespace tarvik::engine {
namespace {

TEST(Gestures, ScaleFollowsTwoTouchesAndTrackpadPinches) {
  WidgetTester t;
  std::vector<double> scales;
  int starts = 0, ends = 0;
  t.pumpWidget(placed(0, 0, GestureDetector({.onScaleStart = [&](const ScaleStartDetails&) { ++starts; },
                                             .onScaleUpdate = [&](const ScaleUpdateDetails& d) { scales.push_back(d.scale); },
                                             .onScaleEnd = [&](const ScaleEndDetails&) { ++ends; },
                                             .child = box(ValueKey("b"), 400, 400)})));
  auto a = t.startGesture({100, 200}, PointerDeviceKind::touch);
  auto b = t.startGesture({200, 200}, PointerDeviceKind::touch);
  for (int i = 1; i <= 4; ++i) {
    a.moveBy({-10, 0});
    b.moveBy({10, 0});
  }
  a.up();
  b.up();
  EXPECT_EQ(starts, 1);
  ASSERT_FALSE(scales.empty());
  EXPECT_NEAR(scales.back(), 180.0 / 100.0, 0.01) << "the fingers spread from 100 to 180 px apart";
  EXPECT_GE(ends, 1);

  scales.clear();
  auto& d = t.dispatcher();
  d.handlePointerEvent({.kind = PointerEventKind::panZoomStart, .pointer = 50, .deviceKind = PointerDeviceKind::trackpad,
                        .position = {200, 200}});
  d.handlePointerEvent({.kind = PointerEventKind::panZoomUpdate, .pointer = 50, .deviceKind = PointerDeviceKind::trackpad,
                        .position = {200, 200}, .scale = 1.5});
  d.handlePointerEvent({.kind = PointerEventKind::panZoomUpdate, .pointer = 50, .deviceKind = PointerDeviceKind::trackpad,
                        .position = {200, 200}, .scale = 2.0});
  d.handlePointerEvent({.kind = PointerEventKind::panZoomEnd, .pointer = 50, .deviceKind = PointerDeviceKind::trackpad,
                        .position = {200, 200}});
  ASSERT_FALSE(scales.empty());
  EXPECT_DOUBLE_EQ(scales.back(), 2.0);
}

}  // namespace
}  // namespace tarvik::engine

namespace tarvik::engine {
namespace {

/// A plain render box that handles events itself, as a modal barrier does.
class RenderCounting final : public RenderBox {
 public:
  std::vector<PointerEventKind>* seen = nullptr;
  bool sizedByParent() const override { return true; }
  void handleEvent(const PointerEvent& e, const HitTestEntry&) override { seen->push_back(e.kind); }

 protected:
  void performResize() override { setSize(constraints().biggest()); }
  void performLayout() override {}
  bool hitTestSelf(Offset) override { return true; }
};

class Counting final : public LeafRenderObjectWidget {
 public:
  explicit Counting(std::vector<PointerEventKind>* seen) : seen_(seen) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    auto r = std::make_unique<RenderCounting>();
    r->seen = seen_;
    return r;
  }

 private:
  std::vector<PointerEventKind>* seen_;
};

TEST(Gestures, AnyRenderObjectUnderAContactGetsItsEventsUntilItGoesAway) {
  WidgetTester t;
  std::vector<PointerEventKind> seen;
  bool show = true;
  auto build = [&] { return show ? WidgetRef(Counting(&seen)) : WidgetRef(SizedBox({})); };
  t.pumpWidget(build());
  auto g = t.startGesture({10, 10});
  g.moveBy({5, 0});
  show = false;
  t.pumpWidget(build());
  g.moveBy({5, 0});  // its box is gone: not called
  g.up();
  EXPECT_EQ(seen, (std::vector<PointerEventKind>{PointerEventKind::down, PointerEventKind::move}));
}

}  // namespace
}  // namespace tarvik::engine

namespace tarvik::engine {
namespace {

// Offsets of children are pushed as translations without the full matrix product; the
// entries must carry exactly the matrices the product gives, under any transform above.
TEST(HitTestResult, ATranslationPushedCarriesTheSameMatrixAsItsProduct) {
  Matrix4 perspective = Matrix4::rotationY(0.4);
  perspective.setEntry(3, 2, -0.002);
  perspective.setEntry(3, 0, 0.0007);
  const std::vector<Matrix4> above = {Matrix4(), Matrix4::translationValues(13.25, -7.5),
                                      Matrix4::rotationZ(0.3) * Matrix4::diagonal3Values(1.5, 0.75),
                                      perspective * Matrix4::translationValues(-40.125, 3)};
  const std::vector<Offset> offsets = {{0, 0}, {12.3, 45.6}, {-0.1, 1e-9}, {1024.75, -333.333}};
  HitTestTarget target;
  for (const Matrix4& m : above) {
    for (const Offset o : offsets) {
      HitTestResult viaProduct, viaTranslation;
      viaProduct.pushTransform(m);
      viaTranslation.pushTransform(m);
      viaProduct.pushTransform(Matrix4::translationValues(o.dx, o.dy));
      viaTranslation.pushTranslation(o.dx, o.dy);
      viaProduct.add(&target);
      viaTranslation.add(&target);
      EXPECT_EQ(viaTranslation.path().back().transform(), viaProduct.path().back().transform())
          << o.dx << ", " << o.dy;
    }
  }
}

}  // namespace
}  // namespace tarvik::engine
