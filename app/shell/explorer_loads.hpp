#pragma once

#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::platform {
class Clock;
}  // namespace tarvik::platform

namespace tarvik {

class IgnoreMatcher;
class WorkspaceScanner;

/// Every file of the folder that the ignore rules keep, walking folder by folder: the
/// root's files first, then the subtrees of its folders from the last one listed.
/// Unreadable folders are skipped. The next folders are listed ahead while one is taken.
awaitable<std::vector<std::string>> searchableFiles(std::shared_ptr<const WorkspaceScanner> scanner,
                                                    std::shared_ptr<IgnoreMatcher> matcher);
/// How many folders the walk lists ahead of the one it takes.
inline constexpr std::size_t kFoldersListedAhead = 8;

/// The selection after `from` was moved to `to`: a selection at `from` or below it moves
/// along; any other (also one that only shares a prefix, "srcx" for "src") stays.
std::optional<std::string> selectionAfterMove(const std::optional<std::string>& selected, const std::string& from,
                                              const std::string& to);

/// The explorer's two competing loads: the tree load, failed by a watchdog after 15 s
/// and made stale by any newer load; and the name index, built only while names are
/// found and dropped when the find text empties. Only the current generation's result
/// applies. Loop thread only.
class ExplorerLoads final : public engine::ChangeNotifier {
 public:
  static constexpr std::chrono::seconds kTreeLoadTimeout{15};
  static constexpr const char* kTreeLoadTimedOut = "15초 안에 읽기를 마치지 못했습니다";
  static constexpr const char* kFileIndexFailed = "파일 목록을 읽지 못했습니다";

  using TreeRead = std::function<awaitable<void>(std::uint64_t generation)>;
  using IndexBuild = std::function<awaitable<std::vector<std::string>>()>;

  /// `clock` must outlive the loads.
  ExplorerLoads(boost::asio::any_io_executor executor, platform::Clock& clock);
  ~ExplorerLoads() override;

  /// Starts a new tree load; `read` should check `isCurrentTreeLoad` after each wait. A
  /// failure of `read` becomes the load error of its generation.
  awaitable<void> openWorkspaceTree(TreeRead read);
  bool isCurrentTreeLoad(std::uint64_t generation) const { return !isDisposed_ && generation == treeGeneration_; }
  /// Records `message` as the load error when `generation` is current.
  void failTreeLoad(std::uint64_t generation, std::string message);
  void clearTreeLoadError();
  const std::optional<std::string>& treeLoadError() const { return treeLoadError_; }

  /// Builds the index when there is none and no build runs.
  void ensureFileIndex(IndexBuild build);
  void invalidateFileIndex();
  const std::optional<std::vector<std::string>>& fileIndex() const { return fileIndex_; }
  bool fileIndexLoading() const { return fileIndexLoading_; }
  std::uint64_t fileIndexGeneration() const { return indexGeneration_; }

  /// The last load step's one-line result, and whether it is an error.
  const std::optional<std::string>& notice() const { return notice_; }
  bool noticeIsError() const { return noticeIsError_; }
  void setNotice(std::optional<std::string> notice, bool isError);

  void dispose() override;

 private:
  platform::Clock& clock_;
  std::uint64_t treeGeneration_ = 0;
  std::uint64_t indexGeneration_ = 0;
  platform::Subscription watchdog_;
  std::optional<std::string> treeLoadError_;
  std::optional<std::vector<std::string>> fileIndex_;
  bool fileIndexLoading_ = false;
  std::optional<std::string> notice_;
  bool noticeIsError_ = false;
  bool isDisposed_ = false;
  platform::TaskSet tasks_;
  platform::WeakPtrFactory<ExplorerLoads> weak_{this};
};

}  // namespace tarvik
