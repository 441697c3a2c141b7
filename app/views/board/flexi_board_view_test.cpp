#include "app/views/board/flexi_board_view.hpp"

#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_look_test_support.hpp"

#include "engine/headless/private_display.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "engine/window/testing/run_window_until.hpp"
#include "engine/window/window_host.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace tarvik {
namespace flexi_board_golden_test {

using engine::WidgetRef;

struct Task {
  std::string title;
  std::string detail;
  bool operator==(const Task&) const = default;
};

using Workspace = FlexiBoardWorkspace<Task>;
using Move = FlexiBoardMove<Task>;

Workspace tasks(std::vector<std::vector<std::pair<std::string, Task>>> columns) {
  const char* titles[] = {"대기", "진행 중", "검토", "완료"};
  std::vector<FlexiBoardColumnRef<Task>> refs;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::vector<FlexiBoardCard<Task>> cards;
    for (auto& [id, task] : columns[i]) cards.push_back({id, task, std::nullopt, std::nullopt});
    refs.push_back(std::make_shared<const FlexiBoardColumn<Task>>(
        FlexiBoardColumn<Task>{std::to_string(i), titles[i % 4], std::move(cards)}));
  }
  return {{std::make_shared<const FlexiBoardBoard<Task>>(FlexiBoardBoard<Task>{"sessions", "작업 보드", std::move(refs)})},
          std::nullopt};
}

Workspace sample() {
  return tasks({{{"A", {"로그인 화면", "Codex · 3분 전"}}, {"B", {"결제 API 연결", "Claude · 12분 전"}},
                 {"C", {"Refactor router", "Gemini · 1시간 전"}}},
                {{"D", {"다크 모드 색상", "Codex · 방금"}}},
                {{"E", {"테스트 보강", "Claude · 어제"}}},
                {}});
}

engine::TextStyle style(double size, engine::FontWeight weight, std::uint32_t color) {
  engine::TextStyle s = views::tarvikFontStyle(views::kTarvikPretendard);
  s.fontSize = size;
  s.fontWeight = weight;
  s.color = engine::Color(color);
  return s;
}

WidgetRef taskCard(const FlexiBoardCard<Task>& card, FlexiBoardCardDragDetails details) {
  return engine::Container(
      {.height = 64,
       .padding = engine::EdgeInsets::symmetric(12, 10),
       .decoration = engine::BoxDecoration{.color = engine::Color(details.isDragged ? 0xFF262C34 : 0xFF1C2026),
                                           .borderRadius = engine::BorderRadius::circular(10)},
       .child = engine::Column({.mainAxisAlignment = engine::MainAxisAlignment::center,
                                .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                .spacing = 4,
                                .children = {engine::Text({.text = card.value.title,
                                                           .style = style(14, engine::FontWeight::w600, 0xFFF2F4F6)}),
                                             engine::Text({.text = card.value.detail,
                                                           .style = style(12, engine::FontWeight::w400, 0xFF8B95A1)})}})});
}

Workspace twoBoards() {
  Workspace first = tasks({{{"A", {"로그인 화면", "Codex · 3분 전"}}}, {{"B", {"결제 API 연결", "Claude"}}}});
  Workspace second = tasks({{{"C", {"Refactor router", "Gemini"}}}, {}});
  auto other = std::make_shared<const FlexiBoardBoard<Task>>(
      FlexiBoardBoard<Task>{"release", "릴리스", second.boards[0]->columns});
  return {{first.boards[0], other}, std::nullopt};
}

