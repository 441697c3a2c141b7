#include "app/knowledge/graph_project_knowledge.hpp"

#include "app/knowledge/knowledge_graph_loader.hpp"
#include "app/knowledge/knowledge_retriever.hpp"
#include "platform/async/awaitable.hpp"

namespace tarvik {

namespace {

class LoadedKnowledgeGraph final : public ProjectKnowledge::Graph {
 public:
  explicit LoadedKnowledgeGraph(KnowledgeGraph graph) : graph_(std::move(graph)) {}
  bool isEmpty() const override { return graph_.isEmpty(); }
  std::shared_ptr<const KnowledgeTrace> search(std::string_view question,
                                               const KnowledgeRetrieverSettings& settings) const override {
    return std::make_shared<const KnowledgeTrace>(KnowledgeRetriever(settings).search(graph_, question));
  }

 private:
  KnowledgeGraph graph_;
};

}  // namespace

awaitable<std::shared_ptr<const ProjectKnowledge::Graph>> GraphProjectKnowledge::load(std::string folder) {
  KnowledgeLoad loaded = co_await KnowledgeGraphLoader::load(std::move(folder));
  co_return std::make_shared<const LoadedKnowledgeGraph>(std::move(loaded.graph));
}

}  // namespace tarvik
