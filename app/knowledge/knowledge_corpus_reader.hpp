#pragma once

#include "app/knowledge/knowledge_graph.hpp"
#include "platform/async/awaitable_fwd.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// The markdown documents of a project and the text of its code-graph file.
struct KnowledgeCorpus {
  /// By path, in UTF-16 code-unit order.
  std::vector<KnowledgeSource> sources{};
  /// "graphify-out/graph.json", when it was read.
  std::optional<std::string> graphifyText{};
  GraphifyStatus graphify = GraphifyStatus::absent;

  bool operator==(const KnowledgeCorpus&) const = default;
};

/// A snapshot of a read in progress; the callback may keep it.
struct KnowledgeReadProgress {
  /// Every document found, in reading order, including those beyond the cap.
  std::shared_ptr<const std::vector<std::string>> paths{};
  /// Paths dealt with so far (read or skipped).
  int done = 0;
  /// The documents accepted so far, in reading order.
  std::vector<std::shared_ptr<const KnowledgeSource>> sources{};
  /// Found but unusable, in the order met.
  std::vector<std::string> skipped{};
  /// The reading pass is over; the code-graph file is fetched after it.
  bool readComplete = false;
  /// The pass stopped at the document cap with paths left over.
  bool truncated = false;
};

/// A read abandoned because its caller's currency check answered no.
class KnowledgeReadCancelled final : public std::exception {
 public:
  const char* what() const noexcept override { return "knowledge read cancelled"; }
};

struct KnowledgeReadOptions {
  /// Checked at every step; false ends the read with `KnowledgeReadCancelled`.
  std::function<bool()> isCurrent{};
  /// Called on the loop, in order, never after a cancellation.
  std::function<void(const KnowledgeReadProgress&)> onProgress{};
};

/// Collects a project's knowledge documents: "README.md" and "AGENTS.md" of the root and
/// every ".md" file (any case) under "docs" and ".tarvik/knowledge", at most 300 documents
/// of at most 512 KiB each, and the code-graph file "graphify-out/graph.json" (at most
/// 32 MiB). Links are never followed: every file is opened beneath the root's descriptor
/// with no link anywhere on its path. Unusable documents (a link on the path, not a
/// regular file, too large, unreadable, not UTF-8) are skipped and named; an error while
/// listing a folder ends the read. File work runs off the loop.
namespace KnowledgeCorpusReader {

inline constexpr int kMaxDocuments = 300;
inline constexpr std::uint64_t kMaxDocumentBytes = 524288;
inline constexpr std::uint64_t kMaxGraphifyBytes = 33554432;

awaitable<KnowledgeCorpus> read(std::string root, KnowledgeReadOptions options = {});

}  // namespace KnowledgeCorpusReader

}  // namespace tarvik