/// The task board as its owner shows it: four status columns, reorder within a column only.
/// `announces`: the platform speaks announcements.
WidgetRef taskBoard(const Workspace& workspace, FlexiBoardLayout layout, std::vector<Move>& moved,
                    DragSession*& session, engine::Size size,
                    std::function<void(const FlexiBoardColumnReorder&)> onColumnReorder = {}, bool announces = false) {
  FlexiBoardPhysics physics;
  physics.columnWidth = 200;
  return views::look_test::lookRoot(
      engine::MediaQuery({.data = {.size = size, .supportsAnnounce = announces}, .child =
      FlexiBoard<Task>({.workspace = workspace,
                        .layout = layout,
                        .physics = physics,
                        .policies = {[](const Move& m, const Workspace&) { return m.isSameColumn(); }},
                        .theme = {},
                        .cardBuilder = [](engine::BuildContext&, const FlexiBoardCard<Task>& card,
                                          FlexiBoardCardDragDetails d) { return taskCard(card, d); },
                        .columnHeaderBuilder = [](engine::BuildContext&, const FlexiBoardColumn<Task>& column)
                            -> WidgetRef {
                          return engine::Padding(
                              {.padding = engine::EdgeInsets::fromLTRB(14, 12, 14, 10),
                               .child = engine::Text({.text = column.title + "  " + std::to_string(column.cards.size()),
                                                      .style = style(13, engine::FontWeight::w700, 0xFFB0B8C1)})});
                        },
                        .emptyColumnBuilder = [](engine::BuildContext&, const FlexiBoardColumn<Task>&) -> WidgetRef {
                          return engine::SizedBox({});
                        },
                        .onCardMoved = [&moved](const Move& m) { moved.push_back(m); },
                        .onSession = [&session](DragSession& s) { session = &s; },
                        .onColumnReorder = std::move(onColumnReorder)})}),
      1.0, size);
}

struct Harness {
  engine::WidgetTester t{{900, 380}};
  Workspace workspace = sample();
  FlexiBoardLayout layout = FlexiBoardLayout::single;
  std::vector<Move> moved;
  DragSession* session = nullptr;

  Harness() { views::ensureTarvikFontsRegistered(); }

  void show() {
    t.pumpWidget(taskBoard(workspace, layout, moved, session, {900, 380}));
    t.pump();
  }

  void golden(const std::string& name) {
    const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + ".png");
    EXPECT_TRUE(result.matches) << result.message;
  }
};

// A long press on a header asks to move that column, except on the last one; the board
// itself keeps its columns.
TEST(FlexiBoardColumnReorder, AHeaderLongPressAsksForEveryColumnButTheLast) {
  Harness h;
  std::vector<FlexiBoardColumnReorder> requests;
  h.t.pumpWidget(taskBoard(h.workspace, FlexiBoardLayout::single, h.moved, h.session, {900, 380},
                           [&](const FlexiBoardColumnReorder& r) { requests.push_back(r); }));
  h.t.pump();
  for (const char* title : {"진행 중", "완료"}) {
    h.t.longPressAt(h.t.getCenter(engine::find::textContaining(title)));
    h.t.pumpAndSettle();
  }
  EXPECT_EQ(requests, (std::vector<FlexiBoardColumnReorder>{{"sessions", "1", 1}}));
  EXPECT_TRUE(h.moved.empty());
}

std::vector<std::string> column0(const Workspace& w) {
  std::vector<std::string> out;
  for (const auto& c : w.boards[0]->columns[0]->cards) out.push_back(c.id);
  return out;
}

// Column 0's cards sit at x 20..212, card A from y 49, each slot (card and gap) 74 high.
// Once A's drag starts, the drop slot opens above it at its own place, so the cards'
// centres move down one slot: A 160, B 234, C 308.
constexpr double kCardX = 110;
constexpr double kBetweenBAndC = 270;
constexpr double kAfterC = 330;
// The drag starts on a timer even with no delay: one tick of the fake clock fires it.
constexpr std::chrono::milliseconds kPressTurn{1};
double cardCentreY(int index) { return 12 + 37 + 32 + 74 * index; }

