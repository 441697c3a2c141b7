#include "app/shell/explorer_tree.hpp"

#include "app/search/tree_loader.hpp"
#include "app/search/tree_order_store.hpp"
#include "app/shell/explorer_loads.hpp"
#include "app/workspace/ignore_matcher.hpp"
#include "app/workspace/workspace_scanner.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/cancelled.hpp"
#include "platform/base/log.hpp"

#include <set>

namespace tarvik {

ExplorerTree::ExplorerTree(Options options) : options_(std::move(options)) {}

ExplorerTree::~ExplorerTree() { dispose(); }

void ExplorerTree::dispose() {
  if (isDisposed_) return;
  isDisposed_ = true;
  weak_.invalidate();
  ChangeNotifier::dispose();
}

void ExplorerTree::setScanner(std::shared_ptr<WorkspaceScanner> scanner) { scanner_ = std::move(scanner); }

void ExplorerTree::setIgnoreMatcher(std::shared_ptr<IgnoreMatcher> matcher) { matcher_ = std::move(matcher); }

void ExplorerTree::setOrderStore(std::shared_ptr<TreeOrderStore> store) { orderStore_ = std::move(store); }

void ExplorerTree::dropOutline() {
  if (!outline_) return;
  outline_.reset();
  notifyListeners();
}

const views::TarvikTreeRow* ExplorerTree::visibleRow(const std::string& path) const {
  if (!outline_) return nullptr;
  const int index = outline_->indexOf(path);
  return index < 0 ? nullptr : &outline_->rowsView()[static_cast<std::size_t>(index)];
}

void ExplorerTree::setSelectedPath(std::optional<std::string> path) {
  if (path == selectedPath_) return;
  selectedPath_ = std::move(path);
  notifyListeners();
}

void ExplorerTree::setFileActionBusy(bool busy) {
  if (busy == fileActionBusy_) return;
  fileActionBusy_ = busy;
  notifyListeners();
}

awaitable<std::vector<views::TarvikTreeNode>> ExplorerTree::loadTreeChildren(std::string folder) {
  auto weak = weak_.weak();
  // Held for the whole listing: a newer tree load may replace them meanwhile.
  const auto scanner = scanner_;
  const auto matcher = matcher_;
  if (!scanner) co_return std::vector<views::TarvikTreeNode>{};
  const auto listing = co_await scanner->children(folder);
  const auto* entries = std::get_if<DirectoryEntries>(&listing);
  if (!entries) co_return treeNodesOf(folder, listing);
  std::set<std::string> ignored;
  if (matcher) {
    std::vector<std::string> paths;
    std::set<std::string> directories;
    for (const auto& entry : entries->entries) {
      paths.push_back(entry.path);
      if (entry.isDirectory) directories.insert(entry.path);
    }
    ignored = co_await matcher->ignoredAmong(std::move(paths), std::move(directories));
  }
  DirectoryEntries kept;
  for (const auto& entry : entries->entries) {
    if (!ignored.contains(entry.path)) kept.entries.push_back(entry);
  }
  const DirectoryListing keptListing{std::move(kept)};
  auto nodes = treeNodesOf(folder, keptListing);
  // The store as it is now: the order of a load that replaced it meanwhile applies.
  if (const auto* self = weak.get(); self && self->orderStore_) co_return self->orderStore_->arrange(folder, nodes);
  co_return nodes;
}

awaitable<void> ExplorerTree::loadTreeRoot() {
  auto weak = weak_.weak();
  const auto nodes = co_await loadTreeChildren("");
  if (!weak) co_return;
  outline_ = std::make_unique<views::TarvikTreeOutline>(nodes);
  notifyListeners();
}

awaitable<void> ExplorerTree::refreshTreeAfterFileAction(std::optional<TreeMove> moved,
                                                         std::optional<std::string> revealDirectory) {
  auto weak = weak_.weak();
  std::vector<std::string> expanded;
  if (outline_) {
    for (const auto& path : outline_->expandedPaths()) expanded.push_back(path);
  }
  const auto reopen = expandedPathsAfterMove(expanded, moved, std::move(revealDirectory));
  const auto roots = co_await loadTreeChildren("");
  auto outline = std::make_unique<views::TarvikTreeOutline>(roots);
  // Parents come first, so nested folders open again below them.
  for (const auto& path : reopen) {
    const int index = outline->indexOf(path);
    if (index < 0) continue;
    const auto& row = outline->rowsView()[static_cast<std::size_t>(index)];
    if (row.expanded || row.node.kind != views::TarvikNodeKind::directory) continue;
    const auto children = co_await loadTreeChildren(path);
    outline->expand(path, children);
  }
  if (!weak) co_return;
  outline_ = std::move(outline);
  if (moved) selectedPath_ = selectionAfterMove(selectedPath_, moved->oldPath, moved->newPath);
  if (options_.loads) options_.loads->invalidateFileIndex();
  notifyListeners();
  if (options_.rebuilt) options_.rebuilt();
}

void ExplorerTree::collapseTree() {
  if (outline_ && outline_->collapseAll()) notifyListeners();
}

awaitable<void> ExplorerTree::refreshExplorer() {
  auto weak = weak_.weak();
  // Held across the wait: a newer tree load may replace it.
  if (const auto matcher = matcher_) co_await matcher->invalidate();
  if (!weak) co_return;
  bool failed = false;
  try {
    co_await refreshTreeAfterFileAction();
  } catch (const std::exception& error) {
    if (platform::isCancellation(std::current_exception())) throw;
    platform::logWarning("tarvik.workspace", std::string("the explorer could not be refreshed: ") + error.what());
    failed = true;
  }
  if (!failed || !weak) co_return;
  dropOutline();
  if (options_.loads) options_.loads->setNotice(kRefreshFailed, true);
}

}  // namespace tarvik
