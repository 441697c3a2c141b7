#pragma once

#include "app/knowledge/knowledge_corpus_reader.hpp"
#include "app/knowledge/knowledge_graph.hpp"
#include "app/knowledge/markdown_graph_extractor.hpp"
#include "platform/async/awaitable_fwd.hpp"

#include <string>
#include <vector>

namespace tarvik {

/// Builds a project's graph from its corpus: every document's extraction, its code
/// mentions linked to the code graph's code nodes, and the code graph merged in front.
namespace KnowledgeGraphBuilder {

/// Synchronous and pure.
KnowledgeGraph build(const KnowledgeCorpus& corpus, std::string_view root);

/// The "references" edges from mentions to the one code node of their name (confidence
/// `inferred`), or, for a mention qualified by a path, to the one code node of that name
/// whose source file ends with the path (`extracted`).
std::vector<KnowledgeEdge> resolveMentions(const KnowledgeGraph& codeGraph, const std::vector<KnowledgeMention>& mentions);

}  // namespace KnowledgeGraphBuilder

/// A project's corpus and the graph built from it.
struct KnowledgeLoad {
  KnowledgeCorpus corpus{};
  KnowledgeGraph graph{};
};

namespace KnowledgeGraphLoader {

/// Builds on the loop without a code-graph text, else on the shared pool; when that
/// build fails in any way, the documents' graph is built on the loop with the status
/// `unreadable`.
awaitable<KnowledgeGraph> build(KnowledgeCorpus corpus, std::string root);

/// Reads the folder's corpus (without progress or cancellation) and builds its graph.
/// Errors of the read pass through.
awaitable<KnowledgeLoad> load(std::string folder);

/// Test seam: makes the next pool build throw.
void failNextPoolBuildForTesting();

}  // namespace KnowledgeGraphLoader

}  // namespace tarvik
