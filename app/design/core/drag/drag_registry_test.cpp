#include "app/design/core/drag/drag_registry.hpp"

#include "app/design/core/drag/drag_auto_scroll.hpp"
#include "platform/async/fake_clock.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

namespace tarvik {
namespace {

using namespace std::chrono_literals;

TEST(CoreDragRegistry, RegistrationOwnershipAndSnapshots) {
  std::vector<std::string> warnings;
  CoreDragRegistry registry({.warningSink = [&](const std::string& w) { warnings.push_back(w); }});
  int first = 0, second = 0;
  const CoreDragId id{"row-3"};

  registry.measureItem(id, {0, 0, 10, 10});
  EXPECT_FALSE(registry.hasItem(id));  // measured only

  registry.registerItem(id, 1, &first);
  registry.registerItem(id, 2, &first);  // same owner: refreshes the data, no warning
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(std::any_cast<int>(*registry.items().find(id)), 2);

  const auto before = registry.itemRects();
  registry.registerItem(id, 3, &second);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "CoreDragRegistry: two owners registered the item id \"CoreDragId(row-3)\" \u2014 the "
            "later registration wins, so drags that resolve through it now reach the second "
            "widget. Give each participant a distinct CoreDragId.");
  EXPECT_EQ(*registry.itemOwners().find(id), &second);

  registry.unregisterItem(id);  // no owner check here
  EXPECT_FALSE(registry.hasItem(id));
  EXPECT_TRUE(registry.itemRects().empty());
  EXPECT_EQ(before.size(), 1u);  // an earlier snapshot does not change
  EXPECT_EQ(registry.itemOwners().find(id), nullptr);

  registry.registerDropZone({"z"}, {}, &first);
  registry.registerDropZone({"z"}, {}, &second);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[1].find("the zone id \"CoreDragId(z)\""), std::string::npos);
}

TEST(CoreDragRegistry, RemeasureKeepsOrderAndClearForgetsEverything) {
  CoreDragRegistry registry;
  registry.measureDropZone({"a"}, {0, 0, 1, 1});
  registry.measureDropZone({"b"}, {0, 0, 2, 2});
  registry.measureDropZone({"a"}, {0, 0, 3, 3});
  std::vector<std::string> order;
  for (const auto& [id, rect] : registry.dropZoneRects()) order.push_back(id.value);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(registry.dropZoneRects().find({"a"})->width, 3);

  registry.registerItem({"i"}, {}, nullptr);
  registry.setContainerRect(CoreDragRect{0, 0, 100, 100});
  registry.clear();
  EXPECT_FALSE(registry.hasItem({"i"}));
  EXPECT_TRUE(registry.dropZoneRects().empty());
  EXPECT_EQ(registry.containerRect(), std::nullopt);
}

TEST(CoreDragCollisions, PointerWithin) {
  CoreDragRegistry registry;
  registry.measureDropZone({"left"}, {0, 0, 100, 100});
  registry.measureDropZone({"right"}, {100, 0, 100, 100});
  registry.measureDropZone({"outer"}, {200, 0, 200, 200});
  registry.measureDropZone({"inner"}, {290, 60, 40, 40});
  registry.measureDropZone({"self"}, {500, 0, 50, 50});
  const auto zones = registry.dropZoneRects();
  const double nan = std::numeric_limits<double>::quiet_NaN();

  struct Case {
    CoreDragPoint pointer;
    std::optional<std::string> want;
  };
  for (const auto& c : std::vector<Case>{
           {{100, 50}, "left"},     // shared edge, equal distances: first registered wins
           {{200, 50}, "right"},    // also on "outer"'s left edge; "right" has the nearer centre
           {{100, 100}, "left"},    // bottom-right corner is inside
           {{305, 85}, "inner"},    // nested: nearest centre wins
           {{205, 5}, "outer"},
           {{520, 20}, std::nullopt},  // the active item's own zone
           {{50, 101}, std::nullopt},
           {{nan, 50}, std::nullopt},
       }) {
    const auto got = CoreDragCollisions::pointerWithin({{"self"}, c.pointer, zones});
    EXPECT_EQ(got ? std::optional(got->value) : std::nullopt, c.want) << c.pointer;
  }
  EXPECT_EQ(CoreDragCollisions::pointerWithin({{"x"}, {0, 0}, CoreDragRectMap{}}), std::nullopt);
}

