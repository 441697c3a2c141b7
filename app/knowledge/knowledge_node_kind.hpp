#pragma once

#include "platform/base/enum_names.hpp"

#include <array>
#include <string_view>

namespace tarvik {

/// What a node of a project's knowledge graph stands for.
enum class KnowledgeNodeKind {
  /// A markdown document as a whole.
  page,
  /// A section of a markdown document opened by a heading.
  heading,
  /// A code entity of the code graph; the only kind code mentions resolve to.
  code,
  /// A design note of the code graph.
  rationale,
  /// Any other node of the code graph ("concept"; the name is a keyword here).
  Concept,
};

/// How an edge of the knowledge graph was obtained.
enum class KnowledgeConfidence {
  /// Read from a document's structure or links, or so marked by the code graph.
  extracted,
  /// Marked inferred by the code graph, or a bare code mention resolved by name.
  inferred,
  /// Any other mark of the code graph.
  ambiguous,
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::KnowledgeNodeKind> {
  static constexpr std::string_view type = "KnowledgeNodeKind";
  static constexpr std::array<std::string_view, 5> values{"page", "heading", "code", "rationale", "concept"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::KnowledgeConfidence> {
  static constexpr std::string_view type = "KnowledgeConfidence";
  static constexpr std::array<std::string_view, 3> values{"extracted", "inferred", "ambiguous"};
};
