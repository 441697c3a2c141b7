#pragma once

#include "app/knowledge/knowledge_graph.hpp"

#include <optional>
#include <string_view>
#include <utility>

namespace tarvik {

/// Parses the code graph written by the outside tool graphify into code, rationale and
/// concept nodes. Problems become a status, never an error: a syntax error or a wrong
/// shape is `unreadable`, a schema version above 1 `unsupported`, more than 50,000 nodes
/// or 200,000 links `tooLarge`.
namespace GraphifyGraphReader {

inline constexpr std::size_t kMaxNodes = 50000;
inline constexpr std::size_t kMaxLinks = 200000;

/// The graph is present exactly when the status is `merged`. Absolute source paths
/// inside `root` become project-relative.
std::pair<std::optional<KnowledgeGraph>, GraphifyStatus> read(std::string_view text, std::string_view root);

}  // namespace GraphifyGraphReader

}  // namespace tarvik
