#include "engine/scrolling/scroll_configuration.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/scrolling/raw_scrollbar.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::engine {
namespace {

class BouncingBehavior final : public ScrollBehavior {
 public:
  std::shared_ptr<const ScrollPhysics> getScrollPhysics(BuildContext&) const override {
    return std::make_shared<BouncingScrollPhysics>();
  }
};

WidgetRef rows(ScrollController& controller, std::shared_ptr<const ScrollPhysics> physics = nullptr) {
  return ListView({.controller = &controller,
                   .physics = std::move(physics),
                   .itemExtent = 30,
                   .itemCount = 50,
                   .itemBuilder = [](BuildContext&, int i) -> WidgetRef { return SizedBox({.key = ValueKey(i), .height = 30}); }});
}

/// How far a touch drag down from the top pulls the list past its start.
double pullPastTop(WidgetTester& t, ScrollController& controller) {
  TestGesture g = t.startGesture({100, 100}, PointerDeviceKind::touch);
  g.moveBy({0, 20});
  g.moveBy({0, 40});
  t.pump();
  const double pixels = controller.offset();
  g.up();
  t.pumpAndSettle();
  return pixels;
}

TEST(ScrollConfiguration, TheBehaviourGivesPhysicsToScrollablesThatHaveNone) {
  ScrollController controller;  // outlives the tree
  WidgetTester t({400, 300});
  auto configured = [&](std::shared_ptr<const ScrollBehavior> behavior, std::shared_ptr<const ScrollPhysics> physics) {
    return ScrollConfiguration({.behavior = std::move(behavior), .child = rows(controller, std::move(physics))});
  };
  t.pumpWidget(configured(std::make_shared<BouncingBehavior>(), nullptr));
  EXPECT_LT(pullPastTop(t, controller), 0);
  EXPECT_EQ(controller.offset(), 0);
  // The scrollable's own physics win.
  t.pumpWidget(configured(std::make_shared<BouncingBehavior>(), std::make_shared<ClampingScrollPhysics>()));
  EXPECT_EQ(pullPastTop(t, controller), 0);
  // Back to the default behaviour: clamping again.
  t.pumpWidget(configured(std::make_shared<BouncingBehavior>(), nullptr));
  t.pumpWidget(configured(nullptr, nullptr));
  EXPECT_EQ(pullPastTop(t, controller), 0);
}

/// Wraps every vertical scrollable in a thumb and records the notifications its wrapper
/// sees, with their depth and whether they came from the wrapped scrollable.
class RecordingBehavior final : public ScrollBehavior {
 public:
  struct Seen {
    std::string wrapper;
    int depth;
    bool own;
    bool operator==(const Seen&) const = default;
  };
  explicit RecordingBehavior(ScrollController* outer, std::vector<Seen>* seen, std::vector<ScrollController*>* controllers)
      : outer_(outer), seen_(seen), controllers_(controllers) {}
  WidgetRef buildScrollbar(BuildContext&, WidgetRef child, const ScrollableDetails& details) const override {
    controllers_->push_back(details.controller);
    if (details.axis != Axis::vertical) return child;
    ScrollController* controller = details.controller;
    const std::string name = controller == outer_ ? "outer" : "inner";
    std::vector<Seen>* seen = seen_;
    return Builder({.builder = [=](BuildContext& wrapper) -> WidgetRef {
      Element* listener = &wrapper;
      return NotificationListener<ScrollNotification>(
          {.onNotification =
               [=](const ScrollNotification& n) {
                 auto* sender = dynamic_cast<ScrollableState*>(&static_cast<StatefulElement*>(n.context)->state());
                 if (n.kind == ScrollEventKind::update)
                   seen->push_back({name, scrollNotificationDepth(n, *listener), &sender->position() == &controller->position()});
                 return false;
               },
           .child = RawScrollbar({.controller = controller, .thumbVisibility = true, .child = child})});
    }});
  }

 private:
  ScrollController* outer_;
  std::vector<Seen>* seen_;
  std::vector<ScrollController*>* controllers_;
};

TEST(ScrollConfiguration, ScrollBarsOfNestedScrollablesTellTheirOwnNotificationsApart) {
  ScrollController outer;
  WidgetTester t({400, 300});
  std::vector<RecordingBehavior::Seen> seen;
  std::vector<ScrollController*> controllers;
  const auto inner = ListView({.itemExtent = 30,
                               .itemCount = 10,
                               .itemBuilder = [](BuildContext&, int) -> WidgetRef { return SizedBox({.height = 30}); }});
  const auto sideways = ListView({.scrollDirection = Axis::horizontal,
                                  .itemExtent = 30,
                                  .itemCount = 20,
                                  .itemBuilder = [](BuildContext&, int) -> WidgetRef { return SizedBox({.width = 30}); }});
  t.pumpWidget(ScrollConfiguration(
      {.behavior = std::make_shared<RecordingBehavior>(&outer, &seen, &controllers),
       .child = ListView({.controller = &outer,
                          .itemExtent = 100,
                          .itemCount = 20,
                          .itemBuilder = [&](BuildContext&, int i) -> WidgetRef {
                            if (i == 0) return SizedBox({.height = 100, .child = inner});
                            if (i == 1) return SizedBox({.height = 100, .child = sideways});
                            return SizedBox({.height = 100});
                          }})}));
  // Every scrollable hands its scroll bar a controller: the outer its own, the others one
  // they keep.
  ASSERT_GE(controllers.size(), 3u);
  EXPECT_EQ(controllers[0], &outer);
  for (ScrollController* c : controllers) EXPECT_NE(c, nullptr);
  EXPECT_EQ(t.findAll(find::byType<RawScrollbar>()).size(), 2u);

  t.scrollAt({100, 50}, {0, 30});  // over the inner list
  t.pump();
  using Seen = RecordingBehavior::Seen;
  EXPECT_EQ(seen, (std::vector<Seen>{{"inner", 0, true}, {"outer", 1, false}}));
  seen.clear();
  t.scrollAt({100, 250}, {0, 30});  // over a plain row
  t.pump();
  EXPECT_EQ(seen, (std::vector<Seen>{{"outer", 0, true}}));
  EXPECT_EQ(outer.offset(), 30);
}

}  // namespace
}  // namespace tarvik::engine
