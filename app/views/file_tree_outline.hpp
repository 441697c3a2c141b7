#pragma once

#include "app/design/core/tree/core_tree_node.hpp"

#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace tarvik::views {

/// `unreadable` stands for a folder that could not be listed.
enum class TarvikNodeKind { directory, file, unreadable };

/// The git state of a path, shown beside its row.
enum class TarvikChangeStatus { none, modified, added, deleted, untracked, conflicted };

/// One entry of the open folder, by its slash-separated path from the folder root (the
/// empty path is the root). Nodes are equal when path and kind are.
struct TarvikTreeNode {
  std::string path;
  TarvikNodeKind kind = TarvikNodeKind::file;
  /// Why an `unreadable` entry could not be read.
  std::optional<std::string> reason{};

  /// The text after the last "/", or the whole path.
  std::string name() const;
  /// The text before the last "/" when that "/" is not the first character; else none.
  std::optional<std::string> parentPath() const;
  std::string toString() const { return "TarvikTreeNode(" + path + ")"; }
  friend bool operator==(const TarvikTreeNode& a, const TarvikTreeNode& b) {
    return a.path == b.path && a.kind == b.kind;
  }
};

struct TarvikTreeRow {
  TarvikTreeNode node;
  int depth = 0;
  bool expanded = false;

  std::string toString() const { return "TarvikTreeRow(" + node.path + ", depth: " + std::to_string(depth) + ")"; }
  bool operator==(const TarvikTreeRow&) const = default;
};

/// Where a dragged node or dropped files go: the row at the drop, the folder that
/// receives, and the side of the row.
struct TarvikTreePlacement {
  TarvikTreeNode node;
  TarvikTreeNode parent;
  CoreTreeDropPosition position = CoreTreeDropPosition::inside;
  bool operator==(const TarvikTreePlacement&) const = default;
};

/// The visible rows of a folder's tree, depth first: an expanded folder's children
/// follow it one level deeper. `revision` rises by one with every change of the rows.
class TarvikTreeOutline {
 public:
  explicit TarvikTreeOutline(const std::vector<TarvikTreeNode>& topLevel);

  std::vector<TarvikTreeRow> rows() const { return rows_; }
  const std::vector<TarvikTreeRow>& rowsView() const { return rows_; }
  std::set<std::string> expandedPaths() const { return expanded_; }
  std::uint64_t revision() const { return revision_; }
  /// The first row with `path`, or -1.
  int indexOf(const std::string& path) const;

  /// Opens a shown, collapsed folder with `children`; false (and nothing changes) for a
  /// missing path, an expanded folder or a row that is not a folder.
  bool expand(const std::string& path, const std::vector<TarvikTreeNode>& children);
  /// Closes an expanded folder, dropping its descendants' rows and their expansion.
  bool collapse(const std::string& path);
  /// Leaves only the top-level rows, all closed; false when nothing was open.
  bool collapseAll();

 private:
  std::vector<TarvikTreeRow> rows_;
  std::set<std::string> expanded_;
  std::uint64_t revision_ = 0;
};

inline std::ostream& operator<<(std::ostream& out, const TarvikTreeNode& n) { return out << n.toString(); }
inline std::ostream& operator<<(std::ostream& out, const TarvikTreeRow& r) { return out << r.toString(); }

}  // namespace tarvik::views

template <>
struct std::hash<tarvik::views::TarvikTreeNode> {
  std::size_t operator()(const tarvik::views::TarvikTreeNode& n) const {
    return tarvik::platform::hashOf(n.path, n.kind);
  }
};

template <>
struct std::hash<tarvik::views::TarvikTreeRow> {
  std::size_t operator()(const tarvik::views::TarvikTreeRow& r) const {
    return tarvik::platform::hashOf(std::hash<tarvik::views::TarvikTreeNode>{}(r.node), r.depth, r.expanded);
  }
};

template <>
struct tarvik::platform::EnumNames<tarvik::views::TarvikNodeKind> {
  static constexpr std::string_view type = "TarvikNodeKind";
  static constexpr std::array<std::string_view, 3> values{"directory", "file", "unreadable"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::views::TarvikChangeStatus> {
  static constexpr std::string_view type = "TarvikChangeStatus";
  static constexpr std::array<std::string_view, 6> values{"none", "modified", "added", "deleted", "untracked",
                                                          "conflicted"};
};
