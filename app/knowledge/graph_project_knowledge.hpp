#pragma once

#include "app/knowledge/project_knowledge.hpp"

namespace tarvik {

/// The agent team's project knowledge over the real reader: `load` reads and builds a
/// folder's graph, and each search runs the retriever with the given settings at the
/// default depth, breadth-first.
class GraphProjectKnowledge final : public ProjectKnowledge {
 public:
  awaitable<std::shared_ptr<const Graph>> load(std::string folder) override;
};

}  // namespace tarvik
