#include "app/design/core/drag/drag_runtime.hpp"

#include "app/design/core/drag/drag_auto_scroll.hpp"
#include "platform/async/fake_clock.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tarvik {
namespace {

using namespace std::chrono_literals;

const CoreDragId kRow{"row"};
const CoreDragId kInbox{"inbox"};
const CoreDragId kArchive{"archive"};

// A scope with one item and two drop zones side by side; records everything the runtime
// reports, state changes as "state".
class DragScopeHarness : public ::testing::Test {
 protected:
  DragScopeHarness() {
    registry.registerItem(kRow, std::string("payload"), this);
    registry.measureItem(kRow, {0, 0, 100, 40});
    registry.registerDropZone(kInbox, {}, this);
    registry.measureDropZone(kInbox, {0, 100, 100, 100});
    registry.registerDropZone(kArchive, {}, this);
    registry.measureDropZone(kArchive, {100, 100, 100, 100});
  }

  CoreDragRuntime makeRuntime(std::vector<CoreDragModifier> modifiers = {}) {
    return CoreDragRuntime(
        registry,
        {
            .onStart = [this](const CoreDragStartEvent& e) { events.emplace_back(e); },
            .onMove = [this](const CoreDragMoveEvent& e) { events.emplace_back(e); },
            .onOver = [this](const CoreDragOverEvent& e) { events.emplace_back(e); },
            .onEnd = [this](const CoreDragEndEvent& e) { events.emplace_back(e); },
            .onCancel = [this](const CoreDragCancelEvent& e) { events.emplace_back(e); },
            .onStateChanged = [this] { ++stateChanges; },
        },
        std::move(modifiers));
  }

  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const auto& e : events) {
      out.push_back(std::visit(
          [](const auto& ev) -> std::string {
            using E = std::decay_t<decltype(ev)>;
            if constexpr (std::is_same_v<E, CoreDragStartEvent>) return "start";
            if constexpr (std::is_same_v<E, CoreDragMoveEvent>) return "move";
            if constexpr (std::is_same_v<E, CoreDragOverEvent>)
              return "over:" + (ev.overId ? ev.overId->value : std::string("-"));
            if constexpr (std::is_same_v<E, CoreDragEndEvent>)
              return "end:" + (ev.overId ? ev.overId->value : std::string("-"));
            if constexpr (std::is_same_v<E, CoreDragCancelEvent>)
              return "cancel:" + std::string(platform::enumValueName(ev.reason));
            return "?";
          },
          e));
    }
    return out;
  }

  CoreDragRegistry registry;
  std::vector<CoreDragLifecycleEvent> events;
  int stateChanges = 0;
};

using Kinds = std::vector<std::string>;

TEST_F(DragScopeHarness, UnregisteredPressAndSecondPressAreIgnored) {
  auto runtime = makeRuntime();
  runtime.pointerDown({"ghost"}, {10, 10});
  EXPECT_TRUE(std::holds_alternative<CoreDragIdle>(runtime.state()));
  EXPECT_EQ(stateChanges, 0);

  runtime.pointerDown(kRow, {10, 10});
  runtime.pointerDown(kRow, {50, 50});
  EXPECT_EQ(runtime.state(), CoreDragState(CoreDragPending{kRow, {10, 10}, CoreDragInputKind::pointer}));
  EXPECT_EQ(stateChanges, 1);
  EXPECT_EQ(runtime.activeId(), std::nullopt);
  EXPECT_TRUE(events.empty());
}

TEST_F(DragScopeHarness, PointerDragEntersLeavesAndDropsOnZone) {
  auto runtime = makeRuntime();
  runtime.pointerDown(kRow, {10, 10});
  runtime.pointerMove({10, 10});  // distance 0 meets the default constraint
  EXPECT_EQ(kinds(), (Kinds{"start", "move"}));
  EXPECT_EQ(runtime.activeId(), kRow);

  runtime.pointerMove({50, 150});
  runtime.pointerMove({50, 150});  // same point: no state change, no over event, still a move
  runtime.pointerMove({150, 150});
  runtime.pointerMove({150, 300});
  runtime.pointerMove({150, 150});
  runtime.pointerUp();
  EXPECT_EQ(kinds(), (Kinds{"start", "move", "over:inbox", "move", "move", "over:archive", "move",
                            "over:-", "move", "over:archive", "move", "end:archive"}));
  EXPECT_EQ(stateChanges, 1 + 1 + 1 + 1 + 1 + 1 + 1);  // pending, start, 4 distinct moves, idle

  const auto& end = std::get<CoreDragEndEvent>(events.back());
  EXPECT_EQ(end.session.pointer, (CoreDragPoint{150, 150}));
  EXPECT_EQ(end.session.transform(), (CoreDragOffset{140, 140}));
  EXPECT_TRUE(std::holds_alternative<CoreDragIdle>(runtime.state()));
}

TEST_F(DragScopeHarness, DragStartingInsideZoneEmitsStartOverMove) {
  auto runtime = makeRuntime();
  runtime.pointerDown(kRow, {20, 120});
  runtime.pointerMove({20, 121});
  EXPECT_EQ(kinds(), (Kinds{"start", "over:inbox", "move"}));
}

