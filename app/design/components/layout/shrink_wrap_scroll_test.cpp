#include "app/design/components/layout/shrink_wrap_scroll.hpp"

#include "engine/foundation/change_notifier.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik::kit::shrink_wrap_scroll_test {

using engine::WidgetRef;

const engine::Key kBox = engine::ValueKey(std::string("box"));

engine::Finder row(int i) { return engine::find::byKey(engine::ValueKey("row " + std::to_string(i))); }

/// Rows 30 high in a shrink-wrapping scroll view at most `maxHeight` high, in a room
/// `room` high. Only the rows rebuild when their count changes, as when a dialog's
/// content changes in place: nothing above the viewport is rebuilt or marked.
struct Harness {
  engine::ValueNotifier<int> rows{2};
  engine::WidgetTester t;

  Harness(double maxHeight, double room) {
    t.pumpWidget(engine::Align(
        {.alignment = engine::Alignment::topLeft(),
         .child = engine::ConstrainedBox(
             {.constraints = {.maxWidth = 200, .maxHeight = room},
              .child = ShrinkWrapScrollView(
                  {.key = kBox,
                   .maxHeight = maxHeight,
                   .child = engine::ListenableBuilder(
                       {.listenable = &rows,
                        .builder = [this](engine::BuildContext&, const WidgetRef&) -> WidgetRef {
                          engine::WidgetList children;
                          for (int i = 0; i < rows.value(); ++i) {
                            children.push_back(
                                engine::SizedBox({.key = engine::ValueKey("row " + std::to_string(i)), .height = 30}));
                          }
                          return engine::Column({.mainAxisSize = engine::MainAxisSize::min, .children = std::move(children)});
                        }})})})}));
  }
  double heightWith(int count) {
    rows.setValue(count);
    t.pump();
    return t.getSize(engine::find::byKey(kBox)).height;
  }
};

TEST(ShrinkWrapScrollView, FollowsItsContentAfterTheFirstLayoutUpToItsCapAndTheRoom) {
  struct Case {
    const char* name;
    double maxHeight;
    double room;
    std::vector<std::pair<int, double>> rowsAndHeight;
  };
  const std::vector<Case> cases{
      {"grows and shrinks under the cap", 200, 600, {{2, 60}, {5, 150}, {9, 200}, {20, 200}, {1, 30}, {0, 0}}},
      {"the room is smaller than the cap", 200, 100, {{2, 60}, {5, 100}, {3, 90}}},
      {"no cap", engine::kInfinity, 600, {{2, 60}, {12, 360}, {30, 600}}},
  };
  for (const Case& c : cases) {
    Harness h(c.maxHeight, c.room);
    for (const auto& [count, height] : c.rowsAndHeight) {
      EXPECT_EQ(h.heightWith(count), height) << c.name << ", " << count << " rows";
    }
  }
}

TEST(ShrinkWrapScrollView, ContentBeyondTheCapScrollsAndIntrinsicHeightsAreCapped) {
  Harness h(200, 600);
  ASSERT_EQ(h.heightWith(9), 200);
  auto& box = dynamic_cast<engine::RenderBox&>(h.t.renderObject(engine::find::byKey(kBox)));
  EXPECT_EQ(box.getMaxIntrinsicHeight(200), 200);
  EXPECT_EQ(box.getDryLayout({.maxWidth = 200, .maxHeight = 600}), (engine::Size{200, 200}));
  h.t.scroll(engine::find::byKey(kBox), {0, 500});
  h.t.pumpAndSettle();
  EXPECT_EQ(h.t.getRect(row(8)).bottom, 200) << "scrolled to the end of 270 of rows";

  ASSERT_EQ(h.heightWith(2), 60);
  EXPECT_EQ(box.getMaxIntrinsicHeight(200), 60);
  EXPECT_EQ(box.getDryLayout({.maxWidth = 200, .maxHeight = 600}), (engine::Size{200, 60}));
  EXPECT_EQ(h.t.getRect(row(0)).top, 0) << "the offset is back in range";
}

}  // namespace tarvik::kit::shrink_wrap_scroll_test
