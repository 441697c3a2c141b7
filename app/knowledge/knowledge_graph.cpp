#include "app/knowledge/knowledge_graph.hpp"

#include "app/knowledge/knowledge_index.hpp"

#include <unordered_set>

namespace tarvik {

KnowledgeGraph::Neighbor KnowledgeGraph::NeighborRange::iterator::operator*() const {
  const KnowledgeEdge& edge = graph_->edges_[*at_];
  const std::string& self = graph_->nodes_[node_].id;
  return {&edge, edge.source == self ? &edge.target : &edge.source};
}

KnowledgeGraph::KnowledgeGraph() = default;

KnowledgeGraph::KnowledgeGraph(KnowledgeGraphParts parts)
    : graphify_(parts.graphify), graphifyVersion_(std::move(parts.graphifyVersion)) {
  nodes_.reserve(parts.nodes.size());
  for (auto& node : parts.nodes) {
    auto found = positions_.find(node.id);
    if (found != positions_.end()) {
      nodes_[found->second] = std::move(node);
    } else {
      positions_.emplace(node.id, nodes_.size());
      nodes_.push_back(std::move(node));
    }
  }
  adjacency_.resize(nodes_.size());
  std::unordered_set<std::string> seen;
  edges_.reserve(parts.edges.size());
  for (auto& edge : parts.edges) {
    if (edge.source == edge.target) continue;
    const auto source = positions_.find(edge.source);
    const auto target = positions_.find(edge.target);
    if (source == positions_.end() || target == positions_.end()) continue;
    std::string key;
    key.reserve(edge.source.size() + edge.target.size() + edge.relation.size() + 2);
    key.append(edge.source).push_back('\0');
    key.append(edge.target).push_back('\0');
    key.append(edge.relation);
    if (!seen.insert(std::move(key)).second) continue;
    const std::size_t position = edges_.size();
    adjacency_[source->second].push_back(position);
    adjacency_[target->second].push_back(position);
    edges_.push_back(std::move(edge));
  }
}

KnowledgeGraph::KnowledgeGraph(const KnowledgeGraph& other)
    : nodes_(other.nodes_),
      positions_(other.positions_),
      adjacency_(other.adjacency_),
      edges_(other.edges_),
      graphify_(other.graphify_),
      graphifyVersion_(other.graphifyVersion_) {}

KnowledgeGraph::KnowledgeGraph(KnowledgeGraph&& other) noexcept
    : nodes_(std::move(other.nodes_)),
      positions_(std::move(other.positions_)),
      adjacency_(std::move(other.adjacency_)),
      edges_(std::move(other.edges_)),
      graphify_(other.graphify_),
      graphifyVersion_(std::move(other.graphifyVersion_)) {
  other.indexSlot_.index.reset();
}

KnowledgeGraph& KnowledgeGraph::operator=(const KnowledgeGraph& other) {
  if (this == &other) return *this;
  KnowledgeGraph copy(other);
  return *this = std::move(copy);
}

KnowledgeGraph& KnowledgeGraph::operator=(KnowledgeGraph&& other) noexcept {
  if (this == &other) return *this;
  nodes_ = std::move(other.nodes_);
  positions_ = std::move(other.positions_);
  adjacency_ = std::move(other.adjacency_);
  edges_ = std::move(other.edges_);
  graphify_ = other.graphify_;
  graphifyVersion_ = std::move(other.graphifyVersion_);
  indexSlot_.index.reset();
  other.indexSlot_.index.reset();
  return *this;
}

KnowledgeGraph::~KnowledgeGraph() = default;

const KnowledgeNode* KnowledgeGraph::node(std::string_view id) const {
  const auto found = positions_.find(id);
  return found == positions_.end() ? nullptr : &nodes_[found->second];
}

std::optional<std::size_t> KnowledgeGraph::positionOf(std::string_view id) const {
  const auto found = positions_.find(id);
  if (found == positions_.end()) return std::nullopt;
  return found->second;
}

std::span<const std::size_t> KnowledgeGraph::adjacency(std::string_view id) const {
  const auto found = positions_.find(id);
  if (found == positions_.end()) return {};
  return adjacency_[found->second];
}

KnowledgeGraph::NeighborRange KnowledgeGraph::neighbors(std::string_view id) const {
  const auto found = positions_.find(id);
  if (found == positions_.end()) return {};
  return {this, adjacency_[found->second], found->second};
}

}  // namespace tarvik
