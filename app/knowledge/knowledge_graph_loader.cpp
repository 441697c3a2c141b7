#include "app/knowledge/knowledge_graph_loader.hpp"

#include "app/knowledge/graphify_graph_reader.hpp"
#include "app/knowledge/knowledge_text.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"

#include <atomic>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace tarvik {

namespace KnowledgeGraphBuilder {

namespace {

std::string symbolLabel(std::string_view label) {
  std::string_view text = KnowledgeText::trim(label);
  if (text.ends_with("()")) text.remove_suffix(2);
  while (!text.empty() && text.front() == '.') text.remove_prefix(1);
  return std::string(text);
}

}  // namespace

std::vector<KnowledgeEdge> resolveMentions(const KnowledgeGraph& codeGraph, const std::vector<KnowledgeMention>& mentions) {
  std::vector<KnowledgeEdge> edges;
  if (mentions.empty()) return edges;
  std::unordered_map<std::string, std::vector<const KnowledgeNode*>> bySymbol;
  for (const auto& node : codeGraph.nodes()) {
    if (node.kind != KnowledgeNodeKind::code) continue;
    std::string label = symbolLabel(node.label);
    if (!label.empty()) bySymbol[std::move(label)].push_back(&node);
  }
  for (const auto& mention : mentions) {
    const auto found = bySymbol.find(mention.names.back());
    if (found == bySymbol.end()) continue;
    const auto& candidates = found->second;
    if (!mention.path) {
      if (candidates.size() != 1) continue;
      edges.push_back(KnowledgeEdge{.source = mention.owner,
                                    .target = candidates.front()->id,
                                    .relation = "references",
                                    .confidence = KnowledgeConfidence::inferred});
      continue;
    }
    const KnowledgeNode* match = nullptr;
    int count = 0;
    for (const auto* candidate : candidates) {
      if (candidate->sourceFile && candidate->sourceFile->ends_with(*mention.path)) {
        match = candidate;
        ++count;
      }
    }
    if (count != 1) continue;
    edges.push_back(KnowledgeEdge{.source = mention.owner, .target = match->id, .relation = "references"});
  }
  return edges;
}

KnowledgeGraph build(const KnowledgeCorpus& corpus, std::string_view root) {
  GraphifyStatus status = corpus.graphify;
  std::optional<KnowledgeGraph> codeGraph;
  if (corpus.graphifyText) {
    auto [graph, readStatus] = GraphifyGraphReader::read(*corpus.graphifyText, root);
    status = readStatus;
    if (readStatus == GraphifyStatus::merged) codeGraph = std::move(graph);
  }
  std::unordered_set<std::string> known;
  for (const auto& source : corpus.sources) known.insert(source.path);
  KnowledgeGraphParts parts{.graphify = status};
  std::vector<KnowledgeMention> mentions;
  for (const auto& source : corpus.sources) {
    auto extraction = MarkdownGraphExtractor::extract(source, known);
    std::move(extraction.nodes.begin(), extraction.nodes.end(), std::back_inserter(parts.nodes));
    std::move(extraction.edges.begin(), extraction.edges.end(), std::back_inserter(parts.edges));
    std::move(extraction.mentions.begin(), extraction.mentions.end(), std::back_inserter(mentions));
  }
  if (!codeGraph) return KnowledgeGraph(std::move(parts));

  auto mentionEdges = resolveMentions(*codeGraph, mentions);
  std::move(mentionEdges.begin(), mentionEdges.end(), std::back_inserter(parts.edges));
  std::vector<KnowledgeEdge> markdownEdges = parts.edges;
  const KnowledgeGraph markdown(std::move(parts));

  KnowledgeGraphParts merged{.graphify = status, .graphifyVersion = codeGraph->graphifyVersion()};
  merged.nodes = codeGraph->nodes();
  merged.nodes.insert(merged.nodes.end(), markdown.nodes().begin(), markdown.nodes().end());
  merged.edges = codeGraph->edges();
  std::move(markdownEdges.begin(), markdownEdges.end(), std::back_inserter(merged.edges));
  return KnowledgeGraph(std::move(merged));
}

}  // namespace KnowledgeGraphBuilder

namespace KnowledgeGraphLoader {

namespace {
std::atomic<bool> failNextPoolBuild{false};
}

void failNextPoolBuildForTesting() { failNextPoolBuild = true; }

awaitable<KnowledgeGraph> build(KnowledgeCorpus corpus, std::string root) {
  if (!corpus.graphifyText) co_return KnowledgeGraphBuilder::build(corpus, root);
  // The pool reads the corpus through a shared constant copy; the loop keeps it for the
  // fallback.
  const auto shared = std::make_shared<const KnowledgeCorpus>(std::move(corpus));
  std::optional<KnowledgeGraph> built;
  try {
    auto work = [shared, root] {
      if (failNextPoolBuild.exchange(false)) throw std::runtime_error("pool build failed");
      return KnowledgeGraphBuilder::build(*shared, root);
    };
    built.emplace(co_await platform::runOffLoop(std::move(work)));
  } catch (const std::exception&) {
    built.reset();
  }
  if (built) co_return std::move(*built);
  KnowledgeCorpus documents{.sources = shared->sources, .graphify = GraphifyStatus::unreadable};
  co_return KnowledgeGraphBuilder::build(documents, root);
}

awaitable<KnowledgeLoad> load(std::string folder) {
  KnowledgeLoad result;
  result.corpus = co_await KnowledgeCorpusReader::read(folder);
  result.graph = co_await build(result.corpus, folder);
  co_return result;
}

}  // namespace KnowledgeGraphLoader

}  // namespace tarvik
