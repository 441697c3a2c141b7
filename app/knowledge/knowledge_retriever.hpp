#pragma once

#include "app/knowledge/knowledge_trace.hpp"
#include "app/knowledge/project_knowledge.hpp"

#include <string_view>

namespace tarvik {

class KnowledgeGraph;

/// Answers a question against a knowledge graph: resolves its words to query terms,
/// scores every node by label, source path and body text, picks a few seeds, walks the
/// graph from them and ranks the reached nodes into evidence. Deterministic: every
/// ordering ends with a comparison of node ids. Stateless apart from the per-graph index.
class KnowledgeRetriever {
 public:
  static constexpr int kMaxDepth = 6;
  static constexpr int kDefaultDepth = 2;

  explicit KnowledgeRetriever(KnowledgeRetrieverSettings settings = {}) : settings_(settings) {}

  const KnowledgeRetrieverSettings& settings() const { return settings_; }

  /// A new trace; `depth` is clamped to 1 to 6. Never fails for any question text.
  KnowledgeTrace search(const KnowledgeGraph& graph, std::string_view question, int depth = kDefaultDepth,
                        KnowledgeTraversal traversal = KnowledgeTraversal::bfs) const;

 private:
  KnowledgeRetrieverSettings settings_;
};

}  // namespace tarvik
