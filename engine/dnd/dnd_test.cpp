#include "engine/dnd/draggable.hpp"
#include "engine/dnd/drop_region.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::engine {
namespace {

WidgetRef square(Color c, double size = 50) { return SizedBox({.width = size, .height = size, .child = ColoredBox({.color = c})}); }

TEST(DragAndDrop, ADragWithSlopMovesTheBoxFeedbackAndDropsOnTheTarget) {
  WidgetTester t;
  std::vector<std::string> log;
  std::vector<std::any> hovering;
  Offset boxAt{20, 20};
  auto build = [&]() -> WidgetRef {
    return DragFeedbackLayer(
        {.child = Stack({.children = {
                             Positioned({.left = boxAt.dx, .top = boxAt.dy,
                                         .child = Draggable({.key = ValueKey(std::string("box")),
                                                             .data = std::string("box-1"),
                                                             .feedback = SizedBox({.key = ValueKey(std::string("feedback")),
                                                                                   .width = 50, .height = 50,
                                                                                   .child = ColoredBox({.color = Color(0x803366CC)})}),
                                                             .childWhenDragging = square(Color(0xFFDDDDDD)),
                                                             .onDraggableCanceled = [&](Offset) { log.push_back("canceled"); },
                                                             .onDragCompleted = [&] { log.push_back("completed"); },
                                                             .child = square(Color(0xFF3366CC))})}),
                             Positioned({.left = 300, .top = 20,
                                         .child = DragTarget({.builder = [&](BuildContext&, const std::vector<std::any>& c,
                                                                             const std::vector<std::any>&) -> WidgetRef {
                                                                hovering = c;
                                                                return square(Color(0xFF22AA55), 100);
                                                              },
                                                              .onWillAccept = [](const DragTargetDetails& d) {
                                                                return std::any_cast<std::string>(&d.data) != nullptr;
                                                              },
                                                              .onAccept = [&](const DragTargetDetails& d) {
                                                                log.push_back("accepted " + std::any_cast<std::string>(d.data));
                                                                boxAt = d.offset;
                                                              }})}),
                         }})});
  };
  t.pumpWidget(build());
  // Within the slop nothing drags.
  auto g = t.startGesture({45, 45});
  g.moveBy({3, 0});
  t.pump();
  EXPECT_FALSE(t.exists(find::byKey(ValueKey(std::string("feedback")))));
  // Past the slop the feedback follows the pointer, grabbed where the box was pressed.
  for (int i = 0; i < 10; ++i) g.moveBy({30, 2});
  t.pump();
  ASSERT_TRUE(t.exists(find::byKey(ValueKey(std::string("feedback")))));
  const Rect fb = t.getRect(find::byKey(ValueKey(std::string("feedback"))));
  EXPECT_EQ(fb.topLeft(), (g.position() - Offset{25, 25}));
  EXPECT_EQ(hovering.size(), 1u) << "the target shows it would take the data";
  g.up();
  t.pump();
  EXPECT_EQ(log, (std::vector<std::string>{"accepted box-1", "completed"}));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey(std::string("feedback")))));
  EXPECT_TRUE(hovering.empty());
  // The app moved the box to where it was dropped.
  t.pumpWidget(build());
  EXPECT_EQ(t.getRect(find::byKey(ValueKey(std::string("box")))).topLeft(), fb.topLeft());

  // Released over nothing: canceled.
  boxAt = {20, 200};
  t.pumpWidget(build());
  auto g2 = t.startGesture(t.getCenter(find::byKey(ValueKey(std::string("box")))));
  for (int i = 0; i < 5; ++i) g2.moveBy({0, 40});
  g2.up();
  t.pump();
  EXPECT_EQ(log.back(), "canceled");
}

TEST(DragAndDrop, ADraggableDisabledMidDragStillEndsThatDrag) {
  WidgetTester t;
  std::vector<std::string> log;
  bool enabled = true;
  auto build = [&]() -> WidgetRef {
    return DragFeedbackLayer(
        {.child = Stack({.children = {Positioned({.left = 20, .top = 20,
                                                  .child = Draggable({.feedback = SizedBox({.key = ValueKey(std::string("feedback")),
                                                                                            .width = 50, .height = 50}),
                                                                      .onDraggableCanceled = [&](Offset) { log.push_back("canceled"); },
                                                                      .enabled = enabled,
                                                                      .child = square(Color(0xFF3366CC))})})}})});
  };
  t.pumpWidget(build());
  auto g = t.startGesture({45, 45});
  for (int i = 0; i < 5; ++i) g.moveBy({0, 30});
  t.pump();
  ASSERT_TRUE(t.exists(find::byKey(ValueKey(std::string("feedback")))));
  enabled = false;  // the app locks the item while it is being dragged
  t.pumpWidget(build());
  g.up();
  t.pump();
  EXPECT_FALSE(t.exists(find::byKey(ValueKey(std::string("feedback"))))) << "no feedback left behind";
  EXPECT_EQ(log, (std::vector<std::string>{"canceled"}));
  // Disabled, it starts no new drag.
  auto g2 = t.startGesture({45, 45});
  for (int i = 0; i < 5; ++i) g2.moveBy({0, 30});
  t.pump();
  EXPECT_FALSE(t.exists(find::byKey(ValueKey(std::string("feedback")))));
  g2.up();
}

