#include "app/views/board/board_drag_controller.hpp"
#include "app/views/board/drag_session.hpp"
#include "app/views/board/edge_auto_scroller.hpp"

#include "engine/scrolling/scroll_physics.hpp"
#include "engine/scrolling/scroll_position.hpp"
#include "platform/async/fake_clock.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace tarvik {
namespace {

using namespace std::chrono_literals;
using engine::Offset;
using Workspace = FlexiBoardWorkspace<std::string>;
using Move = FlexiBoardMove<std::string>;

Workspace boardOf(std::vector<std::vector<std::string>> columns) {
  std::vector<FlexiBoardColumnRef<std::string>> refs;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::vector<FlexiBoardCard<std::string>> cards;
    for (auto& id : columns[i]) cards.push_back({id, id, std::nullopt, std::nullopt});
    refs.push_back(std::make_shared<const FlexiBoardColumn<std::string>>(
        FlexiBoardColumn<std::string>{std::to_string(i), "", std::move(cards)}));
  }
  return Workspace{{std::make_shared<const FlexiBoardBoard<std::string>>(
                       FlexiBoardBoard<std::string>{"sessions", "작업 보드", std::move(refs)})},
                   std::nullopt};
}

std::vector<std::string> column0(const Workspace& w) {
  std::vector<std::string> out;
  for (const auto& c : w.boards[0]->columns[0]->cards) out.push_back(c.id);
  return out;
}

TEST(DragSession, UpdateHoverNotifiesOnlyOnChangeAndEndResetsEverything) {
  DragSession session;
  int notified = 0;
  auto sub = session.addListener([&] { ++notified; });
  session.start("A", "sessions", "0", {200, 56}, {5, 5}, 0, 7);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(session.hoverIndex(), 0);
  session.updateHover("sessions", "0", 0, false);
  EXPECT_EQ(notified, 1);
  session.updateHover("sessions", "0", 2, true);
  EXPECT_EQ(notified, 2);
  session.updatePosition({5, 5});
  session.updatePosition({5, 5});
  EXPECT_EQ(notified, 4);
  session.end();
  EXPECT_EQ(notified, 5);
  EXPECT_FALSE(session.active());
  EXPECT_FALSE(session.cardId() || session.fromIndex() || session.hoverColumnId() || session.position() ||
               session.size() || session.pointer() || session.rejected());
}

TEST(DropRegistry, LaterCanvasKeepsItsEntryWhenTheOldOneUnregisters) {
  DropRegistry registry;
  std::vector<std::string> calls;
  int oldCanvas = 0;
  int newCanvas = 0;
  registry.registerBoard("b", &oldCanvas, [&](Offset) { calls.push_back("old"); }, [&] { calls.push_back("old stop"); });
  registry.registerBoard("b", &newCanvas, [&](Offset) { calls.push_back("new"); }, [&] { calls.push_back("new stop"); });
  registry.unregisterBoard("b", &oldCanvas);
  registry.handlePointer({});
  registry.stopAll();
  EXPECT_EQ(calls, (std::vector<std::string>{"new", "new stop"}));
  // A handler may unregister while the registry calls it.
  registry.registerBoard("c", &oldCanvas, [&](Offset) { registry.unregisterBoard("b", &newCanvas); }, [] {});
  registry.handlePointer({});
  registry.unregisterBoard("c", &oldCanvas);
  EXPECT_TRUE(registry.empty());
}

// The drop index shown under the pointer counts a card that stays visible in its own
// column; the settled index is what lands the card exactly on the slot.
TEST(SettledDropIndex, DownwardMovesInTheOwnColumnLandOnTheShownSlot) {
  struct Case {
    bool sameColumn;
    int from;
    int hover;
    bool keep;
    int want;
  };
  for (const auto& c : {Case{true, 0, 2, true, 1}, Case{true, 0, 3, true, 2}, Case{true, 0, 1, true, 0},
                        Case{true, 2, 0, true, 0}, Case{false, 0, 2, true, 2}, Case{true, 0, 2, false, 2}}) {
    EXPECT_EQ(settledDropIndex(c.sameColumn, c.from, c.hover, c.keep), c.want)
        << c.sameColumn << " " << c.from << "->" << c.hover << " keep " << c.keep;
  }
  // Dragging A of A, B, C: onto the slot between B and C gives B, A, C; after C gives B, C, A.
  const auto w = boardOf({{"A", "B", "C"}});
  for (auto [slot, want] : {std::pair{2, std::vector<std::string>{"B", "A", "C"}},
                            std::pair{3, std::vector<std::string>{"B", "C", "A"}}}) {
    DragSession session;
    session.start("A", "sessions", "0", {}, {}, 0, 1);
    session.updateHover("sessions", "0", slot, false);
    EXPECT_EQ(column0(w.applyMove(*buildMoveFromSession(session, w, true))), want) << slot;
  }
}

