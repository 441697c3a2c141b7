#include "app/design/components/overlay/popover.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

namespace tarvik::kit::popover_test {

using namespace std::chrono_literals;
using engine::Offset;
using engine::WidgetRef;

WidgetRef app(WidgetRef home) {
  return KuvoApp({.home = std::move(home),
                  .theme = ThemeData::fromCore(CoreThemePresets::light()),
                  .themeMode = CoreThemeMode::light});
}

WidgetRef at(Offset position, WidgetRef child) {
  return engine::Stack({.children = {engine::Positioned({.left = position.dx, .top = position.dy, .child = child})}});
}

WidgetRef box(const char* label, double width = 80, double height = 32) {
  return engine::SizedBox({.key = engine::ValueKey(std::string(label)),
                           .width = width,
                           .height = height,
                           .child = engine::ColoredBox({.color = engine::Color(0xFF3366CC)})});
}

bool shows(engine::WidgetTester& t, const char* label) {
  return t.exists(engine::find::byKey(engine::ValueKey(std::string(label))));
}

TEST(PopoverController, IgnoresWhatItCannotDo) {
  PopoverController c;
  int opens = 0, closes = 0, notes = 0;
  auto listening = c.addListener([&] { ++notes; });
  c.toggle();  // nothing attached yet
  c.close();
  c.attachHandlers([&] { ++closes; }, [&] { ++opens; });
  c.close();
  EXPECT_EQ(closes, 0) << "close while closed";
  c.show();
  c.notifyOpenChanged(true);
  c.notifyOpenChanged(true);
  EXPECT_EQ(notes, 1) << "one notification per real change";
  c.show();
  EXPECT_EQ(opens, 1) << "show while open";
  c.toggle();
  EXPECT_EQ(closes, 1);
  c.closeCallback()();
  EXPECT_EQ(closes, 2);
  c.dispose();
  c.dispose();
  c.toggle();
  c.show();
  c.notifyOpenChanged(false);
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(closes, 2);
  EXPECT_TRUE(c.isOpen()) << "a disposed controller keeps its last state";
}

WidgetRef clickPopover(PopoverController* controller, bool modal, int* belowTaps = nullptr) {
  WidgetRef popover = Popover({.placement = CorePopoverPlacement::bottomStart,
                               .controller = controller,
                               .trigger = CorePopoverTrigger::click,
                               .modal = modal,
                               .content = box("content", 120, 60),
                               .child = box("trigger")});
  return engine::Stack({.children = {engine::GestureDetector({.onTap = [belowTaps] {
                                                                   if (belowTaps) ++*belowTaps;
                                                                 },
                                                                 .behavior = engine::HitTestBehavior::opaque,
                                                                 .child = engine::SizedBox::expand()}),
                                     engine::Positioned({.left = 100, .top = 100, .child = popover})}});
}

TEST(Popover, ClickTriggerOpensBelowAndTheSecondTapCloses) {
  PopoverController controller;  // outlives the popover that uses it
  engine::WidgetTester t;
  t.pumpWidget(app(clickPopover(&controller, /*modal=*/false)));
  t.pumpAndSettle();
  t.tap(engine::find::byKey(engine::ValueKey(std::string("trigger"))));
  t.pumpAndSettle();
  ASSERT_TRUE(shows(t, "content"));
  EXPECT_TRUE(controller.isOpen());
  const engine::Rect content = t.getRect(engine::find::byKey(engine::ValueKey(std::string("content"))));
  // Below the trigger's bottom-left corner, 4 apart, inside the popup's padding of 16.
  EXPECT_EQ(content.left, 100 + 16);
  EXPECT_EQ(content.top, 132 + 4 + 16);

  t.tap(engine::find::byKey(engine::ValueKey(std::string("trigger"))));
  EXPECT_FALSE(controller.isOpen()) << "closed as soon as closing starts";
  t.pumpAndSettle();
  EXPECT_FALSE(shows(t, "content"));
}

TEST(Popover, ModalBarrierWinsTheTapOnlyWhenItConsumesOutsideTaps) {
  for (const bool consume : {true, false}) {
    SCOPED_TRACE(consume);
    engine::WidgetTester t;
    int below = 0;
    std::optional<PopoverEntryHandle> handle;
    t.pumpWidget(app(engine::Stack(
        {.children = {engine::GestureDetector({.onTap = [&] { ++below; },
                                               .behavior = engine::HitTestBehavior::opaque,
                                               .child = engine::SizedBox::expand()}),
                      at({100, 100}, engine::Builder({.builder = [&](engine::BuildContext& c) -> WidgetRef {
                           return engine::GestureDetector(
                               {.onTap =
                                    [&, ctx = &c] {
                                      handle = PopoverOverlayHandler::show(
                                          engine::Alignment::topLeft(), [](engine::BuildContext&) { return box("panel"); },
                                          *ctx, {.consumeOutsideTaps = consume, .modal = true});
                                    },
                                .child = box("anchor")});
                         }}))}})));
    t.pumpAndSettle();
    t.tap(engine::find::byKey(engine::ValueKey(std::string("anchor"))));
    t.pumpAndSettle();
    ASSERT_TRUE(shows(t, "panel"));

    // Escape closes the panel, which has the keyboard, whatever its barrier does with taps.
    EXPECT_TRUE(t.sendKeyEvent(engine::LogicalKeyboardKey::escape));
    t.pumpAndSettle();
    EXPECT_TRUE(handle->future().isCompleted());
    t.tap(engine::find::byKey(engine::ValueKey(std::string("anchor"))));
    t.pumpAndSettle();
    ASSERT_TRUE(handle->isOpen());
    t.tapAt({600, 500});
    t.pumpAndSettle();
    EXPECT_FALSE(handle->isOpen());
    EXPECT_FALSE(shows(t, "panel"));
    EXPECT_EQ(below, consume ? 0 : 1) << "the tap below fires only through a non-consuming barrier";
  }
}

TEST(Popover, NonModalPanelClosesOnAnOutsideTapThatStillReachesTheViewBelow) {
  PopoverController controller;
  engine::WidgetTester t;
  int below = 0;
  t.pumpWidget(app(clickPopover(&controller, /*modal=*/false, &below)));
  t.pumpAndSettle();
  controller.show();
  t.pumpAndSettle();
  ASSERT_TRUE(shows(t, "content"));
  t.tapAt({600, 500});
  t.pumpAndSettle();
  EXPECT_FALSE(shows(t, "content"));
  EXPECT_EQ(below, 1);
  // Opened again, it has the keyboard, and Escape closes it.
  controller.show();
  t.pumpAndSettle();
  ASSERT_TRUE(shows(t, "content"));
  EXPECT_TRUE(t.sendKeyEvent(engine::LogicalKeyboardKey::escape));
  t.pumpAndSettle();
  EXPECT_FALSE(shows(t, "content"));
}

TEST(Popover, ClosedBeforeItsFirstFrameGoesStraightToGone) {
  engine::WidgetTester t;
  std::optional<PopoverEntryHandle> handle;
  t.pumpWidget(app(at({100, 100}, engine::Builder({.builder = [&](engine::BuildContext& c) -> WidgetRef {
                                   return engine::GestureDetector(
                                       {.onTap =
                                            [&, ctx = &c] {
                                              handle = PopoverOverlayHandler::show(
                                                  engine::Alignment::topLeft(),
                                                  [](engine::BuildContext&) { return box("panel"); }, *ctx);
                                              handle->close();
                                              handle->close();
                                            },
                                        .child = box("anchor")});
                                 }}))));
  t.pumpAndSettle();
  t.tap(engine::find::byKey(engine::ValueKey(std::string("anchor"))));
  t.pump();
  EXPECT_FALSE(shows(t, "panel"));
  EXPECT_TRUE(handle->animationFuture().isCompleted()) << "removed after that one frame";
  handle->markNeedsBuild();  // a removed entry ignores it
  t.pump();
}

TEST(Popover, ExitFadeEndsAtTwoThirdsAndTheEntryGoesAtTheEnd) {
  engine::ReducedMotion::Scope motion(false);
  PopoverController controller;  // outlives the popover that uses it
  engine::WidgetTester t;
  t.pumpWidget(app(clickPopover(&controller, false)));
  t.pumpAndSettle();
  controller.show();
  t.pumpAndSettle();
  PopoverState& state = t.state<PopoverState>(engine::find::byType<Popover>());
  const PopoverEntryHandle handle = state.handle();
  controller.close();
  t.pump();
  t.pump(70ms);
  EXPECT_TRUE(shows(t, "content"));
  EXPECT_FALSE(handle.animationFuture().isCompleted());
  t.pump(40ms);
  t.pump();
  EXPECT_TRUE(handle.animationFuture().isCompleted());
  EXPECT_FALSE(shows(t, "content"));
}

TEST(Popover, ReducedMotionShowsAndRemovesWithoutAFade) {
  engine::ReducedMotion::Scope motion(true);
  PopoverController controller;  // outlives the popover that uses it
  engine::WidgetTester t;
  t.pumpWidget(app(clickPopover(&controller, false)));
  t.pumpAndSettle();
  controller.show();
  t.pump();
  t.pump();
  ASSERT_TRUE(shows(t, "content"));
  const PopoverEntryHandle handle = t.state<PopoverState>(engine::find::byType<Popover>()).handle();
  controller.close();
  t.pump();
  t.pump();
  EXPECT_TRUE(handle.animationFuture().isCompleted());
}

TEST(Popover, DisposalRemovesAnOpenPanelWithoutCompletingItsFutures) {
  PopoverController controller;
  engine::ValueNotifier<bool> present(true);
  engine::WidgetTester t;
  t.pumpWidget(app(engine::ListenableBuilder(
      {.listenable = &present, .builder = [&](engine::BuildContext&, const WidgetRef&) -> WidgetRef {
         return present.value() ? clickPopover(&controller, true) : WidgetRef(engine::SizedBox::shrink());
       }})));
  t.pumpAndSettle();
  controller.show();
  t.pumpAndSettle();
  const PopoverEntryHandle handle = t.state<PopoverState>(engine::find::byType<Popover>()).handle();
  ASSERT_TRUE(handle);
  present.setValue(false);
  t.pump();
  t.pump();
  EXPECT_FALSE(shows(t, "content")) << "gone without an exit fade";
  EXPECT_FALSE(handle.future().isCompleted());
  EXPECT_FALSE(handle.animationFuture().isCompleted());
  controller.toggle();  // detached: nothing happens
  t.pump();
  EXPECT_FALSE(shows(t, "content"));
}

WidgetRef scrollingPopover(PopoverController* controller, bool closeOnScroll) {
  engine::WidgetList rows;
  for (int i = 0; i < 40; ++i) {
    if (i == 2) {
      rows.push_back(Popover({.placement = CorePopoverPlacement::bottomStart,
                              .controller = controller,
                              .trigger = CorePopoverTrigger::manual,
                              .modal = false,
                              .closeOnAncestorScroll = closeOnScroll,
                              .content = box("content", 100, 40),
                              .child = box("trigger", 80, 40)}));
    } else {
      rows.push_back(engine::SizedBox({.height = 40}));
    }
  }
  return engine::ListView({.itemExtent = 40, .children = rows});
}

TEST(Popover, AFollowingPanelTracksItsAnchorThroughAScrollOrClosesWhenAsked) {
  for (const bool closeOnScroll : {false, true}) {
    SCOPED_TRACE(closeOnScroll);
    PopoverController controller;
    engine::WidgetTester t;
    t.pumpWidget(app(scrollingPopover(&controller, closeOnScroll)));
    t.pumpAndSettle();
    controller.show();
    t.pumpAndSettle();
    const auto content = engine::find::byKey(engine::ValueKey(std::string("content")));
    const double before = t.getRect(content).top;
    t.scrollAt({100, 300}, {0, 30});
    t.pumpAndSettle();
    if (closeOnScroll) {
      EXPECT_FALSE(controller.isOpen());
      EXPECT_FALSE(t.exists(content));
    } else {
      ASSERT_TRUE(t.exists(content));
      EXPECT_EQ(t.getRect(content).top, before - 30);
    }
  }
}

TEST(Popover, FocusAndHoverTriggers) {
  engine::FocusNode node("inner");
  engine::WidgetTester t;
  auto make = [&](CorePopoverTrigger trigger, const char* content) {
    return Popover({.placement = CorePopoverPlacement::bottom,
                    .trigger = trigger,
                    .modal = false,
                    .content = box(content),
                    .child = trigger == CorePopoverTrigger::focus
                                 ? WidgetRef(engine::Focus({.focusNode = &node, .child = box("focus-trigger")}))
                                 : box("hover-trigger")});
  };
  t.pumpWidget(app(engine::Stack(
      {.children = {engine::Positioned({.left = 50, .top = 50, .child = make(CorePopoverTrigger::focus, "by-focus")}),
                    engine::Positioned({.left = 400, .top = 50, .child = make(CorePopoverTrigger::hover, "by-hover")})}})));
  t.pumpAndSettle();
  node.requestFocus();
  t.pumpAndSettle();
  EXPECT_TRUE(shows(t, "by-focus"));
  node.unfocus();
  t.pumpAndSettle();
  EXPECT_FALSE(shows(t, "by-focus"));

  t.hover(t.getCenter(engine::find::byKey(engine::ValueKey(std::string("hover-trigger")))));
  t.pumpAndSettle();
  EXPECT_TRUE(shows(t, "by-hover"));
  t.hover({10, 500});
  t.pumpAndSettle();
  EXPECT_FALSE(shows(t, "by-hover"));
}

}  // namespace tarvik::kit::popover_test

