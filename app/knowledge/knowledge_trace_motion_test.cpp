#include "app/knowledge/knowledge_trace_motion.hpp"

#include "engine/scheduler/scheduler.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

namespace tarvik {
namespace knowledge_trace_motion_test {

using namespace std::chrono_literals;

class Tickers final : public engine::TickerProvider {
 public:
  explicit Tickers(engine::Scheduler& scheduler) : scheduler_(scheduler) {}
  std::unique_ptr<engine::Ticker> createTicker(engine::Ticker::TickCallback onTick) override {
    return std::make_unique<engine::Ticker>(scheduler_, std::move(onTick));
  }

 private:
  engine::Scheduler& scheduler_;
};

class KnowledgeTraceMotionTest : public ::testing::Test {
 protected:
  // A layout with `seeds` seeds and reached hops at the given depths.
  static KnowledgeTraceLayout layoutOf(int seeds, const std::vector<int>& hopDepths, bool crossLink = false) {
    KnowledgeTraceLayout layout;
    for (int i = 0; i < seeds; ++i) layout.slots.push_back({.node = {.id = "s" + std::to_string(i)}, .ring = 0});
    for (std::size_t k = 0; k < hopDepths.size(); ++k) {
      const std::string id = "n" + std::to_string(k);
      layout.slots.push_back({.node = {.id = id, .distance = hopDepths[k]}, .ring = hopDepths[k]});
      layout.shownHops.push_back({.source = "s0", .target = id, .relation = "r", .depth = hopDepths[k], .reached = id});
    }
    if (crossLink) layout.shownHops.push_back({.source = "s0", .target = "s1", .relation = "r", .depth = 0});
    return layout;
  }

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  engine::Scheduler scheduler{clock};
  Tickers tickers{scheduler};
};

TEST_F(KnowledgeTraceMotionTest, SchedulesBreadthFirstByLevelAndDepthFirstInTurn) {
  KnowledgeTraceMotion motion(tickers);
  const auto layout = layoutOf(3, {1, 1, 2}, true);
  motion.play(layout, 2, KnowledgeTraversal::bfs);
  using W = KnowledgeTraceMotion::Window;
  EXPECT_NEAR(motion.seedWindows().at("s2").first, 0.29, 1e-9);
  EXPECT_NEAR(motion.seedWindows().at("s2").second, 0.59, 1e-9);
  ASSERT_EQ(motion.hopWindows().size(), 3u);
  const std::vector<W> bfs{{0.69, 1.09}, {0.735, 1.135}, {1.24, 1.64}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(motion.hopWindows()[i].first, bfs[i].first, 1e-9);
    EXPECT_NEAR(motion.hopWindows()[i].second, bfs[i].second, 1e-9);
  }
  EXPECT_NEAR(motion.linksAt(), 1.74, 1e-9);
  EXPECT_NEAR(motion.badgesAt(), 1.84, 1e-9);
  EXPECT_NEAR(motion.duration(), 2.16, 1e-9);
  EXPECT_TRUE(motion.playing());

  motion.play(layout, 2, KnowledgeTraversal::dfs);
  EXPECT_NEAR(motion.hopWindows()[1].first, 0.91, 1e-9);
  EXPECT_NEAR(motion.hopWindows()[2].second, 1.53, 1e-9);
  EXPECT_NEAR(motion.duration(), 2.05, 1e-9);

  // Twenty reached hops depth-first take turns 0.15 s apart.
  motion.play(layoutOf(1, std::vector<int>(20, 1)), 1, KnowledgeTraversal::dfs);
  EXPECT_NEAR(motion.hopWindows()[1].first - motion.hopWindows()[0].first, 0.15, 1e-9);
}

TEST_F(KnowledgeTraceMotionTest, EmptyScheduleAndValuesOverTime) {
  KnowledgeTraceMotion motion(tickers);
  motion.play(KnowledgeTraceLayout{}, 3, KnowledgeTraversal::bfs);
  EXPECT_NEAR(motion.duration(), 0.70 + 2 * 0.07, 1e-9);
  EXPECT_EQ(motion.question(), 0);
  EXPECT_EQ(motion.appear("unknown"), 1);
  motion.advance(std::chrono::milliseconds(125));
  EXPECT_NEAR(motion.question(), 0.5, 1e-9);

  const auto layout = layoutOf(2, {1}, true);
  motion.play(layout, 1, KnowledgeTraversal::bfs);
  // n0 arrives at 0.62 + 0.4 = 1.02 (seeds end at 0.52).
  motion.advance(std::chrono::milliseconds(930));
  EXPECT_NEAR(motion.appear("n0"), 0.5, 1e-6);
  EXPECT_NEAR(motion.hopProgress(0), (0.93 - 0.62) / 0.4, 1e-9);
  EXPECT_EQ(motion.hopProgress(1), 0);  // the cross link waits for its fade
  EXPECT_EQ(motion.seedLink("s0"), 1);
  motion.advance(10s);
  EXPECT_EQ(motion.time(), motion.duration());
  EXPECT_EQ(motion.hopProgress(1), 1);
  EXPECT_EQ(motion.badge(1), 1);
  EXPECT_FALSE(motion.playing());
}

TEST_F(KnowledgeTraceMotionTest, ReducedMotionFinishAndNotifications) {
  KnowledgeTraceMotion motion(tickers);
  int notifications = 0;
  auto listening = motion.addListener([&] { ++notifications; });
  motion.setReducedMotion(true);
  motion.play(layoutOf(1, {1}), 1, KnowledgeTraversal::bfs);
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(motion.time(), motion.duration());
  EXPECT_FALSE(motion.playing());
  motion.finish();
  EXPECT_EQ(notifications, 1);

  motion.setReducedMotion(false);
  motion.play(layoutOf(1, {1}), 1, KnowledgeTraversal::bfs);
  EXPECT_TRUE(motion.playing());
  motion.finish();
  EXPECT_EQ(notifications, 3);
  EXPECT_FALSE(motion.playing());
  EXPECT_EQ(motion.time(), motion.duration());
}

}  // namespace knowledge_trace_motion_test
}  // namespace tarvik