TEST(DragAndDrop, ADropGoesToTheInnermostTargetUnderThePointerThatTakesIt) {
  // An outer target 300 square at (100, 100) with an inner one 100 square at its centre;
  // the drag starts at the left and crosses the outer target before it reaches the inner.
  struct Case {
    const char* name;
    bool innerAccepts;
    Offset dropAt;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases{
      {"on the inner target", true, {250, 250}, {"leave outer", "drop inner"}},
      {"the inner target refuses", false, {250, 250}, {"drop outer"}},
      {"back out to the outer target only", true, {150, 250}, {"leave inner", "drop outer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WidgetTester t;
    std::vector<std::string> log;
    auto target = [&](const std::string& name, bool accepts, double size, WidgetRef child) {
      return DragTarget({.builder = [size, child](BuildContext&, const std::vector<std::any>&,
                                                  const std::vector<std::any>&) -> WidgetRef {
                           return SizedBox({.width = size, .height = size,
                                            .child = ColoredBox({.color = Color(0xFF888888), .child = child})});
                         },
                         .onWillAccept = [accepts](const DragTargetDetails&) { return accepts; },
                         .onAccept = [&log, name](const DragTargetDetails&) { log.push_back("drop " + name); },
                         .onLeave = [&log, name](const std::any&) { log.push_back("leave " + name); }});
    };
    t.pumpWidget(DragFeedbackLayer(
        {.child = Stack({.children = {
                             Positioned({.left = 0, .top = 225, .child = Draggable({.data = 1, .child = square(Color(0xFF3366CC))})}),
                             Positioned({.left = 100, .top = 100,
                                         .child = target("outer", true, 300,
                                                         Center({.child = target("inner", c.innerAccepts, 100, nullptr)}))}),
                         }})}));
    auto g = t.startGesture({25, 250});
    for (const Offset at : {Offset{60, 250}, Offset{150, 250}, Offset{250, 250}, c.dropAt}) {
      g.moveTo(at);
      t.pump();
    }
    g.up();
    t.pump();
    EXPECT_EQ(log, c.log);
  }
}

TEST(DragAndDrop, DropsFromOtherProgramsReachTheRegionUnderThePointer) {
  WidgetTester t;
  std::vector<std::string> log;
  auto region = [&](const std::string& name, bool accepts) {
    return DropRegion({.onDropOver = [accepts](const DropRegionEvent&) { return accepts ? DropOperation::copy : DropOperation::none; },
                       .onDropEnter = [&log, name](const DropRegionEvent&) { log.push_back("enter " + name); },
                       .onDropLeave = [&log, name](const DropRegionEvent&) { log.push_back("leave " + name); },
                       .onPerformDrop = [&log, name](const DropRegionEvent& e) {
                         log.push_back("drop " + name + " " + e.items.front().value + " at " +
                                       std::to_string(int(e.localPosition.dx)));
                       },
                       .child = square(Color(0xFF888888), 100)});
  };
  t.pumpWidget(Row({.crossAxisAlignment = CrossAxisAlignment::start, .children = {region("a", true), region("b", false)}}));
  const std::vector<DropItem> files{{DropItem::Kind::file, "/tmp/report.pdf"}};
  auto& d = t.dispatcher();
  EXPECT_EQ(d.handleDropEvent({DropEvent::Kind::enter, {150, 50}, files}), DropOperation::none);
  EXPECT_EQ(d.handleDropEvent({DropEvent::Kind::over, {40, 50}, {}}), DropOperation::copy);
  EXPECT_EQ(d.handleDropEvent({DropEvent::Kind::drop, {30, 50}, files}), DropOperation::copy);
  // A host that reports only the drop.
  EXPECT_EQ(d.handleDropEvent({DropEvent::Kind::drop, {120, 10}, files}), DropOperation::none);
  EXPECT_EQ(log, (std::vector<std::string>{"enter b", "leave b", "enter a", "drop a /tmp/report.pdf at 30", "enter b",
                                           "leave b"}));
}

}  // namespace
}  // namespace tarvik::engine
