#pragma once

#include "platform/async/awaitable_fwd.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace tarvik {

struct KnowledgeTrace;

/// The five settings of the knowledge retriever.
struct KnowledgeRetrieverSettings {
  /// The most seeds taken from the top of the score ranking.
  int maxSeeds = 3;
  /// A further seed needs at least this share of the best score.
  double seedRatio = 0.2;
  int maxNodes = 60;
  int maxEvidence = 6;
  /// Excerpt length in UTF-16 code units.
  int excerptLimit = 480;
};

/// What the agent team asks of a project's knowledge: load a folder's graph, see whether
/// it holds anything, and search it once per task prompt with the default depth and
/// breadth-first walk.
class ProjectKnowledge {
 public:
  class Graph {
   public:
    virtual ~Graph() = default;
    virtual bool isEmpty() const = 0;
    virtual std::shared_ptr<const KnowledgeTrace> search(std::string_view question,
                                                         const KnowledgeRetrieverSettings& settings) const = 0;
  };

  virtual ~ProjectKnowledge() = default;
  /// The knowledge graph of the project at `folder`.
  virtual awaitable<std::shared_ptr<const Graph>> load(std::string folder) = 0;
};

/// Knowledge of a program without a knowledge reader: every folder's graph is empty, so
/// runs carry no evidence.
class EmptyProjectKnowledge final : public ProjectKnowledge {
 public:
  awaitable<std::shared_ptr<const Graph>> load(std::string folder) override;
};

}  // namespace tarvik
