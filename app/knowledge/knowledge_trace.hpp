#pragma once

#include "app/knowledge/knowledge_node_kind.hpp"
#include "platform/base/enum_names.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// The order in which a search walks the knowledge graph.
enum class KnowledgeTraversal { bfs, dfs };

/// One node a search reached.
struct KnowledgeTraceNode {
  std::string id{};
  std::string label{};
  KnowledgeNodeKind kind = KnowledgeNodeKind::page;
  /// The walk depth at which the node was reached; 0 for seeds.
  int distance = 0;
  std::optional<std::string> sourceFile{};
  std::optional<int> line{};
  /// 0 when the node matched no query term.
  double score = 0;
  /// The node it was reached from; none for seeds.
  std::optional<std::string> parent{};

  /// "id", "label", "kind", "distance", then "sourceFile" and "line" when present, "score"
  /// when above 0 and "parent" when present.
  nlohmann::ordered_json toJson() const;
  /// Throws `FormatError` on a missing required key, a value of the wrong kind or an
  /// unknown kind name.
  static KnowledgeTraceNode fromJson(const nlohmann::ordered_json& json);
};

/// One edge a search walked or that joins two reached nodes, in the edge's own direction.
struct KnowledgeHop {
  std::string source{};
  std::string target{};
  std::string relation{};
  int depth = 0;
  KnowledgeConfidence confidence = KnowledgeConfidence::extracted;
  /// The node this hop reached; none for a hop that joins two nodes reached otherwise.
  std::optional<std::string> reached{};

  /// "source", "target", "relation", "depth", then "confidence" unless extracted and
  /// "reached" when present.
  nlohmann::ordered_json toJson() const;
  static KnowledgeHop fromJson(const nlohmann::ordered_json& json);
};

/// One ranked piece of evidence of a search.
struct KnowledgeEvidence {
  /// From 1, in list order.
  int rank = 1;
  std::string nodeId{};
  std::string label{};
  KnowledgeNodeKind kind = KnowledgeNodeKind::page;
  std::string sourceFile{};
  std::optional<int> line{};
  std::optional<int> endLine{};
  std::string excerpt{};
  /// The excerpt is a cut-down node text.
  bool truncated = false;
  /// The query terms found in the node's label, text or source path.
  std::vector<std::string> terms{};
  /// The walk path from a seed to this node, both ends included.
  std::vector<std::string> via{};

  /// "path:10-24" for a span of lines, "path:12" for one line, else the path alone.
  std::string location() const;

  /// "rank", "nodeId", "label", "kind", "sourceFile", then "line" and "endLine" when
  /// present, "excerpt" when not empty, "truncated" when true, "terms" and "via" when not
  /// empty.
  nlohmann::ordered_json toJson() const;
  static KnowledgeEvidence fromJson(const nlohmann::ordered_json& json);
};

/// One answer of a knowledge search: the question, its terms, the walk and up to six
/// ranked evidence items. Built once and shared by reference; there is no value equality.
struct KnowledgeTrace {
  /// The question with surrounding white space removed.
  std::string question{};
  /// The resolved query terms, distinct, in order of first appearance.
  std::vector<std::string> terms{};
  /// The raw query words that resolved to nothing.
  std::vector<std::string> missing{};
  KnowledgeTraversal traversal = KnowledgeTraversal::bfs;
  int depth = 2;
  std::vector<std::string> seeds{};
  std::vector<KnowledgeTraceNode> nodes{};
  std::vector<KnowledgeHop> hops{};
  std::vector<KnowledgeEvidence> evidence{};
  /// How many nodes the walk reached; may exceed the length of `nodes`.
  int visited = 0;
  int graphSize = 0;

  /// The question touched the graph at all.
  bool found() const { return !seeds.empty(); }
  /// The first evidence item of `nodeId`, or null.
  const KnowledgeEvidence* evidenceFor(std::string_view nodeId) const;

  /// The trace object, version 1, every key always written.
  nlohmann::ordered_json toJson() const;
  /// Reads a trace object of any version; absent keys take their defaults. Throws
  /// `FormatError` on anything it cannot read whole.
  static KnowledgeTrace fromJson(const nlohmann::ordered_json& json);
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::KnowledgeTraversal> {
  static constexpr std::string_view type = "KnowledgeTraversal";
  static constexpr std::array<std::string_view, 2> values{"bfs", "dfs"};
};