TEST_F(DragScopeHarness, CallbacksSeeTheNewState) {
  std::vector<std::string> seen;
  CoreDragRuntime* runtimePtr = nullptr;
  CoreDragCallbacks callbacks;
  callbacks.onStart = [&](const auto&) { seen.push_back(toString(runtimePtr->state())); };
  callbacks.onEnd = [&](const auto&) { seen.push_back(toString(runtimePtr->state())); };
  CoreDragRuntime runtime(registry, callbacks);
  runtimePtr = &runtime;
  runtime.pointerDown(kRow, {1, 2});
  runtime.pointerMove({1, 2});
  runtime.pointerUp();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0],
            "CoreDragging(session: CoreDragSession(activeId: CoreDragId(row), origin: "
            "CoreDragPoint(1.0, 2.0), pointer: CoreDragPoint(1.0, 2.0), inputKind: "
            "CoreDragInputKind.pointer), overId: null)");
  EXPECT_EQ(seen[1], "CoreDragIdle()");
}

TEST_F(DragScopeHarness, ReleaseOrCancelWhilePendingIsSilent) {
  auto runtime = makeRuntime();
  runtime.pointerDown(kRow, {0, 0});
  runtime.pointerUp();
  runtime.pointerDown(kRow, {0, 0});
  runtime.cancel();
  runtime.pointerDown(kRow, {0, 0});
  runtime.handleItemRemoved(kRow);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(std::holds_alternative<CoreDragIdle>(runtime.state()));
  runtime.pointerUp();
  runtime.cancel();
  runtime.pointerMove({5, 5});
  EXPECT_TRUE(events.empty());
}

TEST_F(DragScopeHarness, CancelReasons) {
  auto runtime = makeRuntime();
  runtime.pointerDown(kRow, {0, 0});
  runtime.pointerMove({1, 1});
  runtime.cancel();

  runtime.pointerDown(kRow, {0, 0});
  runtime.pointerMove({1, 1});
  runtime.handleItemRemoved({"other"});
  EXPECT_EQ(runtime.activeId(), kRow);
  runtime.handleItemRemoved(kRow);
  EXPECT_EQ(kinds(), (Kinds{"start", "move", "cancel:pointerCancelled", "start", "move",
                            "cancel:itemRemoved"}));
}

// Space picks the item up at its centre, arrows move it by 25 px, Enter drops it; Escape
// cancels with `dismissed`. Key presses arrive through the fake clock's timers, as a
// keyboard would deliver them over time.
TEST_F(DragScopeHarness, KeyboardDragReachesDropZone) {
  boost::asio::io_context context;
  platform::FakeClock clock(context);
  auto runtime = makeRuntime();
  std::optional<CoreDragPoint> keyboardPointer;

  auto key = [&](std::string name) {
    if (name == "Space" || name == "Enter") {
      if (!runtime.activeId()) {
        const auto centre = registry.itemRects().find(kRow)->center();
        keyboardPointer = centre;
        runtime.pointerDown(kRow, centre, CoreDragInputKind::keyboard);
        runtime.pointerMove(centre);
      } else {
        runtime.pointerUp();
        keyboardPointer.reset();
      }
    } else if (name == "ArrowDown") {
      keyboardPointer = keyboardPointer->translate(0, 25);
      runtime.pointerMove(*keyboardPointer);
    } else if (name == "Escape") {
      runtime.cancel(CoreDragCancelReason::dismissed);
    }
  };
  std::vector<platform::Subscription> presses;
  auto at = 0ms;
  for (const char* name : {"Space", "ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown", "Enter"}) {
    at += 120ms;
    presses.push_back(clock.callAfter(at, [&key, name] { key(name); }));
  }
  clock.advance(1s);

  // Centre (50, 20), four steps down to (50, 120): inside the inbox from the fourth step.
  EXPECT_EQ(kinds(), (Kinds{"start", "move", "move", "move", "move", "over:inbox", "move",
                            "end:inbox"}));
  const auto& end = std::get<CoreDragEndEvent>(events.back());
  EXPECT_EQ(end.session.inputKind, CoreDragInputKind::keyboard);
  EXPECT_EQ(end.session.pointer, (CoreDragPoint{50, 120}));

  events.clear();
  key("Space");
  key("Escape");
  EXPECT_EQ(kinds(), (Kinds{"start", "move", "cancel:dismissed"}));
}

