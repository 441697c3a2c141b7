#pragma once

#include <cstdint>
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

  /// Where a list of terms occurs, read from the index's words rather than by testing
  /// every entry.
  struct TermMatches {
    /// In graph order, every entry for which some term occurs in its compact label,
    /// source or text, or equals its id, or whose id equals `phrase`. No other entry can
    /// score for these terms.
    std::vector<std::size_t> positions;
    /// Per term, per entry position: `kInCompact`, `kInSource` and `kInText` for the
    /// fields that contain the term.
    std::vector<std::vector<std::uint8_t>> fields;
  };
  static constexpr std::uint8_t kInCompact = 1;
  static constexpr std::uint8_t kInSource = 2;
  static constexpr std::uint8_t kInText = 4;
  /// The matches of `terms`, or nullopt when some term is not a single letter-and-number
  /// word (the index's words answer only for those: such a term, found in a text, lies
  /// within one of its words).
  std::optional<TermMatches> matchesOf(const std::vector<std::string>& terms, std::string_view phrase) const;

  explicit KnowledgeIndex(const KnowledgeGraph& graph);

 private:
  const KnowledgeGraph* graph_;
  /// A word is a term the index answers for by its words.
  static bool isWord(std::string_view term);
  /// Calls `found(entry position, fields)` for every entry whose compact label, source or
  /// text holds a word that contains the word `term`: once per such word of the entry.
  template <class Found>
  void forEachHolder(std::string_view term, Found&& found) const;

  std::vector<KnowledgeIndexEntry> entries_;
  /// The distinct letter-and-number words of every entry's compact label, source and
  /// text, each followed by a NUL, so that one substring search finds every word that
  /// contains a term.
  std::string vocabulary_;
  /// Where each word of `vocabulary_` starts, ascending.
  std::vector<std::uint32_t> wordStarts_;
  /// Per word, the entries holding it: (position << 3) | fields, in graph order.
  std::vector<std::vector<std::uint32_t>> holders_;
  /// Entries with a field that is not UTF-8, whose words cannot be trusted: tested whole.
  std::vector<std::size_t> untrusted_;
  /// Entry positions by lower-cased id.
  std::unordered_map<std::string, std::vector<std::size_t>> byId_;
  std::size_t hubThreshold_ = 50;
  mutable std::mutex idfMutex_;
  mutable std::unordered_map<std::string, double> idfCache_;
};

}  // namespace tarvik