// A drag is spoken in the kit's words, and only where the platform speaks announcements.
TEST(FlexiBoard, ADragIsAnnouncedOnlyWhereThePlatformSpeaks) {
  for (bool announces : {false, true}) {
    Harness h;
    std::vector<std::string> heard;
    h.t.binding().semanticsOwner().onAnnounce = [&](const std::string& text, engine::TextDirection) {
      heard.push_back(text);
    };
    h.t.pumpWidget(taskBoard(h.workspace, FlexiBoardLayout::single, h.moved, h.session, {900, 380}, {}, announces));
    h.t.pump();
    auto gesture = h.t.startGesture({kCardX, cardCentreY(0)});
    h.t.pump(kPressTurn);
    gesture.moveTo({kCardX + 6, kBetweenBAndC});
    h.t.pump();
    gesture.up();
    h.t.pump();
    ASSERT_EQ(h.moved.size(), 1u);
    const std::vector<std::string> spoken{"Picked up.", "Over a drop target.", "Dropped."};
    EXPECT_EQ(heard, announces ? spoken : std::vector<std::string>{}) << announces;
  }
}

TEST(FlexiBoardLook, SingleBoardWithFourStatusColumns) {
  Harness h;
  h.show();
  h.golden("board_single");
}

TEST(FlexiBoardLook, DropSlotAcceptedAndRefusedWithFeedback) {
  Harness h;
  h.show();
  auto gesture = h.t.startGesture({kCardX, cardCentreY(0)});
  h.t.pump(kPressTurn);
  ASSERT_NE(h.session, nullptr);
  ASSERT_TRUE(h.session->active());
  gesture.moveTo({kCardX + 6, kBetweenBAndC});
  h.t.pump();
  EXPECT_EQ(h.session->hoverIndex(), 2);
  EXPECT_FALSE(h.session->rejected());
  h.golden("board_drop_slot_accepted");

  gesture.moveTo({330, 120});  // over column 1, which the policy refuses
  h.t.pump();
  EXPECT_EQ(h.session->hoverColumnId(), "1");
  EXPECT_TRUE(h.session->rejected());
  h.golden("board_drop_slot_refused");
  gesture.up();
  h.t.pump();
  EXPECT_FALSE(h.session->active());
  EXPECT_TRUE(h.moved.empty());
}

TEST(FlexiBoard, DroppedCardLandsWhereTheSlotWasShown) {
  for (auto [slotY, want] : {std::pair{kBetweenBAndC, std::vector<std::string>{"B", "A", "C"}},
                             std::pair{kAfterC, std::vector<std::string>{"B", "C", "A"}}}) {
    Harness h;
    h.show();
    auto gesture = h.t.startGesture({kCardX, cardCentreY(0)});
    h.t.pump(kPressTurn);
    gesture.moveTo({kCardX, slotY});
    h.t.pump();
    gesture.up();
    h.t.pump();
    ASSERT_EQ(h.moved.size(), 1u);
    h.workspace = h.workspace.applyMove(h.moved[0]);
    EXPECT_EQ(column0(h.workspace), want);
    h.show();
  }
}

TEST(FlexiBoardLook, TabsKeepTheTappedBoardAcrossNewWorkspaces) {
  Harness h;
  h.workspace = twoBoards();
  h.layout = FlexiBoardLayout::tabs;
  h.show();
  h.golden("board_tabs_first");
  h.t.tapAt({150, 30});  // the second tab, "릴리스"
  h.t.pump();
  h.show();  // the owner hands in a new workspace; the tapped board stays shown
  h.golden("board_tabs_second");
}

TEST(FlexiBoardLook, SideBySideShowsEveryBoard) {
  Harness h;
  h.workspace = twoBoards();
  h.layout = FlexiBoardLayout::sideBySide;
  h.show();
  h.golden("board_side_by_side");
}

// Paged: the window is 900 wide, so a page is 868 wide with 16 of each neighbour showing;
// card A's centre on page 0 is at (450, 81).
struct PagedHarness : Harness {
  PagedHarness() { layout = FlexiBoardLayout::paged; }

