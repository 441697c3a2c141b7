#include "app/editor/editor_layout.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

EditorTabId file(const std::string& key) { return EditorFileTabId{key}; }
constexpr auto H = EditorSplitAxis::horizontal;
constexpr auto V = EditorSplitAxis::vertical;

TEST(EditorLayout, SplitsCollapseAndNeverReuseIds) {
  auto layout = EditorLayout::single({file("a"), file("b")}).activate(file("a"));
  EditorTabMru mru;
  layout = layout.split(file("a"), 1, false, EditorSplitDirection::right, 1, &mru);
  EXPECT_EQ(layout.root(), split(H, {leaf(1), leaf(2)}));
  EXPECT_EQ(layout.activeGroupId(), 2);
  layout = layout.split(file("a"), 2, true, EditorSplitDirection::down, 2, &mru);
  EXPECT_EQ(layout.root(), split(H, {leaf(1), split(V, {leaf(2), leaf(3)})}));
  layout = layout.close(file("a"), &mru);
  EXPECT_EQ(layout.root(), leaf(1));
  EXPECT_EQ(layout.activeGroupId(), 1);
  layout = layout.split(file("b"), 1, true, EditorSplitDirection::left, 1, &mru);
  EXPECT_EQ(layout.root(), split(H, {leaf(4), leaf(1)}));

  // Moving a group's only tab beside that same group changes nothing; copying it does.
  const auto lone = EditorLayout::single({file("x")});
  EXPECT_EQ(lone.split(file("x"), 1, false, EditorSplitDirection::right, 1, &mru), lone);
  EXPECT_TRUE(lone.split(file("x"), 1, true, EditorSplitDirection::right, 1, &mru).isSplit());
}

TEST(EditorLayout, ClosingPicksTheNextActiveTab) {
  const std::vector<EditorTabId> tabs{file("a"), file("b"), file("c")};
  auto layout = EditorLayout::single(tabs).activate(file("b"));
  EXPECT_EQ(layout.close(file("b"), nullptr).activeTab(), file("a"));  // left neighbour
  EXPECT_EQ(layout.activate(file("a")).close(file("a"), nullptr).activeTab(), file("b"));  // first: right one
  EditorTabMru mru;
  mru.touch(file("c"));
  mru.touch(file("b"));
  EXPECT_EQ(layout.close(file("b"), &mru).activeTab(), file("c"));  // most recently used
  const auto empty = EditorLayout::single({file("a")}).close(file("a"), nullptr);
  EXPECT_EQ(empty.groups().size(), 1u);
  EXPECT_FALSE(empty.activeTab());
}

TEST(EditorLayout, MovesReorderAndJoinGroups) {
  auto layout = EditorLayout::single({file("a"), file("b"), file("c")});
  EXPECT_EQ(layout.move(file("c"), false, 1, 0, nullptr, 1).activeGroup().tabs,
            (std::vector<EditorTabId>{file("c"), file("a"), file("b")}));
  EXPECT_EQ(layout.move(file("a"), false, 1, 99, nullptr, 1).activeGroup().tabs,
            (std::vector<EditorTabId>{file("b"), file("c"), file("a")}));
  auto two = layout.split(file("a"), 1, true, EditorSplitDirection::right, 1, nullptr);
  // Group 2 shows "a" too: moving "a" from group 1 into it only drops it from group 1.
  auto moved = two.move(file("a"), false, 1, 0, nullptr, 2);
  EXPECT_EQ(moved.groups().at(1).tabs, (std::vector<EditorTabId>{file("b"), file("c")}));
  EXPECT_EQ(moved.groups().at(2).tabs, std::vector<EditorTabId>{file("a")});
  EXPECT_EQ(two.move(file("a"), true, 1, 0, nullptr, 2).groups().at(1), two.groups().at(1));
  EXPECT_EQ(layout.rename({{"b", "d"}}).activeGroup().tabs, (std::vector<EditorTabId>{file("a"), file("d"), file("c")}));
  EXPECT_EQ(layout.reconcile({file("c"), file("z"), EditorToolTabId{}}).activeGroup().tabs,
            (std::vector<EditorTabId>{file("c"), file("z"), EditorToolTabId{}}));
}

TEST(EditorSplitRatios, DerivesFromANeighbourAndForgetsTheLeastRecent) {
  EditorSplitRatios ratios;
  ratios.record(H, {1, 2}, {0.7, 0.3});
  const auto three = ratios.of(H, {1, 2, 3});
  ASSERT_EQ(three.size(), 3u);
  EXPECT_NEAR(three[0], 0.4667, 1e-4);
  EXPECT_NEAR(three[1], 0.2, 1e-4);
  EXPECT_NEAR(three[2], 0.3333, 1e-4);
  EXPECT_EQ(ratios.of(H, {1, 2}), (std::vector<double>{0.7, 0.3}));

  EditorSplitRatios other;
  other.record(H, {1, 2, 3}, {0.5, 0.25, 0.25});
  const auto two = other.of(H, {1, 3});
  EXPECT_NEAR(two[0], 0.6667, 1e-4);
  EXPECT_NEAR(two[1], 0.3333, 1e-4);

  EditorSplitRatios lru;
  lru.record(V, {100, 101}, {0.9, 0.1});
  for (int i = 0; i < 32; ++i) lru.of(H, {i * 10, i * 10 + 1});
  EXPECT_EQ(lru.of(V, {100, 101}), (std::vector<double>{0.5, 0.5}));
}

}  // namespace
}  // namespace tarvik
