#include "app/views/file_tree_outline.hpp"

#include <algorithm>

namespace tarvik::views {

std::string TarvikTreeNode::name() const {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> TarvikTreeNode::parentPath() const {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return std::nullopt;
  return path.substr(0, slash);
}

TarvikTreeOutline::TarvikTreeOutline(const std::vector<TarvikTreeNode>& topLevel) {
  rows_.reserve(topLevel.size());
  for (const TarvikTreeNode& node : topLevel) rows_.push_back({node, 0, false});
}

int TarvikTreeOutline::indexOf(const std::string& path) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].node.path == path) return static_cast<int>(i);
  return -1;
}

bool TarvikTreeOutline::expand(const std::string& path, const std::vector<TarvikTreeNode>& children) {
  const int index = indexOf(path);
  if (index < 0 || expanded_.contains(path) || rows_[index].node.kind != TarvikNodeKind::directory) return false;
  expanded_.insert(path);
  ++revision_;
  TarvikTreeRow& row = rows_[index];
  row.expanded = true;
  const int depth = row.depth + 1;
  std::vector<TarvikTreeRow> inserted;
  inserted.reserve(children.size());
  for (const TarvikTreeNode& child : children) inserted.push_back({child, depth, false});
  rows_.insert(rows_.begin() + index + 1, inserted.begin(), inserted.end());
  return true;
}

bool TarvikTreeOutline::collapse(const std::string& path) {
  const int index = indexOf(path);
  if (index < 0 || !expanded_.contains(path)) return false;
  expanded_.erase(path);
  ++revision_;
  rows_[index].expanded = false;
  const std::string prefix = path + "/";
  auto first = rows_.begin() + index + 1;
  auto last = std::find_if(first, rows_.end(), [&](const TarvikTreeRow& r) { return !r.node.path.starts_with(prefix); });
  rows_.erase(first, last);
  std::erase_if(expanded_, [&](const std::string& p) { return p.starts_with(prefix); });
  return true;
}

bool TarvikTreeOutline::collapseAll() {
  if (expanded_.empty()) return false;
  expanded_.clear();
  std::erase_if(rows_, [](const TarvikTreeRow& r) { return r.depth > 0; });
  for (TarvikTreeRow& r : rows_) r.expanded = false;
  ++revision_;
  return true;
}

}  // namespace tarvik::views