  /// Lets a page animation run out while the drag is held.
  void runPageAnimation() {
    for (int i = 0; i < 30; ++i) t.pump(std::chrono::milliseconds(16));
  }
  std::optional<std::string> hoverColumnAt(engine::TestGesture& gesture, engine::Offset at) {
    gesture.moveTo(at);
    t.pump();
    return session->hoverColumnId();
  }
};

TEST(FlexiBoardPaged, EdgeDragTurnsOnePageWithinTheEdgeStripOnly) {
  PagedHarness h;
  h.show();
  auto gesture = h.t.startGesture({450, cardCentreY(0)});
  h.t.pump(kPressTurn);
  ASSERT_TRUE(h.session->active());
  // On the first page the left strip turns nothing.
  gesture.moveTo({10, 200});
  h.t.pump();
  h.runPageAnimation();
  EXPECT_EQ(h.hoverColumnAt(gesture, {450, 200}), "0");
  // Holding still in the right strip turns exactly one page.
  gesture.moveTo({890, 200});
  h.t.pump();
  h.runPageAnimation();
  h.runPageAnimation();
  EXPECT_EQ(h.hoverColumnAt(gesture, {450, 200}), "1");
  // 81 from the left edge stays; 79 turns back.
  gesture.moveTo({81, 200});
  h.t.pump();
  h.runPageAnimation();
  EXPECT_EQ(h.hoverColumnAt(gesture, {450, 200}), "1");
  gesture.moveTo({79, 200});
  h.t.pump();
  h.runPageAnimation();
  EXPECT_EQ(h.hoverColumnAt(gesture, {450, 200}), "0");
  gesture.cancel();
  h.t.pump();
  EXPECT_FALSE(h.session->active());
}

TEST(FlexiBoardPaged, PagesAreTheWindowLessThirtyTwoWide) {
  for (auto [window, pageWidth] : {std::pair{1000.0, 968.0}, std::pair{64.0, 64 * 0.85}}) {
    SCOPED_TRACE(window);
    engine::WidgetTester t({window, 380});
    views::ensureTarvikFontsRegistered();
    Workspace workspace = sample();
    std::vector<Move> moved;
    DragSession* session = nullptr;
    t.pumpWidget(taskBoard(workspace, FlexiBoardLayout::paged, moved, session, {window, 380}));
    t.pump();
    const engine::Rect header = t.getRect(engine::find::textContaining("대기"));
    // The page's column starts half the spare width in; its header text 14 further.
    EXPECT_NEAR(header.left, (window - pageWidth) / 2 + 14, 0.5);
  }
}

TEST(FlexiBoardPaged, RemovingTheShownLastColumnJumpsToTheNewLast) {
  PagedHarness h;
  h.show();
  h.t.dragFrom({450, 330}, {-500, 0});
  h.runPageAnimation();
  EXPECT_NEAR(h.t.getRect(engine::find::textContaining("진행 중")).left, 16 + 14, 0.5);
  h.t.dragFrom({450, 330}, {-500, 0});
  h.runPageAnimation();
  h.t.dragFrom({450, 330}, {-500, 0});
  h.runPageAnimation();
  EXPECT_NEAR(h.t.getRect(engine::find::textContaining("완료")).left, 16 + 14, 0.5);

  h.workspace = tasks({{{"A", {"로그인 화면", "Codex · 3분 전"}}}, {{"D", {"다크 모드 색상", "Codex · 방금"}}}});
  h.show();
  h.runPageAnimation();
  EXPECT_NEAR(h.t.getRect(engine::find::textContaining("진행 중")).left, 16 + 14, 0.5);

  h.workspace = tasks({});
  h.show();
  EXPECT_TRUE(h.t.exists(engine::find::text("No columns")));
}

TEST(FlexiBoardLook, PagedShowsOneColumnWithItsNeighboursEdges) {
  PagedHarness h;
  h.show();
  h.t.dragFrom({450, 330}, {-500, 0});
  h.runPageAnimation();
  h.golden("board_paged");
}

