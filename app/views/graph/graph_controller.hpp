#pragma once

#include "engine/foundation/change_notifier.hpp"
#include "engine/foundation/geometry.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvik {

/// One node of the force-directed graph. Nodes are shared between the controller and its
/// simulation and compare by identity.
struct GraphNode {
  std::string id{};
  std::string label{};
  /// Node size, read for link lengths and spacing.
  double radius = 80;
  engine::Offset position{};
  engine::Offset velocity{};
  /// Held by a drag: the simulation does not move it.
  bool pinned = false;
  /// Fade-in, 0 (not yet revealed) to 1.
  double reveal = 0;
};

using GraphNodeRef = std::shared_ptr<GraphNode>;

std::ostream& operator<<(std::ostream& out, const GraphNode& node);

struct GraphLink {
  std::string source;
  std::string target;
};

struct GraphEdge {
  GraphNodeRef source;
  GraphNodeRef target;
};

/// Uniform draws in [0, 1). Injected so tests can seed it.
using GraphRandom = std::function<double()>;

/// A seeded source of uniform draws.
GraphRandom seededGraphRandom(std::uint32_t seed);

/// A velocity-based force layout on a canvas of 848 x 780 units centred on the origin,
/// with a temperature (alpha) that cools geometrically toward `alphaTarget`.
class GraphSimulation {
 public:
  static constexpr double kHalfWidth = 424;
  static constexpr double kHalfHeight = 390;

  explicit GraphSimulation(GraphRandom random);

  /// Revealed nodes, in reveal order.
  std::vector<GraphNodeRef>& nodes() { return nodes_; }
  const std::vector<GraphNodeRef>& nodes() const { return nodes_; }
  std::vector<GraphEdge>& edges() { return edges_; }
  const std::vector<GraphEdge>& edges() const { return edges_; }

  double alpha() const { return alpha_; }
  void setAlpha(double alpha) { alpha_ = alpha; }
  double alphaTarget() const { return alphaTarget_; }
  void setAlphaTarget(double target) { alphaTarget_ = target; }
  /// Raises alpha to at least `value`.
  void reheat(double value);
  /// One layout step; false (and nothing moves) once the layout has gone cold.
  bool tick();

 private:
  engine::Offset jiggled(engine::Offset d);
  /// Each node's number of links; a node without links is absent.
  using Degrees = std::unordered_map<const GraphNode*, int>;
  Degrees degrees() const;
  void repel(const Degrees& degree);
  void pullLinks(const Degrees& degree);
  void pullToCentre();
  void move();
  void separate();
  void clampToBounds();

  std::vector<GraphNodeRef> nodes_;
  std::vector<GraphEdge> edges_;
  double alpha_ = 1;
  double alphaTarget_ = 0;
  GraphRandom random_;
};

/// Holds the current graph, reveals its nodes in small batches next to a visible
/// neighbour, and runs the simulation one step at a time.
class GraphController final : public engine::ChangeNotifier {
 public:
  explicit GraphController(GraphRandom random = seededGraphRandom(std::random_device{}()));

  engine::Size size() const { return {848, 780}; }
  GraphSimulation& simulation() { return simulation_; }
  const GraphSimulation& simulation() const { return simulation_; }

  /// Replaces the graph. Nodes already revealed under the same id keep their place,
  /// motion, fade and pin; new ones wait to be revealed. Links naming an unknown id are
  /// dropped.
  void setGraph(std::vector<GraphNodeRef> nodes, const std::vector<GraphLink>& links);
  GraphNodeRef nodeById(const std::string& id) const;
  std::size_t pendingCount() const { return pending_.size(); }

  void beginDrag(GraphNode& node);
  /// Moves the node to `position`, clamped to the canvas.
  void dragTo(GraphNode& node, engine::Offset position);
  void endDrag(GraphNode& node);

  bool physicsEnabled() const { return physicsEnabled_; }
  void setPhysicsEnabled(bool enabled);

  /// Reveals what is due and, with physics on, runs one simulation tick.
  void step();

 private:
  bool revealStep();
  GraphNodeRef visibleNeighbor(const GraphNodeRef& node) const;

  GraphRandom random_;
  GraphSimulation simulation_;
  std::map<std::string, GraphNodeRef> nodesById_;
  std::vector<GraphNodeRef> pending_;
  int revealCountdown_ = 0;
  bool physicsEnabled_ = true;
};

/// The implementation of the brick-engine contract registered at start-up. It holds no
/// state and offers no operations.
struct ScaffoldEngine {};

}  // namespace tarvik
