#include "app/cloud/workspace/customer_analytics_scope.hpp"

#include "app/cloud/unconfigured_customer_service.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/gesture_detector.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tarvik {
namespace customer_analytics_scope_test {

using engine::Size;
using engine::WidgetTester;
namespace find = engine::find;

class CountingAnalytics final : public UnconfiguredCustomerService {
 public:
  void analyticsActivity() override { ++activity; }
  void analyticsForeground(bool active) override { foreground.push_back(active); }
  int activity = 0;
  std::vector<bool> foreground;
};

TEST(CustomerAnalyticsScope, InputBelowCountsAsActivityAndStillReachesItsReceivers) {
  WidgetTester tester(Size{200, 200});
  CountingAnalytics client;
  int taps = 0;
  int keys = 0;
  tester.pumpWidget(CustomerAnalyticsScope(
      {.client = &client,
       .child = engine::Focus({.autofocus = true,
                               .onKeyEvent = [&](engine::FocusNode&, const engine::KeyEvent&) {
                                 ++keys;
                                 return engine::KeyEventResult::handled;
                               },
                               .child = engine::GestureDetector({.onTap = [&] { ++taps; },
                                                                 .behavior = engine::HitTestBehavior::opaque,
                                                                 .child = engine::SizedBox::expand()})})}));
  tester.pump();
  tester.tapAt({100, 100});
  tester.scrollAt({100, 100}, {0, 40});
  tester.sendKeyEvent(engine::LogicalKeyboardKey::character(U'a'), {}, "a");
  EXPECT_EQ(taps, 1);
  EXPECT_GE(keys, 1);
  EXPECT_GE(client.activity, 3);

  tester.dispatcher().handleWindowFocus(false);
  tester.dispatcher().handleWindowFocus(true);
  EXPECT_EQ(client.foreground, (std::vector<bool>{false, true}));

  // Gone from the tree, it reports nothing more.
  tester.pumpWidget(engine::SizedBox({}));
  const int counted = client.activity;
  tester.sendKeyEvent(engine::LogicalKeyboardKey::character(U'b'), {}, "b");
  tester.dispatcher().handleWindowFocus(false);
  EXPECT_EQ(client.activity, counted);
  EXPECT_EQ(client.foreground.size(), 2u);
}

}  // namespace customer_analytics_scope_test
}  // namespace tarvik
