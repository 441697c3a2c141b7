#include "app/knowledge/views/knowledge_map_motion.hpp"

#include "engine/scheduler/scheduler.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvik {
namespace knowledge_map_motion_test {

using namespace std::chrono_literals;
using engine::Offset;

class Tickers final : public engine::TickerProvider {
 public:
  explicit Tickers(engine::Scheduler& scheduler) : scheduler_(scheduler) {}
  std::unique_ptr<engine::Ticker> createTicker(engine::Ticker::TickCallback onTick) override {
    return std::make_unique<engine::Ticker>(scheduler_, std::move(onTick));
  }

 private:
  engine::Scheduler& scheduler_;
};

// The knowledge map's nine nodes at their resting places, sections in table order.
const std::vector<std::pair<std::string, Offset>> kNodes{
    {"project", {0, 0}},        {"section-0", {-260, -190}}, {"section-1", {0, -250}},
    {"section-2", {260, -190}}, {"section-3", {320, 40}},    {"section-4", {240, 230}},
    {"section-5", {0, 280}},    {"section-6", {-240, 230}},  {"section-7", {-320, 30}}};

class KnowledgeMapMotionTest : public ::testing::Test {
 protected:
  KnowledgeMapMotionTest() {
    controller.setPhysicsEnabled(false);
    std::vector<GraphNodeRef> nodes;
    std::vector<GraphLink> links;
    for (const auto& [id, at] : kNodes) {
      nodes.push_back(std::make_shared<GraphNode>(GraphNode{.id = id, .label = id}));
      if (id != "project") links.push_back({"project", id});
    }
    controller.setGraph(nodes, links);
    for (int i = 0; i < 100; ++i) controller.step();
    for (const auto& [id, at] : kNodes) controller.nodeById(id)->position = at;
  }

  static engine::Size sizeOf(const std::string& id) {
    if (id == "project") return {120, 120};
    return {100, 44};
  }

  GraphNode& node(const std::string& id) { return *controller.nodeById(id); }

