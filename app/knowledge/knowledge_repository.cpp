#include "app/knowledge/knowledge_repository.hpp"

#include "app/knowledge/knowledge_graph_loader.hpp"
#include "app/knowledge/knowledge_pattern.hpp"
#include "app/knowledge/knowledge_text.hpp"
#include "platform/async/awaitable.hpp"

namespace tarvik {

namespace {

struct SectionRow {
  std::array<std::string_view, 4> keywords;
  std::string_view label;
};

constexpr std::array<SectionRow, KnowledgeSections::kCount> kSections{{
    {{"readme", "overview", "prd", "제품"}, "01 제품 개요"},
    {{"architecture", "structure", "정보구조", "아키텍처"}, "02 정보구조"},
    {{"feature", "기능", "", ""}, "03 기능"},
    {{"workflow", "워크플로", "process", ""}, "04 워크플로"},
    {{"schema", "data", "데이터", "model"}, "05 데이터"},
    {{"agents", "rule", "규칙", "convention"}, "06 규칙"},
    {{"decision", "adr", "결정", ""}, "07 결정 기록"},
    {{"question", "질문", "", ""}, "08 열린 질문"},
}};

const KnowledgePattern& titlePattern() {
  static const KnowledgePattern pattern(R"(^#\s+(.+)$)", true);
  return pattern;
}

std::string fileStem(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

}  // namespace

int KnowledgeDocument::section() const {
  const std::string text = KnowledgeText::toLower(path + " " + title);
  for (std::size_t i = 0; i < kSections.size(); ++i) {
    for (const auto keyword : kSections[i].keywords) {
      if (!keyword.empty() && text.find(keyword) != std::string::npos) return static_cast<int>(i);
    }
  }
  return 0;
}

std::string_view KnowledgeSections::label(int section) {
  if (section < 0 || section >= kCount) return {};
  return kSections[static_cast<std::size_t>(section)].label;
}

namespace KnowledgeRepository {

std::vector<KnowledgeDocument> documentsOf(const KnowledgeCorpus& corpus) {
  std::vector<KnowledgeDocument> documents;
  documents.reserve(corpus.sources.size());
  for (const auto& source : corpus.sources) {
    const auto match = titlePattern().find(source.text);
    documents.push_back(KnowledgeDocument{.path = source.path,
                                          .title = match ? std::string(*match->group(1)) : fileStem(source.path),
                                          .content = source.text});
  }
  return documents;
}

awaitable<KnowledgeRepositoryLoad> open(std::string directory, KnowledgeReadOptions options) {
  const auto isCurrent = options.isCurrent;
  KnowledgeCorpus corpus = co_await KnowledgeCorpusReader::read(directory, std::move(options));
  if (isCurrent && !isCurrent()) throw KnowledgeReadCancelled();
  KnowledgeRepositoryLoad load;
  // The documents hold the corpus's texts already, so the build may take the corpus.
  load.documents = documentsOf(corpus);
  load.graph = co_await KnowledgeGraphLoader::build(std::move(corpus), directory);
  if (isCurrent && !isCurrent()) throw KnowledgeReadCancelled();
  co_return load;
}

}  // namespace KnowledgeRepository

}  // namespace tarvik