/// A board of plain cards for tests that hook the owner's builders themselves.
FlexiBoardProps<Task> plainBoard(const Workspace& workspace, FlexiBoardLayout layout, DragSession*& session) {
  FlexiBoardPhysics physics;
  physics.columnWidth = 200;
  return {.workspace = workspace,
          .layout = layout,
          .physics = physics,
          .policies = {},
          .theme = {},
          .cardBuilder = [](engine::BuildContext&, const FlexiBoardCard<Task>& card,
                            FlexiBoardCardDragDetails d) { return taskCard(card, d); },
          .columnHeaderBuilder = [](engine::BuildContext&, const FlexiBoardColumn<Task>&) -> WidgetRef {
            return engine::SizedBox({.height = 37});
          },
          .emptyColumnBuilder = [](engine::BuildContext&, const FlexiBoardColumn<Task>&) -> WidgetRef {
            return engine::SizedBox({});
          },
          .onCardMoved = {},
          .onSession = [&session](DragSession& s) { session = &s; },
          .onColumnReorder = {}};
}

// Resting a dragged card on another board's tab highlights that tab (the owner's tab
// builder is told) and then shows the board; leaving the drag clears the highlight.
TEST(FlexiBoardTabs, ACardRestingOnAnotherTabShowsThatBoard) {
  Harness h;
  h.workspace = twoBoards();
  std::vector<std::string> targets;
  auto show = [&] {
    FlexiBoardProps<Task> props = plainBoard(h.workspace, FlexiBoardLayout::tabs, h.session);
    props.cardBuilder = [](engine::BuildContext& context, const FlexiBoardCard<Task>& card, FlexiBoardCardDragDetails d) {
      // The owner's views may read the board's scope.
      EXPECT_EQ(FlexiBoardScope::of(context).config<FlexiBoardProps<Task>>().layout, FlexiBoardLayout::tabs);
      return taskCard(card, d);
    };
    props.tabBuilder = [&](engine::BuildContext&, const FlexiBoardBoard<Task>& board, bool isActive,
                           bool isDropTarget) -> WidgetRef {
      if (isDropTarget) targets.push_back(board.id);
      return engine::SizedBox({.width = 120,
                               .height = 40,
                               .child = engine::Text({.text = board.title + (isActive ? " *" : ""),
                                                      .style = style(13, engine::FontWeight::w500, 0xFFF2F4F6)})});
    };
    h.t.pumpWidget(views::look_test::lookRoot(FlexiBoard<Task>(std::move(props)), 1.0, {900, 380}));
    h.t.pump();
  };
  show();
  EXPECT_TRUE(h.t.exists(engine::find::text("작업 보드 *")));
  auto gesture = h.t.startGesture({kCardX, 52 + cardCentreY(0)});
  h.t.pump(kPressTurn);
  ASSERT_TRUE(h.session->active());
  gesture.moveTo(h.t.getCenter(engine::find::text("릴리스")));
  h.t.pump();
  EXPECT_EQ(targets, (std::vector<std::string>{"release"}));
  h.t.pump(std::chrono::milliseconds(499));
  EXPECT_FALSE(h.t.exists(engine::find::text("Refactor router")));
  h.t.pump(std::chrono::milliseconds(2));
  h.t.pump();
  EXPECT_TRUE(h.t.exists(engine::find::text("릴리스 *")));
  EXPECT_TRUE(h.t.exists(engine::find::text("Refactor router")));
  gesture.cancel();
  h.t.pump();
  targets.clear();
  show();
  EXPECT_TRUE(targets.empty());
}

struct ScopeProbe final : engine::StatelessWidget {
  explicit ScopeProbe(int& builds) : builds(builds) {}
  engine::WidgetRef build(engine::BuildContext& context) const override {
    FlexiBoardScope::of(context);
    ++builds;
    return engine::SizedBox({});
  }
  int& builds;
};

