#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvik {

class KnowledgeGraph;
struct KnowledgeNode;

/// The searchable, lower-cased forms of one node.
struct KnowledgeIndexEntry {
  /// Owned by the indexed graph.
  const KnowledgeNode* node = nullptr;
  std::size_t position = 0;
  std::string label{};
  /// The length of the node's label as written, in UTF-16 code units.
  std::size_t labelLength = 0;
  /// `label` without one trailing "()".
  std::string bare{};
  /// The letter-and-number words of `label`.
  std::vector<std::string> words{};
  /// `words` joined with one blank.
  std::string tokens{};
  /// `label` without any white space.
  std::string compact{};
  /// The source path, or the empty text.
  std::string source{};
  std::string text{};
  std::string id{};
};

/// The per-graph search index: an entry per node in graph order, the hub threshold above
/// which walks do not expand a node, and memoised term weights. Built on a graph object's
/// first search and kept with that object, so it lives exactly as long as the graph and
/// is never stale (graphs do not change). Thread-safe.
class KnowledgeIndex {
 public:
  /// The index of `graph`, built at the first call for that object.
  static std::shared_ptr<const KnowledgeIndex> of(const KnowledgeGraph& graph);

  /// The degree at the 99th percentile of the node degrees, at least 50.
  static std::size_t hubThresholdOf(const KnowledgeGraph& graph);

  const KnowledgeGraph& graph() const { return *graph_; }
  const std::vector<KnowledgeIndexEntry>& entries() const { return entries_; }
  std::size_t hubThreshold() const { return hubThreshold_; }

  /// ln(N / (df + 1) + 1), df being the entries whose label or compact label contain the
  /// term.
  double idf(const std::string& term) const;
  /// Some entry's label, compact label, text or source contains `text`.
  bool contains(std::string_view text) const;
  /// Some label word equals `variant`, or starts with it and is at least two UTF-16
  /// units longer.
  bool names(std::string_view variant) const;

  /// The form under which a raw query term is searched: a stem that names a label word,
  /// else the term when it occurs anywhere, else a stem that occurs anywhere; nullopt
  /// when none does.
  std::optional<std::string> form(std::string_view term) const;

  explicit KnowledgeIndex(const KnowledgeGraph& graph);

 private:
  const KnowledgeGraph* graph_;
  std::vector<KnowledgeIndexEntry> entries_;
  std::size_t hubThreshold_ = 50;
  mutable std::mutex idfMutex_;
  mutable std::unordered_map<std::string, double> idfCache_;
};

}  // namespace tarvik
