#include "app/design/components/overlay/recent_colors_scope.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

namespace tarvik::kit::recent_colors_scope_test {

using engine::BuildContext;
using engine::WidgetRef;

CoreColor c(std::uint32_t argb) { return CoreColor(argb); }

TEST(RecentColors, NewestFirstWithoutDuplicatesAndAtMostTen) {
  RecentColorsStorage storage;
  for (std::uint32_t i = 1; i <= 11; ++i) storage.addHistory(c(0xFF000000 | i));
  auto colors = storage.recentColors();
  ASSERT_EQ(colors.size(), 10u);
  EXPECT_EQ(colors.front(), c(0xFF00000B));
  EXPECT_EQ(colors.back(), c(0xFF000002)) << "the oldest was pushed out";

  storage.addHistory(c(0xFF000005));
  colors = storage.recentColors();
  ASSERT_EQ(colors.size(), 10u);
  EXPECT_EQ(colors.front(), c(0xFF000005));
  EXPECT_EQ(std::count(colors.begin(), colors.end(), c(0xFF000005)), 1);
  EXPECT_EQ(colors.back(), c(0xFF000002)) << "moving an entry to the front pushes nothing out";
}

TEST(RecentColors, ListenersHearEachAdditionAndMayRemoveThemselvesDuringTheRound) {
  RecentColorsStorage storage;
  std::vector<std::string> calls;
  engine::Subscription first, second;
  first = storage.addListener([&] {
    calls.push_back("first");
    first.cancel();
  });
  second = storage.addListener([&] { calls.push_back("second"); });
  storage.addHistory(c(0xFF112233));
  storage.addHistory(c(0xFF445566));
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "second"}));
}

TEST(RecentColors, AfterDisposalAdditionsAndListenersAreIgnored) {
  RecentColorsStorage storage({c(0xFF010101)});
  int heard = 0;
  auto kept = storage.addListener([&] { ++heard; });
  storage.disposeListeners();
  storage.addHistory(c(0xFF020202));
  auto late = storage.addListener([&] { ++heard; });
  kept.cancel();
  EXPECT_FALSE(late.active());
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(storage.recentColors(), std::vector<CoreColor>{c(0xFF010101)});
}

TEST(RecentColorsScope, SharesOneStorageBelowItAndNoneOutside) {
  engine::WidgetTester t({100, 100});
  RecentColorsStorage* a = nullptr;
  RecentColorsStorage* b = nullptr;
  bool outsideIsNull = false;
  const auto leaf = [](RecentColorsStorage** out) {
    return engine::Builder({.builder = [out](BuildContext& context) -> WidgetRef {
      *out = RecentColorsScope::maybeOf(context);
      return engine::SizedBox::shrink();
    }});
  };
  t.pumpWidget(engine::Column({.children = {
                                   RecentColorsScope({.initialColors = {c(0xFF0000FF)},
                                                      .child = engine::Column({.children = {leaf(&a), leaf(&b)}})}),
                                   engine::Builder({.builder = [&](BuildContext& context) -> WidgetRef {
                                     outsideIsNull = RecentColorsScope::maybeOf(context) == nullptr;
                                     return engine::SizedBox::shrink();
                                   }}),
                               }}));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(outsideIsNull);
  a->addHistory(c(0xFFFF0000));
  EXPECT_EQ(b->recentColors(), (std::vector<CoreColor>{c(0xFFFF0000), c(0xFF0000FF)}));
}

}  // namespace tarvik::kit::recent_colors_scope_test