// A press with a hold delay and a travel threshold, timed by the fake clock.
TEST_F(DragScopeHarness, ActivationConstraintHoldsBackTheDrag) {
  boost::asio::io_context context;
  platform::FakeClock clock(context);
  auto runtime = makeRuntime();
  const auto pressedAt = clock.now();
  auto elapsed = [&] { return std::chrono::duration_cast<CoreDragDuration>(clock.now() - pressedAt); };

  runtime.pointerDown(kRow, {10, 10}, CoreDragInputKind::pointer, {.distance = 8, .delay = 150ms});
  clock.advance(100ms);
  runtime.pointerMove({30, 10}, elapsed());  // far enough, too early
  clock.advance(100ms);
  runtime.pointerMove({14, 10}, elapsed());  // late enough, too near
  EXPECT_TRUE(std::holds_alternative<CoreDragPending>(runtime.state()));
  runtime.pointerMove({18, 10}, elapsed());
  runtime.pointerMove({50, 150}, elapsed());
  runtime.pointerUp();
  EXPECT_EQ(kinds(), (Kinds{"start", "move", "over:inbox", "move", "end:inbox"}));
}

TEST(CoreDragActivationConstraint, Thresholds) {
  const CoreDragPoint origin{0, 0};
  struct Case {
    CoreDragActivationConstraint constraint;
    CoreDragPoint point;
    CoreDragDuration elapsed;
    bool want;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const auto& c : std::vector<Case>{
           {{}, {0, 0}, 0ms, true},
           {{}, {0, 0}, -1ms, false},  // negative elapsed time is shorter than zero delay
           {{.distance = 5}, {3, 4}, 0ms, true},
           {{.distance = 5}, {3, 3.9}, 0ms, false},
           {{.distance = 0, .delay = 10ms}, {0, 0}, 9ms, false},
           {{}, {nan, 0}, 0ms, false},
       }) {
    EXPECT_EQ(c.constraint.isSatisfiedBy(c.point, c.elapsed, origin), c.want)
        << toString(c.constraint) << " at " << c.point;
  }
}

TEST_F(DragScopeHarness, ModifiersChainInOrderWithRegistryRects) {
  registry.setContainerRect(CoreDragRect{0, 0, 200, 400});
  std::vector<CoreDragModifierInput> inputs;
  auto runtime = makeRuntime({
      [&](const CoreDragModifierInput& in) {
        inputs.push_back(in);
        return CoreDragOffset{0, in.offset.dy};  // lock to the vertical axis
      },
      [&](const CoreDragModifierInput& in) {
        inputs.push_back(in);
        return CoreDragOffset{in.offset.dx, std::min(in.offset.dy, 100.0)};  // clamp travel
      },
  });
  runtime.pointerDown(kRow, {10, 10});
  runtime.pointerMove({80, 300});
  const auto& dragging = std::get<CoreDragging>(runtime.state());
  EXPECT_EQ(dragging.session.pointer, (CoreDragPoint{10, 110}));
  EXPECT_EQ(dragging.overId, kInbox);
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].offset, (CoreDragOffset{70, 290}));
  EXPECT_EQ(inputs[1].offset, (CoreDragOffset{0, 290}));
  EXPECT_EQ(inputs[1].itemRect, (CoreDragRect{0, 0, 100, 40}));
  EXPECT_EQ(inputs[1].containerRect, (CoreDragRect{0, 0, 200, 400}));
}

TEST(CoreDragAnnouncements, OnlyEnteringIsAnnounced) {
  const CoreDragId a{"a"}, b{"b"};
  EXPECT_EQ(CoreDragAnnouncements::overChanged(a, a), std::nullopt);
  EXPECT_EQ(CoreDragAnnouncements::overChanged(a, std::nullopt), std::nullopt);
  EXPECT_EQ(CoreDragAnnouncements::overChanged(std::nullopt, b), CoreDragAnnouncement::enteredTarget);
  EXPECT_EQ(CoreDragAnnouncements::overChanged(a, b), CoreDragAnnouncement::enteredTarget);
}

TEST(CoreDragValues, TextFormsAndEquality) {
  EXPECT_EQ(toString(CoreDragRect{0, 1.5, 840, 0.1}),
            "CoreDragRect(left: 0.0, top: 1.5, width: 840.0, height: 0.1)");
  EXPECT_EQ(toString(CoreDragState(CoreDragIdle{})), "CoreDragIdle()");
  EXPECT_EQ(toString(CoreDragActivationConstraint{}),
            "CoreDragActivationConstraint(distance: 0.0, delay: 0:00:00.000000)");
  EXPECT_EQ(toString(CoreDragLifecycleEvent(CoreDragCancelEvent{
                {{"x"}, {0, 0}, {1e21, -2e-7}, CoreDragInputKind::keyboard},
                CoreDragCancelReason::dismissed})),
            "CoreDragCancelEvent(session: CoreDragSession(activeId: CoreDragId(x), origin: "
            "CoreDragPoint(0.0, 0.0), pointer: CoreDragPoint(1e+21, -2e-7), inputKind: "
            "CoreDragInputKind.keyboard), reason: CoreDragCancelReason.dismissed)");
  EXPECT_EQ(toString(CoreDragDiagnosticsConfig::silent()), "CoreDragDiagnosticsConfig(silent)");

  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE((CoreDragPoint{nan, 0}), (CoreDragPoint{nan, 0}));
  EXPECT_EQ(std::hash<CoreDragPoint>{}({-0.0, 1}), std::hash<CoreDragPoint>{}({0.0, 1}));
}

}  // namespace
}  // namespace tarvik
