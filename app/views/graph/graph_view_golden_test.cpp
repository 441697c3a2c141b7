#include "app/views/graph/graph_view.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace graph_view_golden_test {

GraphNodeRef nodeOf(std::string id, double radius) {
  return std::make_shared<GraphNode>(GraphNode{.id = id, .label = id, .radius = radius});
}

// The knowledge map's shape: a centre of radius 120 with eight linked nodes of 80, shown
// after the first reveal, part way through, and once all are in and settled.
TEST(GraphViewLook, ThreeRevealStages) {
  GraphController controller(seededGraphRandom(42));
  std::vector<GraphNodeRef> nodes{nodeOf("centre", 120)};
  std::vector<GraphLink> links;
  for (int i = 0; i < 8; ++i) {
    nodes.push_back(nodeOf("n" + std::to_string(i), 80));
    links.push_back({"centre", "n" + std::to_string(i)});
  }
  controller.setGraph(nodes, links);
  int stepped = 0;
  for (auto [steps, name, shown] : {std::tuple{7, "graph_reveal_first", 1u}, std::tuple{30, "graph_reveal_partial", 5u},
                                    std::tuple{160, "graph_reveal_all", 9u}}) {
    while (stepped < steps) controller.step(), ++stepped;
    EXPECT_EQ(controller.simulation().nodes().size(), shown) << name;
    engine::WidgetTester t({424, 390});
    t.pumpWidget(engine::ColoredBox({.color = engine::Color(0xFF0D1013),
                                     .child = GraphView({.controller = &controller})}));
    t.pump();
    const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + ".png");
    EXPECT_TRUE(result.matches) << result.message;
  }
}

}  // namespace graph_view_golden_test
}  // namespace tarvik