struct BoardHarness {
  boost::asio::io_context io;
  platform::FakeClock clock{io};
  DragSession session;
  DropRegistry registry;
  Workspace workspace = boardOf({{"A", "B", "C"}, {"D"}});
  FlexiBoardPhysics physics;
  FlexiBoardPolicies<std::string> policies{[](const Move& m, const Workspace&) { return m.isSameColumn(); }};
  std::vector<Move> moved;
  bool sessionActiveWhenReported = true;
  BoardDragController board{session, registry,
                           commitMovesTo<std::string>([this]() -> const Workspace& { return workspace; },
                                                      [this]() -> const FlexiBoardPolicies<std::string>& {
                                                        return policies;
                                                      },
                                                      true,
                                                      [this](const Move& m) {
                                                        sessionActiveWhenReported = session.active();
                                                        moved.push_back(m);
                                                      }),
                           [this](CoreDragAnnouncement a) { heard.push_back(a); }};
  std::vector<CoreDragAnnouncement> heard;
  int stops = 0;
  // A stand-in canvas: the pointer's y picks the hover index of column 0 in steps of 60,
  // x beyond 300 means column 1; nothing outside 0..600.
  BoardHarness() {
    registry.registerBoard(
        "sessions", this,
        [this](Offset p) {
          if (p.dx < 0 || p.dx > 600) return;
          const std::string col = p.dx > 300 ? "1" : "0";
          const int index = static_cast<int>(p.dy / 60);
          auto card = findCardInWorkspace(workspace.boards, *session.cardId());
          const bool refused =
              card && !policies.accepts(Move{*card, "sessions", "sessions", *session.fromColumnId(), col,
                                             *session.fromIndex(), index},
                                        workspace);
          session.updateHover("sessions", col, index, refused);
        },
        [this] { ++stops; });
  }

  BoardCardPress pressFor(const std::string& cardId, int index) {
    return BoardCardPress(clock, physics.dragStartDelay, [this, cardId, index](int pointer, Offset pos) {
      return board.startDrag(cardId, "sessions", "0", index, std::nullopt, pos, pointer);
    });
  }
};

TEST(BoardCardPress, TravelBeyondEighteenPixelsBeforeTheDelayStartsNoDrag) {
  for (auto [travel, starts] : {std::pair{18.0, true}, std::pair{19.0, false}}) {
    BoardHarness h;
    h.physics.dragStartDelay = 100ms;
    auto press = h.pressFor("A", 0);
    press.pointerDown(1, {10, 10});
    press.pointerMove(1, {10 + travel * std::cos(0.5), 10 + travel * std::sin(0.5)});
    h.clock.advance(100ms);
    EXPECT_EQ(h.session.active(), starts) << travel;
    EXPECT_EQ(press.dragging(), starts) << travel;
  }
}

TEST(BoardCardPress, ZeroDelayStartsAfterThePressAndAClickReportsNothing) {
  BoardHarness h;
  auto press = h.pressFor("A", 0);
  press.pointerDown(1, {10, 10});
  EXPECT_FALSE(h.session.active());  // never within the pointer-down event
  h.clock.advance(0ms);
  ASSERT_TRUE(h.session.active());
  EXPECT_EQ(h.session.size(), (engine::Size{240, 64}));
  h.board.pointerUp(1, {10, 10});  // index 0: the card's own place
  press.pointerUp(1);
  EXPECT_FALSE(h.session.active());
  EXPECT_TRUE(h.moved.empty());
}

TEST(BoardCardPress, ReleaseOrCancelBeforeTheDelayAbandonsThePress) {
  for (bool cancel : {false, true}) {
    BoardHarness h;
    h.physics.dragStartDelay = 50ms;
    auto press = h.pressFor("A", 0);
    press.pointerDown(1, {0, 0});
    cancel ? press.pointerCancel(1) : press.pointerUp(1);
    h.clock.advance(50ms);
    EXPECT_FALSE(h.session.active());
    EXPECT_TRUE(press.cancelled());
  }
}

