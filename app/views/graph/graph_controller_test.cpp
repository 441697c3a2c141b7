#include "app/views/graph/graph_controller.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace tarvik {
namespace {

GraphNodeRef nodeOf(std::string id, double radius = 80) {
  return std::make_shared<GraphNode>(GraphNode{id, id, radius, {}, {}, false, 0});
}

// One centre node and eight linked to it, as the knowledge map shows them.
std::pair<std::vector<GraphNodeRef>, std::vector<GraphLink>> starGraph() {
  std::vector<GraphNodeRef> nodes{nodeOf("centre", 120)};
  std::vector<GraphLink> links;
  for (int i = 0; i < 8; ++i) {
    nodes.push_back(nodeOf("n" + std::to_string(i)));
    links.push_back({"centre", "n" + std::to_string(i)});
  }
  return {nodes, links};
}

TEST(GraphController, RevealsNineNodesOneBatchEverySevenSteps) {
  GraphController controller(seededGraphRandom(7));
  controller.setPhysicsEnabled(false);
  auto [nodes, links] = starGraph();
  controller.setGraph(nodes, links);
  std::vector<int> revealedAt;
  for (int step = 1; step <= 60; ++step) {
    const auto before = controller.simulation().nodes().size();
    controller.step();
    const auto& shown = controller.simulation().nodes();
    if (shown.size() == before) continue;
    revealedAt.push_back(step);
    const auto& added = *shown.back();
    EXPECT_DOUBLE_EQ(added.reveal, 0.01);
    if (before > 0) {
      const auto& centre = *controller.nodeById("centre");
      EXPECT_LE(std::abs(added.position.dx - centre.position.dx), 20) << added.id;
      EXPECT_LE(std::abs(added.position.dy - centre.position.dy), 20) << added.id;
    }
  }
  EXPECT_EQ(revealedAt, (std::vector<int>{1, 8, 15, 22, 29, 36, 43, 50, 57}));
  EXPECT_EQ(controller.simulation().nodes().front()->id, "centre");
  EXPECT_EQ(controller.pendingCount(), 0u);
}

TEST(GraphController, SetGraphKeepsRevealedNodesAndDropsUnknownLinks) {
  GraphController controller(seededGraphRandom(1));
  controller.setGraph({nodeOf("a"), nodeOf("b")}, {{"a", "b"}, {"a", "ghost"}});
  EXPECT_EQ(controller.simulation().edges().size(), 1u);
  for (int i = 0; i < 20; ++i) controller.step();
  const auto a = controller.nodeById("a");
  a->pinned = true;
  const auto kept = *a;

  int notified = 0;
  auto sub = controller.addListener([&] { ++notified; });
  auto fresh = nodeOf("a");
  controller.setGraph({fresh, nodeOf("c")}, {{"a", "c"}});
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(controller.nodeById("a"), fresh);
  EXPECT_EQ(fresh->position, kept.position);
  EXPECT_EQ(fresh->velocity, kept.velocity);
  EXPECT_EQ(fresh->reveal, kept.reveal);
  EXPECT_TRUE(fresh->pinned);
  EXPECT_EQ(controller.simulation().nodes(), std::vector<GraphNodeRef>{fresh});
  EXPECT_EQ(controller.pendingCount(), 1u);
  EXPECT_EQ(controller.nodeById("c")->reveal, 0);
  EXPECT_EQ(controller.simulation().alpha(), 1);
}

TEST(GraphSimulation, ColdTickMovesNothingUntilADragReheats) {
  GraphController controller(seededGraphRandom(3));
  controller.setGraph({nodeOf("a"), nodeOf("b")}, {{"a", "b"}});
  controller.setPhysicsEnabled(false);
  for (int i = 0; i < 20; ++i) controller.step();
  auto& sim = controller.simulation();
  sim.setAlpha(0.0009);
  const auto before = sim.nodes()[0]->position;
  sim.nodes()[0]->velocity = {5, 5};
  EXPECT_FALSE(sim.tick());
  EXPECT_EQ(sim.nodes()[0]->position, before);

  controller.beginDrag(*sim.nodes()[1]);
  EXPECT_TRUE(sim.tick());
  EXPECT_EQ(sim.alphaTarget(), 0.3);
  controller.endDrag(*sim.nodes()[1]);
  EXPECT_FALSE(sim.nodes()[1]->pinned);
  EXPECT_EQ(sim.alphaTarget(), 0);
}

TEST(GraphController, DragStopsAtTheCanvasEdges) {
  GraphController controller(seededGraphRandom(3));
  auto node = nodeOf("a");
  controller.setGraph({node}, {});
  controller.beginDrag(*node);
  for (auto [to, want] : {std::pair{engine::Offset{1000, -1000}, engine::Offset{424, -390}},
                          std::pair{engine::Offset{-500, 400}, engine::Offset{-424, 390}},
                          std::pair{engine::Offset{12, 34}, engine::Offset{12, 34}}}) {
    controller.dragTo(*node, to);
    EXPECT_EQ(node->position, want);
    EXPECT_EQ(node->velocity, engine::Offset{});
  }
}

TEST(GraphSimulation, CoincidentNodesArePushedApart) {
  GraphSimulation sim(seededGraphRandom(11));
  auto a = nodeOf("a");
  auto b = nodeOf("b");
  a->reveal = b->reveal = 1;
  sim.nodes() = {a, b};
  ASSERT_TRUE(sim.tick());
  const double distance = (b->position - a->position).distance();
  EXPECT_TRUE(std::isfinite(a->position.dx) && std::isfinite(b->position.dy));
  EXPECT_GT(distance, 50);
}

TEST(GraphSimulation, NoRecentringWhileANodeIsPinned) {
  GraphSimulation sim(seededGraphRandom(5));
  auto a = nodeOf("a");
  auto b = nodeOf("b");
  a->reveal = b->reveal = 1;
  a->position = {300, 0};
  a->pinned = true;
  b->position = {100, 200};
  sim.nodes() = {a, b};
  sim.setAlpha(0);
  sim.setAlphaTarget(0.0);
  sim.reheat(0.001);
  ASSERT_TRUE(sim.tick());
  EXPECT_EQ(a->position, (engine::Offset{300, 0}));
}

TEST(GraphNode, PrintsItsId) {
  std::ostringstream out;
  out << *nodeOf("centre");
  EXPECT_EQ(out.str(), "GraphNode(centre)");
}

}  // namespace
}  // namespace tarvik