// Dependants rebuild for other boards, physics or session, not for a theme or layout.
TEST(FlexiBoardScope, DependantsRebuildOnlyForWorkspacePhysicsOrSession) {
  engine::WidgetTester t({100, 100});
  int builds = 0;
  const WidgetRef probe = std::make_shared<ScopeProbe>(builds);
  DragSession first;
  DragSession second;
  int a = 0;
  int b = 0;
  auto scope = [&](std::vector<const void*> identity, FlexiBoardPhysics physics, FlexiBoardTheme theme,
                   FlexiBoardLayout layout, DragSession* session) {
    t.pumpWidget(FlexiBoardScope({.workspaceIdentity = std::move(identity),
                                  .physics = physics,
                                  .theme = theme,
                                  .layout = layout,
                                  .session = session,
                                  .child = probe}));
  };
  FlexiBoardPhysics wide;
  wide.columnWidth = 320;
  FlexiBoardTheme light;
  light.canvasColor = 0xFFFFFFFF;
  struct Step {
    const char* name;
    std::function<void()> pump;
    int builds;
  };
  const Step steps[] = {
      {"first", [&] { scope({&a}, {}, {}, FlexiBoardLayout::single, &first); }, 1},
      {"theme and layout", [&] { scope({&a}, {}, light, FlexiBoardLayout::paged, &first); }, 1},
      {"other boards", [&] { scope({&a, &b}, {}, light, FlexiBoardLayout::paged, &first); }, 2},
      {"physics", [&] { scope({&a, &b}, wide, light, FlexiBoardLayout::paged, &first); }, 3},
      {"session", [&] { scope({&a, &b}, wide, light, FlexiBoardLayout::paged, &second); }, 4},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.pump();
    EXPECT_EQ(builds, step.builds);
  }
  t.pumpWidget(engine::SizedBox({}));
  EXPECT_THROW(ScopeProbe(builds).build(t.element(engine::find::byType<engine::SizedBox>())), platform::StateError);
  first.dispose();
  second.dispose();
}

// Columns whose inputs did not change keep their views; the drag's start and end still
// reach every card, so the source card looks dragged exactly while its drag runs, even
// after the pointer has left its column.
TEST(FlexiBoard, CardsShowTheDragOnlyWhileItRunsWhereverThePointerWent) {
  Harness h;
  std::map<std::string, FlexiBoardCardDragDetails> last;
  auto show = [&] {
    FlexiBoardProps<Task> props = plainBoard(h.workspace, FlexiBoardLayout::single, h.session);
    props.cardBuilder = [&](engine::BuildContext&, const FlexiBoardCard<Task>& card, FlexiBoardCardDragDetails d) {
      last[card.id] = d;
      return taskCard(card, d);
    };
    h.t.pumpWidget(views::look_test::lookRoot(FlexiBoard<Task>(std::move(props)), 1.0, {900, 380}));
    h.t.pump();
  };
  show();
  auto gesture = h.t.startGesture({kCardX, cardCentreY(0)});
  h.t.pump(kPressTurn);
  ASSERT_TRUE(h.session->active());
  last.clear();
  gesture.moveTo({kCardX, cardCentreY(0) + 4});
  h.t.pump();
  gesture.moveTo({kCardX, cardCentreY(0) + 8});
  h.t.pump();
  // Only the floating copy is drawn again while the slot stays put.
  EXPECT_EQ(last.size(), 1u);
  EXPECT_TRUE(last["A"].isDragged);
  for (double x : {330.0, 550.0}) {
    gesture.moveTo({x, 200});
    h.t.pump();
  }
  EXPECT_EQ(h.session->hoverColumnId(), "2");
  last.clear();
  gesture.up();
  h.t.pump();
  ASSERT_TRUE(last.count("A"));
  EXPECT_FALSE(last["A"].isDragged);
  EXPECT_FALSE(last["D"].isDragged);
}