TEST(BoardDragController, ReleaseReportsAcceptedMovesAfterTheSessionEnds) {
  BoardHarness h;
  auto press = h.pressFor("A", 0);
  press.pointerDown(1, {10, 10});
  h.clock.advance(0ms);
  h.board.pointerMove(1, {10, 130});  // slot 2: between B and C
  EXPECT_EQ(h.session.hoverIndex(), 2);
  h.board.pointerUp(1, {10, 130});
  ASSERT_EQ(h.moved.size(), 1u);
  EXPECT_FALSE(h.sessionActiveWhenReported);
  EXPECT_EQ(h.moved[0].fromIndex, 0);
  EXPECT_EQ(h.moved[0].toIndex, 1);
  EXPECT_EQ(column0(h.workspace.applyMove(h.moved[0])), (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(h.stops, 1);
}

TEST(BoardDragController, ReleaseOutsideEveryColumnUsesTheLastHoverTarget) {
  BoardHarness h;
  ASSERT_TRUE(h.board.startDrag("C", "sessions", "0", 2, engine::Size{200, 56}, {10, 130}, 1));
  h.board.pointerMove(1, {10, 10});
  h.board.pointerUp(1, {900, 900});
  ASSERT_EQ(h.moved.size(), 1u);
  EXPECT_EQ(h.moved[0].toIndex, 0);
}

TEST(BoardDragController, SecondPointerIsIgnoredAndStartsNoSecondDrag) {
  BoardHarness h;
  ASSERT_TRUE(h.board.startDrag("A", "sessions", "0", 0, std::nullopt, {10, 10}, 1));
  auto other = h.pressFor("B", 1);
  other.pointerDown(2, {10, 70});
  h.clock.advance(0ms);
  EXPECT_EQ(h.session.cardId(), "A");
  EXPECT_FALSE(other.dragging());
  h.board.pointerMove(2, {10, 170});
  h.board.pointerUp(2, {10, 170});
  EXPECT_TRUE(h.session.active());
  EXPECT_EQ(h.session.hoverIndex(), 0);
  EXPECT_TRUE(h.moved.empty());
}

TEST(BoardDragController, RefusedHoverIsMarkedAndItsReleaseReportsNothing) {
  BoardHarness h;
  ASSERT_TRUE(h.board.startDrag("A", "sessions", "0", 0, std::nullopt, {10, 10}, 1));
  h.board.pointerMove(1, {400, 10});
  EXPECT_TRUE(h.session.rejected());
  h.board.pointerMove(1, {10, 130});
  EXPECT_FALSE(h.session.rejected());
  h.board.pointerMove(1, {400, 10});
  h.board.pointerUp(1, {400, 10});
  EXPECT_FALSE(h.session.active());
  EXPECT_TRUE(h.moved.empty());
}

TEST(BoardDragController, PointerCancelEndsTheDragAndStopsScrolling) {
  BoardHarness h;
  ASSERT_TRUE(h.board.startDrag("A", "sessions", "0", 0, std::nullopt, {10, 10}, 1));
  h.board.pointerMove(1, {10, 130});
  h.board.pointerCancel(2);
  EXPECT_TRUE(h.session.active());
  h.board.pointerCancel(1);
  EXPECT_FALSE(h.session.active());
  EXPECT_EQ(h.stops, 1);
  EXPECT_TRUE(h.moved.empty());
}

TEST(BoardDragController, CardRemovedDuringTheDragReportsNothing) {
  BoardHarness h;
  ASSERT_TRUE(h.board.startDrag("A", "sessions", "0", 0, std::nullopt, {10, 10}, 1));
  h.board.pointerMove(1, {10, 130});
  h.workspace = boardOf({{"B", "C"}, {"D"}});
  h.board.pointerUp(1, {10, 130});
  EXPECT_FALSE(h.session.active());
  EXPECT_TRUE(h.moved.empty());
}

// A reader hears the drag: picked up, each new place a release would land on (not the
// card's own place, not a refused column, not the same place twice), then dropped or
// cancelled.
TEST(BoardDragController, AnnouncesPickUpEachNewTargetAndTheEnd) {
  using A = CoreDragAnnouncement;
  struct Case {
    const char* label;
    std::vector<Offset> moves;
    bool cancel;
    std::vector<A> want;
  };
  const std::vector<Case> cases = {
      {"down two slots, held, dropped", {{10, 130}, {12, 131}, {10, 190}}, false,
       {A::pickedUp, A::enteredTarget, A::enteredTarget, A::dropped}},
      {"own place and a refused column", {{10, 70}, {400, 10}, {10, 10}}, false, {A::pickedUp, A::dropped}},
      {"refused, then a target, cancelled", {{400, 130}, {10, 130}}, true,
       {A::pickedUp, A::enteredTarget, A::cancelled}},
      {"back onto a place left", {{10, 130}, {10, 10}, {10, 130}}, false,
       {A::pickedUp, A::enteredTarget, A::enteredTarget, A::dropped}},
  };
  for (const auto& c : cases) {
    BoardHarness h;
    ASSERT_TRUE(h.board.startDrag("A", "sessions", "0", 0, std::nullopt, {10, 10}, 1));
    for (Offset p : c.moves) h.board.pointerMove(1, p);
    h.board.pointerMove(2, {10, 190});  // another pointer says nothing
    c.cancel ? h.board.pointerCancel(1) : h.board.pointerUp(1, c.moves.back());
    EXPECT_EQ(h.heard, c.want) << c.label;
  }
}

TEST(ComputeInsertIndex, FollowsCardCentres) {
  const std::vector<double> abc{28, 94, 160};
  struct Case {
    std::vector<double> centres;
    int maxIndex;
    double y;
    int want;
  };
  for (const auto& c : std::vector<Case>{{abc, 3, 10, 0},
                                         {abc, 3, 60, 1},
                                         {abc, 3, 94, 2},  // on a centre: below that card
                                         {abc, 3, 200, 3},
                                         {{28, 160}, 2, 200, 2},  // B dragged and hidden
                                         {abc, 0, 200, 0},
                                         {{}, 2, 5, 2},
                                         {abc, 1, 200, 1}}) {
    EXPECT_EQ(computeInsertIndex(c.centres, c.maxIndex, c.y), c.want) << c.y << " max " << c.maxIndex;
  }
}

TEST(EdgeAutoScroll, VelocityFromTheDistanceToTheEdges) {
  const FlexiBoardPhysics physics;
  struct Case {
    double along;
    double length;
    double want;
  };
  for (const auto& c : {Case{10, 600, -12}, Case{600 - 60, 600, 6}, Case{600 - 100, 600, 3}, Case{150, 600, 0},
                        Case{450, 600, 0}, Case{130, 200, -3}, Case{-5, 600, -12}, Case{620, 600, 12},
                        Case{60, 600, -6}}) {
    EXPECT_EQ(edgeAutoScrollVelocity(physics, c.along, c.length), c.want) << c.along << " of " << c.length;
  }
}

TEST(EdgeAutoScroll, TicksEverySixteenMillisecondsUntilStopped) {
  boost::asio::io_context io;
  platform::FakeClock clock{io};
  engine::ScrollController controller;
  engine::ScrollPosition position(std::make_shared<engine::ClampingScrollPhysics>(), engine::Axis::vertical);
  EdgeAutoScroller scroller(controller, clock, FlexiBoardPhysics{}, engine::Axis::vertical);
  const engine::Rect column = engine::Rect::fromLTWH(0, 100, 200, 600);

  scroller.updatePointer({50, 110}, column);  // no scroll position yet
  EXPECT_FALSE(scroller.running());

  controller.attach(position);
  position.applyViewportDimension(600);
  position.applyContentDimensions(0, 100);
  scroller.updatePointer({50, 690}, column);  // 10 from the bottom
  EXPECT_EQ(scroller.velocity(), 12);
  clock.advance(16ms * 3);
  EXPECT_EQ(position.pixels(), 36);
  clock.advance(16ms * 10);
  EXPECT_EQ(position.pixels(), 100);  // clamped, still running
  EXPECT_TRUE(scroller.running());
  scroller.updatePointer({50, 400}, column);
  EXPECT_FALSE(scroller.running());
  EXPECT_EQ(clock.pendingTimers(), 0u);
  controller.detach(position);
}

TEST(PagedBoardCanvas, ViewportFractionAndEdgePaging) {
  EXPECT_EQ(pagedViewportFraction(0), 1);
  EXPECT_EQ(pagedViewportFraction(64), 0.85);
  EXPECT_DOUBLE_EQ(pagedViewportFraction(1000), 0.968);
  // Paging view from x = 0, 400 wide, on page 1 of 3.
  EXPECT_EQ(edgePageTarget(79, 0, 400, 80, 1, 3), 0);
  EXPECT_EQ(edgePageTarget(81, 0, 400, 80, 1, 3), std::nullopt);
  EXPECT_EQ(edgePageTarget(79, 0, 400, 80, 0, 3), std::nullopt);
  EXPECT_EQ(edgePageTarget(321, 0, 400, 80, 1, 3), 2);
  EXPECT_EQ(edgePageTarget(321, 0, 400, 80, 2, 3), std::nullopt);
}

}  // namespace
}  // namespace tarvik
