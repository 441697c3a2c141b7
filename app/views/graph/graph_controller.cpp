#include "app/views/graph/graph_controller.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace tarvik {

namespace {

using engine::Offset;

constexpr double kRevealStepIncrease = 0.06;
constexpr double kColdAlpha = 0.001;
constexpr double kAlphaDecay = 0.0228;
constexpr double kVelocityKeep = 0.6;
constexpr double kNodeGap = 16;

Offset graphScaled(Offset o, double k) { return {o.dx * k, o.dy * k}; }

Offset graphClamped(Offset p) {
  return {std::clamp(p.dx, -GraphSimulation::kHalfWidth, GraphSimulation::kHalfWidth),
          std::clamp(p.dy, -GraphSimulation::kHalfHeight, GraphSimulation::kHalfHeight)};
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const GraphNode& node) { return out << "GraphNode(" << node.id << ")"; }

GraphRandom seededGraphRandom(std::uint32_t seed) {
  auto engine = std::make_shared<std::mt19937>(seed);
  return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

GraphSimulation::GraphSimulation(GraphRandom random) : random_(std::move(random)) {}

void GraphSimulation::reheat(double value) { alpha_ = std::max(alpha_, value); }

Offset GraphSimulation::jiggled(Offset d) {
  if (d.distanceSquared() >= 1) return d;
  const double x = (random_() - 0.5) * 0.001;
  const double y = (random_() - 0.5) * 0.001;
  return {x, y};
}

bool GraphSimulation::tick() {
  if (alpha_ < kColdAlpha && alphaTarget_ == 0) return false;
  alpha_ += (alphaTarget_ - alpha_) * kAlphaDecay;
  const Degrees degree = degrees();
  repel(degree);
  pullLinks(degree);
  pullToCentre();
  move();
  separate();
  clampToBounds();
  return true;
}

GraphSimulation::Degrees GraphSimulation::degrees() const {
  Degrees degree;
  for (const auto& edge : edges_) {
    ++degree[edge.source.get()];
    ++degree[edge.target.get()];
  }
  return degree;
}

namespace {

int graphDegreeOf(const std::unordered_map<const GraphNode*, int>& degree, const GraphNode* node, int fallback) {
  auto it = degree.find(node);
  return it == degree.end() ? fallback : it->second;
}

}  // namespace

/// Repulsion between every pair of visible nodes, fading out at 375 units.
void GraphSimulation::repel(const Degrees& degree) {
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    for (std::size_t j = i + 1; j < nodes_.size(); ++j) {
      auto& a = *nodes_[i];
      auto& b = *nodes_[j];
      const Offset d = jiggled(b.position - a.position);
      const double q = std::max(d.distanceSquared(), 400.0);
      const double falloff = 1 - std::sqrt(q) / 375;
      if (falloff <= 0) continue;
      const double k =
          ((graphDegreeOf(degree, &a, 0) + graphDegreeOf(degree, &b, 0)) * 0.15 + 1) * 320 * alpha_ * falloff / q;
      a.velocity = a.velocity - graphScaled(d, k);
      b.velocity = b.velocity + graphScaled(d, k);
    }
  }
}

/// Links pull toward a length that grows with the busier end's degree.
void GraphSimulation::pullLinks(const Degrees& degree) {
  for (const auto& edge : edges_) {
    auto& source = *edge.source;
    auto& target = *edge.target;
    if (source.reveal <= 0 || target.reveal <= 0) continue;
    const Offset d = jiggled((target.position + target.velocity) - (source.position + source.velocity));
    const double s = graphDegreeOf(degree, &source, 1);
    const double t = graphDegreeOf(degree, &target, 1);
    const double length =
        std::max(150.0, std::max(s, t) * ((source.radius + target.radius) / 2 + kNodeGap + 30) / std::numbers::pi);
    const double distance = d.distance();
    const double l = (distance - length) / distance * alpha_ * 0.9 / std::min(s, t);
    const double bias = s / (s + t);
    target.velocity = target.velocity - graphScaled(d, l * bias);
    source.velocity = source.velocity + graphScaled(d, l * (1 - bias));
  }
}

/// Gravity toward the origin; without a pinned node the graph's mean moves to it.
void GraphSimulation::pullToCentre() {
  const double gravity = 0.003 * alpha_;
  if (gravity != 0) {
    for (auto& node : nodes_) node->velocity = node->velocity - graphScaled(node->position, gravity);
  }
  const bool anyPinned = std::any_of(nodes_.begin(), nodes_.end(), [](const auto& n) { return n->pinned; });
  if (nodes_.empty() || anyPinned) return;
  Offset mean;
  for (const auto& node : nodes_) mean = mean + node->position;
  mean = graphScaled(mean, 1.0 / static_cast<double>(nodes_.size()));
  for (auto& node : nodes_) node->position = node->position - mean;
}

void GraphSimulation::move() {
  for (auto& node : nodes_) {
    if (node->pinned) {
      node->velocity = Offset::zero();
    } else {
      node->velocity = graphScaled(node->velocity, kVelocityKeep);
      node->position = node->position + node->velocity;
    }
  }
}

/// Overlapping nodes are pushed apart, with a little sideways jitter so that nodes in a
/// line do not stay in it.
void GraphSimulation::separate() {
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      for (std::size_t j = i + 1; j < nodes_.size(); ++j) {
        auto& a = *nodes_[i];
        auto& b = *nodes_[j];
        const Offset d = jiggled(b.position - a.position);
        const double wanted = (a.radius + b.radius) / 2 + kNodeGap;
        const double distance = d.distance();
        if (distance >= wanted) continue;
        const Offset u = graphScaled(d, 1 / distance);
        const double f = (random_() - 0.5) * 0.4;
        const double shortfall = wanted - distance;
        const Offset push = graphScaled(Offset{u.dx - u.dy * f, u.dy + u.dx * f}, shortfall);
        if (a.pinned) {
          b.position = b.position + push;
        } else if (b.pinned) {
          a.position = a.position - push;
        } else {
          a.position = a.position - graphScaled(push, 0.5);
          b.position = b.position + graphScaled(push, 0.5);
        }
      }
    }
  }
}

