#pragma once

#include "app/knowledge/knowledge_node_kind.hpp"
#include "platform/base/enum_names.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvik {

class KnowledgeIndex;

/// What became of a project's code-graph file "graphify-out/graph.json".
enum class GraphifyStatus {
  /// No such folder or file.
  absent,
  /// Read and merged into the graph.
  merged,
  /// The file, or its node or link count, is over the limits.
  tooLarge,
  /// It could not be read or parsed, or building with it failed.
  unreadable,
  /// Its schema version is newer than the one understood here.
  unsupported,
};

/// One node of a knowledge graph.
struct KnowledgeNode {
  /// Unique within a graph.
  std::string id{};
  /// A document's file name, a heading's title or the code graph's label.
  std::string label{};
  KnowledgeNodeKind kind = KnowledgeNodeKind::page;
  /// Project-relative, "/" separators.
  std::optional<std::string> sourceFile{};
  /// First line of the node in `sourceFile`, from 1.
  std::optional<int> line{};
  /// Last non-blank line of a markdown node's section.
  std::optional<int> endLine{};
  /// A markdown section's trimmed text (at most 4,000 UTF-16 units) or a code node's
  /// rationale; empty when there is none.
  std::string text{};

  bool operator==(const KnowledgeNode&) const = default;
};

/// A directed, typed edge between two nodes.
struct KnowledgeEdge {
  std::string source{};
  std::string target{};
  /// "contains", "references" or the code graph's own relation word.
  std::string relation{};
  KnowledgeConfidence confidence = KnowledgeConfidence::extracted;

  bool operator==(const KnowledgeEdge&) const = default;
};

/// One markdown document of a project: its project-relative path with "/" separators and
/// its whole text.
struct KnowledgeSource {
  std::string path{};
  std::string text{};

  bool operator==(const KnowledgeSource&) const = default;
};

/// The construction inputs of a `KnowledgeGraph`, all optional.
struct KnowledgeGraphParts {
  std::vector<KnowledgeNode> nodes{};
  std::vector<KnowledgeEdge> edges{};
  GraphifyStatus graphify = GraphifyStatus::absent;
  std::optional<std::string> graphifyVersion{};
};

/// An immutable graph of knowledge nodes and directed edges, safe to read from any
/// thread. Construction keeps one node per id (a later node replaces an earlier one in
/// its position) and drops self loops, edges whose ends are not nodes and repeats of
/// the same source, target and relation (the first one stays).
class KnowledgeGraph {
 public:
  /// One edge at a node and the node at its other end.
  struct Neighbor {
    const KnowledgeEdge* edge = nullptr;
    const std::string* other = nullptr;
  };

  /// The edges at one node in edge order, produced while iterating.
  class NeighborRange {
   public:
    class iterator {
     public:
      using value_type = Neighbor;
      using difference_type = std::ptrdiff_t;
      iterator() = default;
      iterator(const KnowledgeGraph* graph, const std::size_t* at, std::size_t node)
          : graph_(graph), at_(at), node_(node) {}
      Neighbor operator*() const;
      iterator& operator++() {
        ++at_;
        return *this;
      }
      iterator operator++(int) {
        auto copy = *this;
        ++at_;
        return copy;
      }
      bool operator==(const iterator& other) const { return at_ == other.at_; }

     private:
      const KnowledgeGraph* graph_ = nullptr;
      const std::size_t* at_ = nullptr;
      std::size_t node_ = 0;
    };

    NeighborRange() = default;
    NeighborRange(const KnowledgeGraph* graph, std::span<const std::size_t> positions, std::size_t node)
        : graph_(graph), positions_(positions), node_(node) {}
    iterator begin() const { return {graph_, positions_.data(), node_}; }
    iterator end() const { return {graph_, positions_.data() + positions_.size(), node_}; }
    std::size_t size() const { return positions_.size(); }
    bool empty() const { return positions_.empty(); }

   private:
    const KnowledgeGraph* graph_ = nullptr;
    std::span<const std::size_t> positions_{};
    std::size_t node_ = 0;
  };

  /// The empty graph.
  KnowledgeGraph();
  explicit KnowledgeGraph(KnowledgeGraphParts parts);

  KnowledgeGraph(const KnowledgeGraph& other);
  KnowledgeGraph(KnowledgeGraph&& other) noexcept;
  KnowledgeGraph& operator=(const KnowledgeGraph& other);
  KnowledgeGraph& operator=(KnowledgeGraph&& other) noexcept;
  ~KnowledgeGraph();

  bool isEmpty() const { return nodes_.empty(); }
  std::size_t length() const { return nodes_.size(); }
  /// The nodes in insertion order.
  const std::vector<KnowledgeNode>& nodes() const { return nodes_; }
  /// The kept edges in input order.
  const std::vector<KnowledgeEdge>& edges() const { return edges_; }
  GraphifyStatus graphify() const { return graphify_; }
  const std::optional<std::string>& graphifyVersion() const { return graphifyVersion_; }

  const KnowledgeNode* node(std::string_view id) const;
  /// The node's position in `nodes()`, or nullopt.
  std::optional<std::size_t> positionOf(std::string_view id) const;
  /// Positions in `edges()` of the edges at a node, ascending; empty for an unknown id or
  /// a node without edges.
  std::span<const std::size_t> adjacency(std::string_view id) const;
  /// Number of edges at the node; 0 for an unknown id.
  std::size_t degree(std::string_view id) const { return adjacency(id).size(); }
  std::size_t degreeAt(std::size_t position) const { return adjacency_[position].size(); }
  NeighborRange neighbors(std::string_view id) const;

 private:
  friend class KnowledgeIndex;

  // The search index of this graph object: built on first search, lives and dies with the
  // object, never copied or moved with it.
  struct IndexSlot {
    IndexSlot() = default;
    IndexSlot(const IndexSlot&) {}
    IndexSlot& operator=(const IndexSlot&) {
      index.reset();
      return *this;
    }
    std::mutex mutex;
    std::shared_ptr<const KnowledgeIndex> index;
  };

  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  std::vector<KnowledgeNode> nodes_;
  std::unordered_map<std::string, std::size_t, StringHash, std::equal_to<>> positions_;
  std::vector<std::vector<std::size_t>> adjacency_;
  std::vector<KnowledgeEdge> edges_;
  GraphifyStatus graphify_ = GraphifyStatus::absent;
  std::optional<std::string> graphifyVersion_;
  mutable IndexSlot indexSlot_;
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::GraphifyStatus> {
  static constexpr std::string_view type = "GraphifyStatus";
  static constexpr std::array<std::string_view, 5> values{"absent", "merged", "tooLarge", "unreadable",
                                                          "unsupported"};
};
