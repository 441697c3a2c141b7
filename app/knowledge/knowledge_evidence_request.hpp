#pragma once

#include <cstdint>
#include <memory>

namespace tarvik {

struct KnowledgeTrace;

/// The main window's latest request to show the evidence of a trace on the knowledge page;
/// a request with a new `serial` is handled once.
struct KnowledgeEvidenceRequest {
  std::int64_t serial = 0;
  std::shared_ptr<const KnowledgeTrace> trace{};
  bool operator==(const KnowledgeEvidenceRequest&) const = default;
};

}  // namespace tarvik
