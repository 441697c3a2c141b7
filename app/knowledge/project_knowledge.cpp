#include "app/knowledge/project_knowledge.hpp"

#include "app/knowledge/knowledge_trace.hpp"
#include "platform/async/awaitable.hpp"

namespace tarvik {

namespace {

class EmptyKnowledgeGraph final : public ProjectKnowledge::Graph {
 public:
  bool isEmpty() const override { return true; }
  std::shared_ptr<const KnowledgeTrace> search(std::string_view question,
                                               const KnowledgeRetrieverSettings&) const override {
    auto trace = std::make_shared<KnowledgeTrace>();
    trace->question = std::string(question);
    return trace;
  }
};

}  // namespace

awaitable<std::shared_ptr<const ProjectKnowledge::Graph>> EmptyProjectKnowledge::load(std::string) {
  co_return std::make_shared<EmptyKnowledgeGraph>();
}

}  // namespace tarvik
