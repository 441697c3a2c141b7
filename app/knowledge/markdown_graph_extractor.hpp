#pragma once

#include "app/knowledge/knowledge_graph.hpp"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tarvik {

/// A code name written in inline code of a document, not yet resolved to a code node.
struct KnowledgeMention {
  int line = 1;
  /// The symbol's name segments; the last one is the symbol itself.
  std::vector<std::string> names{};
  /// The id of the section node whose text holds the inline code.
  std::string owner{};
  /// A file path that qualifies the symbol ("lib/main.dart::App").
  std::optional<std::string> path{};
  std::string sourceFile{};

  bool operator==(const KnowledgeMention&) const = default;
};

/// The graph material of one document: its page node first, then a node per heading in
/// document order, the edges in the order found, and the code mentions.
struct MarkdownExtraction {
  std::vector<KnowledgeNode> nodes{};
  std::vector<KnowledgeEdge> edges{};
  std::vector<KnowledgeMention> mentions{};
};

/// Turns one markdown document into a page node, heading nodes with "contains" edges that
/// mirror the outline, "references" edges to the other known documents it links to, and
/// code mentions. A pure function of the text and the known paths.
namespace MarkdownGraphExtractor {

/// `knownPaths` holds the project-relative paths of every document of the corpus.
MarkdownExtraction extract(const KnowledgeSource& source, const std::unordered_set<std::string>& knownPaths);

/// The known document a link target of `documentPath` names, or nullopt.
std::optional<std::string> resolveLink(std::string_view target, std::string_view documentPath,
                                       const std::unordered_set<std::string>& knownPaths, bool wikilink);

/// The name segments and qualifying path of an inline-code text, or nullopt when it is
/// not a code name.
struct MentionName {
  std::vector<std::string> names{};
  std::optional<std::string> path{};
};
std::optional<MentionName> readMention(std::string_view code);

/// Splits at "\n", "\r\n" or "\r"; a break at the very end starts no further line.
std::vector<std::string_view> splitLines(std::string_view text);

}  // namespace MarkdownGraphExtractor

}  // namespace tarvik
