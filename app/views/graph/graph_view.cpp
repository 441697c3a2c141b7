#include "app/views/graph/graph_view.hpp"

#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>

namespace tarvik {

namespace graph_view_detail {

using engine::Offset;

constexpr std::uint32_t kNodeColor = 0xFF3182F6;
constexpr std::uint32_t kHubColor = 0xFF8B5CF6;
constexpr std::uint32_t kLinkColor = 0xFF4E5968;

struct GraphSnapshot {
  struct Node {
    Offset position;
    double radius;
    double reveal;
    bool hub;
  };
  std::vector<Node> nodes;
  std::vector<std::pair<Offset, Offset>> links;
  std::vector<double> linkReveal;
};

class GraphPainter final : public engine::CustomPainter {
 public:
  explicit GraphPainter(GraphSnapshot snapshot) : snapshot_(std::move(snapshot)) {}

  void paint(engine::Canvas& canvas, engine::Size size) const override {
    const double scale = std::min(size.width / 848, size.height / 780);
    canvas.save();
    canvas.translate(size.width / 2, size.height / 2);
    canvas.scale(scale, scale);
    for (std::size_t i = 0; i < snapshot_.links.size(); ++i) {
      engine::Paint line{.color = engine::Color(kLinkColor).withOpacity(snapshot_.linkReveal[i]),
                         .style = engine::PaintingStyle::stroke,
                         .strokeWidth = 2};
      canvas.drawLine(snapshot_.links[i].first, snapshot_.links[i].second, line);
    }
    for (const auto& node : snapshot_.nodes) {
      engine::Paint disc{.color = engine::Color(node.hub ? kHubColor : kNodeColor).withOpacity(node.reveal)};
      canvas.drawCircle(node.position, node.radius / 4, disc);
    }
    canvas.restore();
  }

  bool shouldRepaint(const engine::CustomPainter&) const override { return true; }

 private:
  GraphSnapshot snapshot_;
};

}  // namespace graph_view_detail

engine::WidgetRef GraphView::build(engine::BuildContext&) const {
  using namespace graph_view_detail;
  GraphSnapshot snapshot;
  const auto& sim = props.controller->simulation();
  double largest = 0;
  for (const auto& node : sim.nodes()) largest = std::max(largest, node->radius);
  for (const auto& node : sim.nodes()) {
    snapshot.nodes.push_back({node->position, node->radius, node->reveal, node->radius >= largest && largest > 0});
  }
  for (const auto& edge : sim.edges()) {
    if (edge.source->reveal <= 0 || edge.target->reveal <= 0) continue;
    snapshot.links.emplace_back(edge.source->position, edge.target->position);
    snapshot.linkReveal.push_back(std::min(edge.source->reveal, edge.target->reveal));
  }
  return engine::CustomPaint({.painter = std::make_shared<GraphPainter>(std::move(snapshot))});
}

}  // namespace tarvik
