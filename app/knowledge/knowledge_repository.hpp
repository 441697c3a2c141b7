#pragma once

#include "app/knowledge/knowledge_corpus_reader.hpp"
#include "app/knowledge/knowledge_graph.hpp"
#include "platform/async/awaitable_fwd.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// One markdown document of a project's knowledge.
struct KnowledgeDocument {
  /// Project-relative, "/" separators; the corpus source's path.
  std::string path{};
  /// The first level-1 heading's text, else the file name without its extension.
  std::string title{};
  std::string content{};

  bool operator==(const KnowledgeDocument&) const = default;

  /// The place 0 to 7 in the eight-section outline, from keywords in the path and title;
  /// 0 when none matches.
  int section() const;
};

/// The eight knowledge sections and their map labels.
namespace KnowledgeSections {
inline constexpr int kCount = 8;
/// The section of documents that are better kept internal.
inline constexpr int kOpenQuestions = 7;
std::string_view label(int section);
}  // namespace KnowledgeSections

struct KnowledgeRepositoryLoad {
  std::vector<KnowledgeDocument> documents{};
  KnowledgeGraph graph{};
};

/// Turns a project folder into its knowledge documents and graph, from one corpus read.
namespace KnowledgeRepository {

/// Fails with `KnowledgeReadCancelled` when `isCurrent` answers false after the read or
/// after the build; read and build errors pass through.
awaitable<KnowledgeRepositoryLoad> open(std::string directory, KnowledgeReadOptions options = {});

std::vector<KnowledgeDocument> documentsOf(const KnowledgeCorpus& corpus);

}  // namespace KnowledgeRepository

}  // namespace tarvik
