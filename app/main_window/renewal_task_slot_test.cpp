#include "app/main_window/renewal_task_slot.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tarvik {
namespace renewal_task_slot_test {

using engine::WidgetTester;

engine::WidgetRef label(std::string text) { return engine::Text(std::move(text)); }

TEST(RenewalTaskController, OpenAlwaysNotifiesCloseOnlyWhenSomethingWasOpen) {
  RenewalTaskController controller;
  int notified = 0;
  auto listening = controller.addListener([&] { ++notified; });

  controller.close();
  EXPECT_EQ(notified, 0);

  const RenewalTaskSelection& first = controller.open("agent-team/r1/t1", [](engine::BuildContext&) { return label("a"); });
  EXPECT_EQ(first.navigationLabel, "에이전트 터미널");
  EXPECT_EQ(notified, 1);

  controller.open("agent-team/r1/t1", [](engine::BuildContext&) { return label("b"); }, "앱 / 바뀐 부분");
  EXPECT_EQ(notified, 2);
  ASSERT_TRUE(controller.isOpen());
  EXPECT_EQ(controller.value()->navigationLabel, "앱 / 바뀐 부분");

  auto close = controller.closer();
  close();
  EXPECT_FALSE(controller.isOpen());
  close();
  EXPECT_EQ(notified, 3);
}

TEST(RenewalTaskController, TheCloserOutlivesItsController) {
  std::function<void()> close;
  {
    RenewalTaskController controller;
    controller.open("c1", [](engine::BuildContext&) { return label("x"); });
    close = controller.closer();
    controller.dispose();
    close();  // disposed: nothing happens
  }
  close();  // gone: nothing happens
}

/// Records the controller it finds at each build.
struct Probe {
  std::vector<RenewalTaskController*> seen;
  engine::WidgetRef widget() {
    return engine::Builder({.builder = [this](engine::BuildContext& context) -> engine::WidgetRef {
      RenewalTaskController* c = RenewalTaskScope::maybeOf(context);
      seen.push_back(c);
      return label(c && c->isOpen() ? c->value()->id : "none");
    }});
  }
};

TEST(RenewalTaskScope, NoHostYieldsNone) {
  WidgetTester tester;
  Probe probe;
  tester.pumpWidget(engine::Directionality({.child = probe.widget()}));
  ASSERT_FALSE(probe.seen.empty());
  EXPECT_EQ(probe.seen.back(), nullptr);
}

TEST(RenewalTaskHost, KeepsOneControllerAndRebuildsDependantsWhenItNotifies) {
  WidgetTester tester;
  Probe probe;
  tester.pumpWidget(engine::Directionality({.child = RenewalTaskHost({.child = probe.widget()})}));
  RenewalTaskController* controller = probe.seen.back();
  ASSERT_NE(controller, nullptr);

  controller->open("c1", [](engine::BuildContext&) { return label("review"); });
  tester.pump();
  EXPECT_TRUE(tester.exists(engine::find::text("c1")));

  // A parent's rebuild keeps the host's controller.
  tester.pumpWidget(engine::Directionality({.child = RenewalTaskHost({.child = probe.widget()})}));
  EXPECT_EQ(probe.seen.back(), controller);
  controller->close();
  tester.pump();
  EXPECT_TRUE(tester.exists(engine::find::text("none")));
}

}  // namespace renewal_task_slot_test
}  // namespace tarvik
