#include "app/shell/explorer_file_actions.hpp"

#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_session_bloc.hpp"
#include "app/editor/web/monaco_history.hpp"
#include "app/search/tree_order_store.hpp"
#include "app/shell/explorer_loads.hpp"
#include "app/shell/explorer_tree.hpp"
#include "app/workspace/human_edit_writer.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/shared_result.hpp"

#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <exception>

namespace tarvik {

namespace {

TreeOrderPosition fileActionOrderPosition(CoreTreeDropPosition position) {
  switch (position) {
    case CoreTreeDropPosition::before: return TreeOrderPosition::before;
    case CoreTreeDropPosition::inside: return TreeOrderPosition::first;
    case CoreTreeDropPosition::after: return TreeOrderPosition::after;
  }
  return TreeOrderPosition::first;
}

std::string fileActionFolderName(const views::TarvikTreeNode& folder) {
  return folder.path.empty() ? std::string(ExplorerFileActions::kWorkspaceName) : folder.name();
}

std::string fileActionJoin(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

bool fileActionLists(const std::vector<views::TarvikTreeNode>& nodes, const std::string& path) {
  return std::any_of(nodes.begin(), nodes.end(), [&](const views::TarvikTreeNode& n) { return n.path == path; });
}

std::string fileActionBytesText(const pellant::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

/// Clears the tree's busy flag however the action ends, unless the actions are gone.
class FileActionBusyScope {
 public:
  FileActionBusyScope(ExplorerTree& tree, platform::WeakPtr<ExplorerFileActions> alive) : tree_(tree), alive_(std::move(alive)) {
    tree_.setFileActionBusy(true);
  }
  ~FileActionBusyScope() {
    if (alive_) tree_.setFileActionBusy(false);
  }
  FileActionBusyScope(const FileActionBusyScope&) = delete;
  FileActionBusyScope& operator=(const FileActionBusyScope&) = delete;

 private:
  ExplorerTree& tree_;
  platform::WeakPtr<ExplorerFileActions> alive_;
};

}  // namespace

std::string pickedFileName(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

ExplorerFileActions::ExplorerFileActions(Options options) : options_(std::move(options)) {}

ExplorerFileActions::~ExplorerFileActions() = default;

HumanEditWriter* ExplorerFileActions::writer() const { return options_.writer ? options_.writer() : nullptr; }

void ExplorerFileActions::setNotice(std::string notice, bool isError) { options_.loads->setNotice(std::move(notice), isError); }

void ExplorerFileActions::failRebuild() {
  options_.tree->dropOutline();
  setNotice(kRefreshFailed, true);
}

std::string ExplorerFileActions::renamedPathOf(const views::TarvikTreeNode& node, const std::string& newName) {
  const auto parent = node.parentPath();
  return parent ? *parent + "/" + newName : newName;
}

awaitable<void> ExplorerFileActions::pickExplorerFiles() {
  ExplorerTree& tree = *options_.tree;
  if (!options_.folder || tree.fileActionBusy() || !options_.pickFiles) co_return;
  const std::filesystem::path folder = *options_.folder;

  const views::TarvikTreeNode root{.path = "", .kind = views::TarvikNodeKind::directory};
  std::optional<views::TarvikTreeNode> selected;
  if (tree.selectedPath()) {
    if (const auto* row = tree.visibleRow(*tree.selectedPath())) selected = row->node;
  }
  views::TarvikTreeNode receiving = root;
  if (selected && selected->kind == views::TarvikNodeKind::directory) {
    receiving = *selected;
  } else if (selected && selected->parentPath()) {
    if (const auto* row = tree.visibleRow(*selected->parentPath())) receiving = row->node;
  }
  const bool afterFile = selected && selected->kind == views::TarvikNodeKind::file;
  views::TarvikTreePlacement placement{.node = afterFile ? *selected : receiving,
                                       .parent = receiving,
                                       .position = afterFile ? CoreTreeDropPosition::after : CoreTreeDropPosition::inside};

  auto alive = weak_.weak();
  bool failed = false;
  try {
    const auto start = receiving.path.empty() ? folder : folder / receiving.path;
    // A copy, so a dialog still open when the actions go keeps its closure.
    const auto pick = options_.pickFiles;
    auto picked = co_await pick(start);
    if (alive && !picked.empty()) {
      std::vector<pellant::PellantItemRef> items;
      for (auto& file : picked) {
        // Named after the last "/" of the chosen path, whatever the dialog called it.
        file.name = pickedFileName(file.path);
        items.push_back(pellant::PellantItem::fromPlatformData(std::move(file), false));
      }
      co_await addFiles(std::move(items), std::move(placement));
    }
  } catch (const std::exception&) {
    failed = true;
  }
  if (failed && alive) setNotice(kPickerFailed, true);
}

awaitable<void> ExplorerFileActions::addFiles(std::vector<pellant::PellantItemRef> items,
                                              views::TarvikTreePlacement placement) {
  ExplorerTree& tree = *options_.tree;
  HumanEditWriter* writer = this->writer();
  if (!writer || tree.fileActionBusy() || items.empty()) co_return;
  if (placement.parent.kind != views::TarvikNodeKind::directory) {
    setNotice(kNotAFolder, true);
    co_return;
  }
  auto alive = weak_.weak();
  const FileActionBusyScope busy(tree, alive);
  const std::string folder = placement.parent.path;
  int added = 0;
  std::vector<std::string> addedPaths;
  std::vector<std::string> failures;
  bool failed = false;
  try {
    auto before = co_await tree.loadTreeChildren(folder);
    if (!alive) co_return;
    for (const auto& item : items) {
      const std::string name = item->name();
      std::optional<HumanFileMutationResult> result;
      try {
        const auto bytes = co_await item->readAsBytes();
        if (!alive) co_return;
        result = co_await writer->importBytes(folder, name, fileActionBytesText(bytes));
      } catch (const std::exception&) {
        result.reset();
      }
      if (!alive) co_return;
      if (!result) {
        failures.push_back(name + kUnreadableFile);
      } else if (const auto* applied = std::get_if<HumanFileMutationApplied>(&*result)) {
        ++added;
        addedPaths.push_back(applied->path);
      } else {
        failures.push_back(name + ": " + std::get<HumanFileMutationRejected>(*result).message);
      }
    }
    if (added > 0) {
      bool ordered = false;
      if (const auto store = tree.orderStore()) {
        ordered = co_await store->insertFiles(placement.node.path, folder, addedPaths,
                                              fileActionOrderPosition(placement.position), std::move(before));
        if (!alive) co_return;
      }
      if (!ordered) failures.push_back(kOrderNotSaved);
      std::optional<TreeMove> moved;
      std::optional<std::string> reveal = folder;
      co_await tree.refreshTreeAfterFileAction(std::move(moved), std::move(reveal));
    }
    if (!alive) co_return;
    if (!failures.empty()) {
      setNotice(std::to_string(added) + "개 추가, " + std::to_string(failures.size()) + "개 실패 — " + failures.front(),
                true);
    } else {
      setNotice(fileActionFolderName(placement.parent) + "에 " + std::to_string(added) + "개 파일 추가됨", false);
    }
  } catch (const std::exception&) {
    failed = true;
  }
  if (failed && alive) failRebuild();
}

awaitable<void> ExplorerFileActions::renameTreeNode(views::TarvikTreeNode node, std::string newName) {
  ExplorerTree& tree = *options_.tree;
  HumanEditWriter* writer = this->writer();
  if (!writer || tree.fileActionBusy() || node.path.empty()) co_return;
  auto alive = weak_.weak();
  const FileActionBusyScope busy(tree, alive);
  bool failed = false;
  try {
    co_await captureHistoryForRename(node.path, renamedPathOf(node, newName));
    if (!alive) co_return;
    const auto result = co_await writer->renameEntry(node.path, newName);
    if (!alive) co_return;
    if (const auto* refused = std::get_if<HumanFileMutationRejected>(&result)) {
      setNotice(kRenameRefused + refused->message, true);
      co_return;
    }
    const std::string newPath = std::get<HumanFileMutationApplied>(result).path;
    if (auto* session = options_.session ? options_.session() : nullptr) {
      co_await session->followRename(node.path, newPath);
      if (!alive) co_return;
    }
    bool ordered = true;
    if (const auto store = tree.orderStore()) {
      ordered = co_await store->followRename(node.path, newPath);
      if (!alive) co_return;
    }
    TreeMove moved{node.path, newPath};
    std::optional<std::string> reveal = node.parentPath().value_or("");
    co_await tree.refreshTreeAfterFileAction(std::move(moved), std::move(reveal));
    if (!alive) co_return;
    if (ordered) {
      setNotice(node.name() + " → " + newName + " 이름 바뀜", false);
    } else {
      setNotice(kRenamedOrderNotSaved, true);
    }
  } catch (const std::exception&) {
    failed = true;
  }
  if (failed && alive) failRebuild();
}

awaitable<void> ExplorerFileActions::captureHistoryForRename(std::string oldPath, std::string newPath) {
  auto* registry = options_.registry ? options_.registry() : nullptr;
  if (!registry || !options_.history) co_return;
  auto executor = co_await boost::asio::this_coro::executor;
  std::vector<platform::SharedResult<void>> captures;
  for (const auto& key : registry->openPathKeys()) {
    if (key != oldPath && !key.starts_with(oldPath + "/")) continue;
    captures.push_back(platform::SharedResult<void>::start(
        executor, options_.history->captureRename(key, newPath + key.substr(oldPath.size()))));
  }
  for (const auto& capture : captures) co_await capture.get();
}

bool ExplorerFileActions::canPlaceNode(const views::TarvikTreeNode& node, const views::TarvikTreePlacement& placement) const {
  const ExplorerTree& tree = *options_.tree;
  if (tree.fileActionBusy() || node.path.empty() || placement.node.path == node.path) return false;
  if (node.kind == views::TarvikNodeKind::unreadable || placement.parent.kind != views::TarvikNodeKind::directory) return false;
  if (!tree.orderStore()) return false;
  if (placement.position == CoreTreeDropPosition::inside) return placement.node.path == placement.parent.path;
  return placement.node.parentPath().value_or("") == placement.parent.path;
}

awaitable<void> ExplorerFileActions::placeTreeNode(views::TarvikTreeNode node, views::TarvikTreePlacement placement) {
  ExplorerTree& tree = *options_.tree;
  HumanEditWriter* writer = this->writer();
  const auto store = tree.orderStore();
  if (!store) {
    setNotice(kNoOrderStore, true);
    co_return;
  }
  if (!writer || !canPlaceNode(node, placement)) co_return;
  const std::string destination = placement.parent.path;
  const std::string source = node.parentPath().value_or("");
  const bool reorder = destination == source;
  const auto position = fileActionOrderPosition(placement.position);

  auto alive = weak_.weak();
  const FileActionBusyScope busy(tree, alive);
  bool failed = false;
  try {
    auto sourceChildren = co_await tree.loadTreeChildren(source);
    if (!alive) co_return;
    auto destinationChildren = sourceChildren;
    if (!reorder) {
      destinationChildren = co_await tree.loadTreeChildren(destination);
      if (!alive) co_return;
    }
    if (!fileActionLists(sourceChildren, node.path) ||
        (placement.position != CoreTreeDropPosition::inside && !fileActionLists(destinationChildren, placement.node.path))) {
      setNotice(kTreeChanged, true);
      co_return;
    }
    std::string newPath = node.path;
    if (!reorder) {
      co_await captureHistoryForRename(node.path, fileActionJoin(destination, node.name()));
      if (!alive) co_return;
      const auto result = co_await writer->move(node.path, destination);
      if (!alive) co_return;
      if (const auto* refused = std::get_if<HumanFileMutationRejected>(&result)) {
        setNotice(kMoveRefused + refused->message, true);
        co_return;
      }
      newPath = std::get<HumanFileMutationApplied>(result).path;
      if (auto* session = options_.session ? options_.session() : nullptr) {
        co_await session->followRename(node.path, newPath);
        if (!alive) co_return;
      }
    }
    const bool stored = co_await store->place(placement.node.path, std::move(destinationChildren), destination, newPath,
                                              position, node.path, std::move(sourceChildren));
    if (!alive) co_return;
    std::optional<TreeMove> moved;
    if (!reorder) moved = TreeMove{node.path, newPath};
    std::optional<std::string> reveal = destination;
    co_await tree.refreshTreeAfterFileAction(std::move(moved), std::move(reveal));
    if (!alive) co_return;
    if (stored) {
      setNotice(node.name() + " → " + fileActionFolderName(placement.parent) + " " + (reorder ? "순서 변경됨" : "이동됨"), false);
    } else {
      setNotice(reorder ? kOrderNotSaved : kMovedOrderNotSaved, true);
    }
  } catch (const std::exception&) {
    failed = true;
  }
  if (failed && alive) failRebuild();
}

}  // namespace tarvik