void GraphSimulation::clampToBounds() {
  for (auto& node : nodes_) {
    const Offset clamped = graphClamped(node->position);
    if (clamped.dx != node->position.dx || clamped.dy != node->position.dy) {
      node->position = clamped;
      node->velocity = Offset::zero();
    }
  }
}

GraphController::GraphController(GraphRandom random) : random_(random), simulation_(random) {}

void GraphController::setGraph(std::vector<GraphNodeRef> nodes, const std::vector<GraphLink>& links) {
  auto previous = std::move(nodesById_);
  nodesById_.clear();
  pending_.clear();
  simulation_.nodes().clear();
  for (auto& node : nodes) {
    nodesById_[node->id] = node;
    auto old = previous.find(node->id);
    if (old != previous.end() && old->second->reveal > 0) {
      node->position = old->second->position;
      node->velocity = old->second->velocity;
      node->reveal = old->second->reveal;
      node->pinned = old->second->pinned;
      simulation_.nodes().push_back(node);
    } else {
      node->reveal = 0;
      pending_.push_back(node);
    }
  }
  std::vector<GraphEdge> edges;
  for (const auto& link : links) {
    auto source = nodesById_.find(link.source);
    auto target = nodesById_.find(link.target);
    if (source != nodesById_.end() && target != nodesById_.end()) {
      edges.push_back(GraphEdge{source->second, target->second});
    }
  }
  simulation_.edges() = std::move(edges);
  simulation_.reheat(1);
  notifyListeners();
}

GraphNodeRef GraphController::nodeById(const std::string& id) const {
  auto it = nodesById_.find(id);
  return it == nodesById_.end() ? nullptr : it->second;
}

void GraphController::beginDrag(GraphNode& node) {
  simulation_.setAlphaTarget(0.3);
  simulation_.reheat(0.3);
  node.velocity = Offset::zero();
  node.pinned = true;
  notifyListeners();
}

void GraphController::dragTo(GraphNode& node, engine::Offset position) {
  node.position = graphClamped(position);
  node.velocity = Offset::zero();
  notifyListeners();
}

void GraphController::endDrag(GraphNode& node) {
  simulation_.setAlphaTarget(0);
  node.pinned = false;
  notifyListeners();
}

void GraphController::setPhysicsEnabled(bool enabled) {
  if (enabled == physicsEnabled_) return;
  physicsEnabled_ = enabled;
  notifyListeners();
}

void GraphController::step() {
  if (revealStep()) simulation_.reheat(0.3);
  if (physicsEnabled_) simulation_.tick();
}

bool GraphController::revealStep() {
  bool changed = false;
  for (auto& node : simulation_.nodes()) {
    if (node->reveal < 1) {
      node->reveal = std::min(1.0, node->reveal + kRevealStepIncrease);
      changed = true;
    }
  }
  if (pending_.empty()) return changed;
  if (revealCountdown_ > 0) {
    --revealCountdown_;
    return changed;
  }
  --revealCountdown_;
  const int n = static_cast<int>(nodesById_.size());
  revealCountdown_ = std::clamp(150 / std::max(n, 1), 2, 6);
  const int batch = (n + 74) / 75;
  for (int i = 0; i < batch && !pending_.empty(); ++i) {
    auto chosen = pending_.begin();
    GraphNodeRef neighbor;
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (auto found = visibleNeighbor(*it)) {
        chosen = it;
        neighbor = std::move(found);
        break;
      }
    }
    GraphNodeRef node = *chosen;
    pending_.erase(chosen);
    const double u = random_() - 0.5;
    const double v = random_() - 0.5;
    node->position = neighbor ? neighbor->position + Offset{40 * u, 40 * v} : Offset{300 * u, 300 * v};
    node->velocity = {4 * u, 4 * v};
    node->reveal = 0.01;
    simulation_.nodes().push_back(node);
  }
  return true;
}

GraphNodeRef GraphController::visibleNeighbor(const GraphNodeRef& node) const {
  for (const auto& edge : simulation_.edges()) {
    if (edge.source == node && edge.target->reveal > 0) return edge.target;
    if (edge.target == node && edge.source->reveal > 0) return edge.source;
  }
  return nullptr;
}

}  // namespace tarvik
