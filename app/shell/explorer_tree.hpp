#pragma once

#include "app/search/tree_expansion_after_move.hpp"
#include "app/views/file_tree_outline.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable_fwd.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

class ExplorerLoads;
class IgnoreMatcher;
class TreeOrderStore;
class WorkspaceScanner;

/// The explorer's tree of the open folder as the workbench keeps it: the scanner, ignore
/// matcher and manual order a tree load made, the visible outline, the selected path and
/// the busy flag of a running file action. Loop thread only.
///
/// The services are shared with the listings in flight, so one replaced by a newer load is
/// released when its listing ends, never cut off mid-way.
class ExplorerTree final : public engine::ChangeNotifier {
 public:
  struct Options {
    /// Drops the name index after a rebuild; must outlive the tree.
    ExplorerLoads* loads = nullptr;
    /// Runs after every rebuild (the debounced git-status refresh, and the name index
    /// while names are being found).
    std::function<void()> rebuilt{};
  };

  explicit ExplorerTree(Options options);
  ~ExplorerTree() override;

  void setScanner(std::shared_ptr<WorkspaceScanner> scanner);
  void setIgnoreMatcher(std::shared_ptr<IgnoreMatcher> matcher);
  /// None when the order could not be opened: the tree keeps the listing's order and
  /// entries cannot be moved or reordered.
  void setOrderStore(std::shared_ptr<TreeOrderStore> store);
  const std::shared_ptr<WorkspaceScanner>& scanner() const { return scanner_; }
  const std::shared_ptr<IgnoreMatcher>& ignoreMatcher() const { return matcher_; }
  const std::shared_ptr<TreeOrderStore>& orderStore() const { return orderStore_; }

  /// None before the first load and after a failed rebuild.
  views::TarvikTreeOutline* outline() const { return outline_.get(); }
  void dropOutline();
  /// The visible row showing `path`, or null.
  const views::TarvikTreeRow* visibleRow(const std::string& path) const;

  const std::optional<std::string>& selectedPath() const { return selectedPath_; }
  void setSelectedPath(std::optional<std::string> path);

  bool fileActionBusy() const { return fileActionBusy_; }
  void setFileActionBusy(bool busy);

  /// The entries of one folder that the ignore rules keep, in the manual order: the
  /// stored names first, then the rest as listed. Empty without a scanner; a folder that
  /// cannot be listed gives its one unreadable row.
  awaitable<std::vector<views::TarvikTreeNode>> loadTreeChildren(std::string folder);
  /// Replaces the outline by the root's entries, all closed.
  awaitable<void> loadTreeRoot();
  /// Rebuilds the outline from disk, opening again every folder that was open (renamed
  /// along with `moved`) and `revealDirectory` (by default the folder `moved` landed in);
  /// a selection at or below `moved`'s old path follows it. Failures are passed on and
  /// leave the outline as it was.
  awaitable<void> refreshTreeAfterFileAction(std::optional<TreeMove> moved = std::nullopt,
                                             std::optional<std::string> revealDirectory = std::nullopt);

  /// Closes every open folder of the outline.
  void collapseTree();
  /// The refresh button: reads the ignore rules again and rebuilds the outline keeping the
  /// open folders. A failed rebuild drops the outline and says so in the explorer's notice.
  awaitable<void> refreshExplorer();

  static constexpr const char* kRefreshFailed = "파일 목록을 갱신하지 못했습니다. 워크스페이스를 다시 열어 주세요";

  void dispose() override;

 private:
  Options options_;
  std::shared_ptr<WorkspaceScanner> scanner_;
  std::shared_ptr<IgnoreMatcher> matcher_;
  std::shared_ptr<TreeOrderStore> orderStore_;
  std::unique_ptr<views::TarvikTreeOutline> outline_;
  std::optional<std::string> selectedPath_;
  bool fileActionBusy_ = false;
  bool isDisposed_ = false;
  platform::WeakPtrFactory<ExplorerTree> weak_{this};
};

}  // namespace tarvik