TEST(FlexiBoardLook, NoBoards) {
  Harness h;
  h.workspace = Workspace{};
  h.show();
  h.golden("board_none");
}

TEST(FlexiBoard, EmptyColumnBecomesAHoverTargetWithADefaultSlot) {
  Harness h;
  h.workspace = tasks({{{"A", {"로그인 화면", "Codex"}}}, {}, {}, {}});
  h.show();
  auto gesture = h.t.startGesture({kCardX, cardCentreY(0)});
  h.t.pump(kPressTurn);
  gesture.moveTo({330, 200});
  h.t.pump();
  EXPECT_EQ(h.session->hoverColumnId(), "1");
  EXPECT_EQ(h.session->hoverIndex(), 0);
  gesture.cancel();
  h.t.pump();
  EXPECT_FALSE(h.session->active());
  EXPECT_TRUE(h.moved.empty());
}

// In a real window on a private X display, xdotool presses card A, drags it onto the slot
// shown between B and C and lets go; the owner applies the reported move.
TEST(FlexiBoardWindow, XdotoolDragsACardToAnotherPlaceInItsColumn) {
  using namespace std::chrono_literals;
  const std::string xdotool = engine::findExecutableOnPath("xdotool");
  if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
  const engine::PrivateDisplay& display = engine::PrivateDisplay::shared();
  if (!display.ready()) GTEST_SKIP() << display.problem();
  const engine::PrivateDisplay::Use onDisplay(display);
  views::ensureTarvikFontsRegistered();

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  engine::WindowHost host{loop, {.title = "Tarvik task board", .size = {900, 380}, .devicePixelRatio = 1.0,
                                 .clock = &clock}};
  ASSERT_EQ(host.videoDriver(), "x11");
  Workspace workspace = sample();
  std::vector<Move> moved;
  DragSession* session = nullptr;
  host.setRoot(taskBoard(workspace, FlexiBoardLayout::single, moved, session, {900, 380}));
  const engine::WindowUnderTest window{&host, loop, clock, xdotool, 60s};
  ASSERT_TRUE(window.runUntil([&] { return session != nullptr; }));
  const std::string id = std::to_string(host.nativeWindowId());
  auto at = [](double x, double y) { return std::vector<std::string>{std::to_string(int(x)), std::to_string(int(y))}; };

  auto press = at(kCardX, cardCentreY(0));
  ASSERT_TRUE(window.drive({"mousemove", "--window", id, press[0], press[1], "mousedown", "1"},
                           [&] { return session->active(); }));
  for (double y : {160.0, 220.0, kBetweenBAndC}) {
    auto to = at(kCardX + 4, y);
    ASSERT_TRUE(window.drive({"mousemove", "--window", id, to[0], to[1]}, [&] { return session->position().has_value(); }));
  }
  ASSERT_TRUE(window.runUntil([&] { return session->hoverIndex() == 2; }));
  ASSERT_TRUE(window.drive({"mouseup", "1"}, [&] { return !moved.empty(); }));
  EXPECT_FALSE(session->active());

  workspace = workspace.applyMove(moved[0]);
  EXPECT_EQ(column0(workspace), (std::vector<std::string>{"B", "A", "C"}));
  host.setRoot(taskBoard(workspace, FlexiBoardLayout::single, moved, session, {900, 380}));
  ASSERT_TRUE(window.runUntil([] { return true; }));
  clock.advance(16ms);
  host.pumpEvents();
  loop.poll();

  const auto dir = std::filesystem::temp_directory_path() / ("tarvik-board-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string png = (dir / "board_window.png").string();
  host.writePng(png);
  EXPECT_TRUE(std::filesystem::exists(png));
  if (const char* keep = std::getenv("TARVIK_WINDOW_SCREENSHOT")) {
    std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace flexi_board_golden_test
}  // namespace tarvik