TEST(CoreDragAutoScroll, EdgeBands) {
  const CoreDragAutoScrollConfig kit;
  const CoreDragRect tall{0, 0, 400, 600};
  struct Case {
    CoreDragRect viewport;
    CoreDragPoint pointer;
    CoreDragScrollIntent want;
  };
  for (const auto& c : std::vector<Case>{
           {tall, {200, 588}, {0, 675}},      // 12 px inside the bottom edge
           {tall, {200, 36}, {0, -225}},      // 36 px inside the top edge
           {tall, {200, -10}, {0, -900}},     // beyond the top edge
           {tall, {200, 600}, {0, 900}},      // on the bottom edge
           {tall, {200, 300}, {0, 0}},        // deep inside
           {tall, {2, 300}, {-862.5, 0}},     // near the left edge
           {{0, 0, 400, 60}, {200, 30}, {0, 337.5}},  // exact middle counts as nearer the end
       }) {
    EXPECT_EQ(CoreDragAutoScroll::resolve(c.viewport, c.pointer, kit), c.want)
        << toString(c.want) << " for " << c.pointer;
  }
  EXPECT_EQ(CoreDragAutoScroll::resolve(tall, {200, -10}, {.threshold = 0, .maxVelocity = 900}),
            (CoreDragScrollIntent{0, 0}));
  EXPECT_EQ(CoreDragAutoScroll::resolve(tall, {200, -10}, {.threshold = 48, .maxVelocity = -1}),
            (CoreDragScrollIntent{0, 0}));
  EXPECT_EQ(toString(kit), "CoreDragAutoScrollConfig(threshold: 48.0, maxVelocity: 900.0)");
}

// Frames of a held drag near the bottom edge, timed by the fake clock: the nearer the
// pointer gets to the edge, the further each 16 ms frame scrolls.
TEST(CoreDragAutoScroll, ScrollSpeedsUpTowardsTheEdge) {
  boost::asio::io_context context;
  platform::FakeClock clock(context);
  const CoreDragRect viewport{0, 0, 400, 600};
  std::vector<double> perFrame;
  auto last = clock.now();
  for (double y : {540.0, 560.0, 580.0, 588.0, 600.0, 640.0}) {
    clock.advance(16ms);
    const auto delta = std::chrono::duration_cast<CoreDragDuration>(clock.now() - last);
    last = clock.now();
    const auto intent = CoreDragAutoScroll::resolve(viewport, {200, y}, {});
    perFrame.push_back(intent.distanceOver(delta).dy);
  }
  EXPECT_EQ(perFrame[0], 0);
  for (std::size_t i = 1; i + 2 < perFrame.size(); ++i) EXPECT_GT(perFrame[i], perFrame[i - 1]);
  EXPECT_DOUBLE_EQ(perFrame[3], 10.8);  // 675 px/s for 16 ms
  EXPECT_DOUBLE_EQ(perFrame[4], 14.4);
  EXPECT_DOUBLE_EQ(perFrame[5], 14.4);  // beyond the edge: capped
  EXPECT_EQ((CoreDragScrollIntent{900, 0}.distanceOver(16000us)), (CoreDragOffset{14.4, 0}));
}

TEST(CoreDropZoneDetails, DefaultAndTextForm) {
  EXPECT_EQ(toString(CoreDropZoneDetails{}), "CoreDropZoneDetails(session: null, isOver: false)");
  EXPECT_EQ(toString(CoreDragScrollIntent{0, -225}), "CoreDragScrollIntent(0.0, -225.0)");
}

}  // namespace
}  // namespace tarvik