namespace tarvik::kit::popover_test {

TEST(Popover, APanelAnchoredInOneHalfOfAFoldedScreenStaysInThatHalf) {
  PopoverController controller;
  engine::WidgetTester t;
  // Framed content sees the hinge through its media data; the window itself has none.
  engine::MediaQueryData folded{.size = {800, 600}};
  folded.displayFeatures.push_back({.bounds = engine::Rect::fromLTRB(396, 0, 404, 600),
                                    .type = engine::DisplayFeature::Type::hinge,
                                    .state = engine::DisplayFeature::State::postureFlat});
  t.pumpWidget(app(engine::MediaQuery(
      {.data = folded,
       .child = at({300, 100}, Popover({.placement = CorePopoverPlacement::bottomStart,
                                        .controller = &controller,
                                        .trigger = CorePopoverTrigger::manual,
                                        .modal = false,
                                        .content = box("content", 200, 40),
                                        .child = box("trigger")}))})));
  t.pumpAndSettle();
  controller.show();
  t.pumpAndSettle();
  const engine::Rect content = t.getRect(engine::find::byKey(engine::ValueKey(std::string("content"))));
  EXPECT_LE(content.right + 16, 396 - 8 + 0.5) << "the panel keeps to the left segment, 8 from the hinge";
}

}  // namespace tarvik::kit::popover_test