  // Runs frames 1/60 s apart until the ticker stops (at most `limit` frames).
  int runFrames(int limit = 600) {
    int frames = 0;
    while (motion.running() && frames < limit) {
      clock.advance(std::chrono::microseconds(16'667));
      scheduler.handleFrame();
      ++frames;
    }
    return frames;
  }

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  engine::Scheduler scheduler{clock};
  Tickers tickers{scheduler};
  GraphController controller{seededGraphRandom(7)};
  KnowledgeMapMotion motion{controller, sizeOf, tickers};
};

TEST_F(KnowledgeMapMotionTest, NodesWithoutBodyAreDrawnAtRest) {
  EXPECT_EQ(motion.bodyOf("section-3"), nullptr);
  EXPECT_EQ(motion.positionOf(node("section-3")), (Offset{320, 40}));
  EXPECT_EQ(motion.opacityOf("section-3"), 1);
  EXPECT_EQ(motion.scaleOf("section-3"), 1);
  EXPECT_EQ(motion.liftOf("section-3"), 0);
  EXPECT_FALSE(motion.running());
}

TEST_F(KnowledgeMapMotionTest, FirstFrameOnlyRecordsTimeAndLongGapsAreCapped) {
  int notifications = 0;
  auto listening = motion.addListener([&] { ++notifications; });
  motion.reveal();
  ASSERT_TRUE(motion.running());
  scheduler.handleFrame();
  EXPECT_EQ(notifications, 0);
  EXPECT_EQ(motion.bodyOf("project")->elapsed, 0);
  EXPECT_EQ(motion.bodyOf("section-1")->offset, (Offset{0, 250}));

  clock.advance(2s);
  scheduler.handleFrame();
  EXPECT_EQ(notifications, 1);
  EXPECT_NEAR(motion.bodyOf("project")->elapsed, 0.25, 1e-9);
  EXPECT_NEAR(motion.sweep(), (-0.12 + 0.25) / 0.95, 1e-9);
}

TEST_F(KnowledgeMapMotionTest, RevealSwirlsClockwiseFromTwelveThenRests) {
  motion.reveal();
  // Clockwise from twelve o'clock: 02 at the top, then 03, 04 … and 01 last.
  const std::vector<std::string> order{"section-1", "section-2", "section-3", "section-4",
                                       "section-5", "section-6", "section-7", "section-0"};
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto* body = motion.bodyOf(order[i]);
    EXPECT_NEAR(body->delay, 0.1 + 0.05 * static_cast<double>(i), 1e-9) << order[i];
    EXPECT_EQ(body->duration, 0.38);
    EXPECT_EQ(body->appear(), 0);
  }
  EXPECT_EQ(motion.bodyOf("project")->duration, 0.42);
  EXPECT_EQ(motion.opacityOf("project"), 0);
  // The push is sideways (clockwise on screen): the top node starts moving right.
  EXPECT_NEAR(motion.bodyOf("section-1")->velocity.dx, 150, 1e-9);

  // The ring appears after 0.12 s and is gone at 1.07 s.
  scheduler.handleFrame();
  double shown = -1;
  double gone = -1;
  for (int ms = 10; ms <= 1200; ms += 10) {
    clock.advance(10ms);
    scheduler.handleFrame();
    if (shown < 0 && motion.sweep() >= 0) shown = ms / 1000.0;
    if (gone < 0 && motion.sweep() >= 1) gone = ms / 1000.0;
    if (ms == 300) {
      // Within one 1/240 s sub-step of the delay's end.
      EXPECT_NEAR(motion.bodyOf("section-1")->appear(), 0.2 / 0.38, 0.012);
      EXPECT_GT(motion.bodyOf("section-0")->delay, 0);  // still waiting on the root
      EXPECT_EQ(motion.bodyOf("section-0")->offset, (Offset{260, 190}));
    }
  }
  EXPECT_NEAR(shown, 0.12, 0.011);
  EXPECT_NEAR(gone, 1.07, 0.011);

  runFrames();
  EXPECT_FALSE(motion.running());
  for (const auto& [id, at] : kNodes) {
    EXPECT_EQ(motion.positionOf(node(id)), at) << id;
    EXPECT_EQ(motion.opacityOf(id), 1) << id;
  }
}

TEST_F(KnowledgeMapMotionTest, ReducedMotionSnapsRevealAndSkipsPulse) {
  int notifications = 0;
  auto listening = motion.addListener([&] { ++notifications; });
  motion.setReducedMotion(true);
  motion.reveal();
  EXPECT_EQ(notifications, 1);
  EXPECT_FALSE(motion.running());
  EXPECT_EQ(motion.bodyOf("section-1")->offset, Offset::zero());
  EXPECT_EQ(motion.sweep(), 1);
  motion.pulse();
  EXPECT_FALSE(motion.running());
  EXPECT_EQ(motion.pulseOf("section-1"), 1);
  EXPECT_EQ(motion.sweep(), 1);
  EXPECT_EQ(notifications, 1);
}

TEST_F(KnowledgeMapMotionTest, PulseRunsAlongEveryEdgeInTurn) {
  motion.pulse();
  EXPECT_EQ(motion.sweep(), 0);
  EXPECT_EQ(motion.pulseOf("section-1"), 0);
  EXPECT_NEAR(motion.pulseOf("section-2"), -0.035 / 0.6, 1e-12);
  EXPECT_NEAR(motion.pulseOf("section-0"), -7 * 0.035 / 0.6, 1e-12);
  runFrames();
  EXPECT_FALSE(motion.running());
  EXPECT_EQ(motion.pulseOf("section-0"), 1);
}

TEST_F(KnowledgeMapMotionTest, DraggedNodePushesItsNeighbourAndReleaseKeepsItInPlace) {
  GraphNode& dragged = node("section-2");
  GraphNode& other = node("section-3");
  motion.beginDrag(dragged);
  EXPECT_EQ(motion.dragged(), "section-2");
  EXPECT_TRUE(other.position == (Offset{320, 40}));
  motion.dragBy(dragged, {60, 200});  // onto (320, 10), right above section-3
  runFrames(120);
  // Straight down from the dragged node: half heights 22 + 22 and a 14 gap.
  const Offset drawn = motion.positionOf(other);
  EXPECT_NEAR(drawn.dx, 320, 0.5);
  EXPECT_NEAR(drawn.dy, 10 + 58, 0.5);
  EXPECT_NEAR(motion.liftOf("section-2"), 1, 0.01);

  motion.endDrag(dragged);
  EXPECT_FALSE(motion.dragged());
  EXPECT_NEAR(other.position.dy, 68, 1e-9);  // the push is committed to the base
  EXPECT_NEAR(motion.positionOf(other).dy, drawn.dy, 1e-9);
  runFrames();
  EXPECT_NEAR(motion.positionOf(other).dy, 68, 1e-9);
}

TEST_F(KnowledgeMapMotionTest, PushesAreClampedToTheCanvasAndStackedNodesGoUp) {
  GraphNode& dragged = node("section-5");
  motion.beginDrag(dragged);
  GraphNode& top = node("section-1");
  dragged.position = top.position;  // exactly on top of section-1
  motion.settle();
  EXPECT_NEAR(motion.positionOf(top).dx, 0, 1e-9);
  EXPECT_NEAR(motion.positionOf(top).dy, -250 - 58, 1e-9);

  // Near the top edge the committed push stops at the canvas.
  dragged.position = {0, -370};
  top.position = {0, -372};
  motion.settle();
  motion.endDrag(dragged);
  EXPECT_EQ(top.position.dy, -390);
}

TEST_F(KnowledgeMapMotionTest, HoverLightsEdgesAndDimsOtherSections) {
  struct Case {
    std::string hovered;
    double otherDim;
    double ownTrace;
    double otherTrace;
  };
  for (const Case& c : {Case{"project", 0, 1, 1}, Case{"section-4", 1, 1, 0}}) {
    motion.hover(c.hovered, true);
    runFrames();
    const std::string own = c.hovered == "project" ? "section-0" : c.hovered;
    EXPECT_EQ(motion.dimOf("section-1"), c.otherDim) << c.hovered;
    EXPECT_EQ(motion.traceOf(own), c.ownTrace) << c.hovered;
    EXPECT_EQ(motion.traceOf("section-1"), c.otherTrace) << c.hovered;
    EXPECT_EQ(motion.dimOf("project"), 0);
    EXPECT_EQ(motion.traceOf("project"), 0);
    EXPECT_NEAR(motion.opacityOf("section-1"), c.otherDim > 0 ? 0.4 : 1, 1e-9);
    EXPECT_NEAR(motion.liftOf(c.hovered), 0.6, 1e-9);
    motion.hover("section-7", false);  // leaving another node keeps the hover
    EXPECT_EQ(motion.hovered(), c.hovered);
    motion.hover(c.hovered, false);
    runFrames();
    EXPECT_EQ(motion.liftOf(c.hovered), 0);
  }
}

}  // namespace knowledge_map_motion_test
}  // namespace tarvik
