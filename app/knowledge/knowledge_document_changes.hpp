#pragma once

#include "app/knowledge/knowledge_repository.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable_fwd.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/wait_list.hpp"
#include "platform/async/weak_ptr.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

class DirectoryWatcher;
struct RawFileEvent;

/// The size and modification time of a source file.
struct KnowledgeFileStamp {
  std::int64_t modifiedNanoseconds = 0;
  std::int64_t size = 0;
  bool operator==(const KnowledgeFileStamp&) const = default;
};

/// The source files of a folder as one walk saw them; `complete` when the walk reached
/// everything.
struct KnowledgeSourceSnapshot {
  bool complete = true;
  std::map<std::string, KnowledgeFileStamp> files{};
};

/// Remembers, for each knowledge document organised by the knowledge page, which source
/// files of the project changed since. Changes come from a watch of every folder (one
/// inotify watch per folder, skipping dependency and build folders; polling alone when
/// the folders are too many or the watch is refused), from a 2-second poll of file sizes
/// and times while active, and from a check at every load. Markdown is not source: editing
/// a knowledge document never marks one stale. Walks run off the loop; everything else on
/// it. Notifies when the stale sets or the organisation time change, and every minute
/// while there is an organisation time, for its age text.
class KnowledgeDocumentChanges final : public engine::ChangeNotifier {
 public:
  struct Options {
    /// Directory entries one walk lists at most; past it the walk is incomplete.
    std::size_t walkLimit = 10000;
    /// Folders watched at most; with more, the tracker polls alone.
    std::size_t maxWatchedFolders = 4096;
    std::chrono::milliseconds pollPeriod{2000};
    std::chrono::milliseconds refreshPeriod{60000};
  };

  /// Watches through `watcher`, or through an inotify watcher of its own when none is
  /// given; without one (inotify unavailable) it polls alone.
  KnowledgeDocumentChanges(std::filesystem::path root, platform::Clock& clock, boost::asio::any_io_executor executor,
                           std::unique_ptr<DirectoryWatcher> watcher, Options options);
  KnowledgeDocumentChanges(std::filesystem::path root, platform::Clock& clock, boost::asio::any_io_executor executor);
  ~KnowledgeDocumentChanges() override;

  const std::filesystem::path& root() const { return root_; }

  /// Starts or stops the poll; the first poll runs one period after starting.
  void setActive(bool active);
  /// Compares the folder with the last known stamps and records changed, new and (after
  /// a complete walk) deleted sources. Returns at once when disposed or while another
  /// check runs. The first check seeds the stamps first.
  awaitable<void> checkSources();
  /// The documents just loaded become the organised set; stale sets of documents that
  /// are gone or were rewritten are dropped, the others kept.
  void organized(const std::vector<KnowledgeDocument>& documents);
  /// The changed sources recorded for a document, in the order first recorded.
  std::vector<std::string> sourcesFor(const std::string& documentPath) const;
  std::optional<platform::WallTime> organizedAt() const { return organizedAt_; }
  platform::WallTime now() const { return clock_.wallNow(); }

  /// Completes once the folder watches are in place (or known to be refused).
  awaitable<void> watching();
  bool isWatching() const { return !watches_.empty(); }

  void dispose() override;

  /// The walk of one folder for source files; stops early (incomplete) at `walkLimit`
  /// entries or when `stop` is set. Blocking: run it off the loop.
  static KnowledgeSourceSnapshot snapshotOf(const std::filesystem::path& root, std::size_t walkLimit,
                                            const std::atomic<bool>& stop);

 private:
  awaitable<void> seed();
  awaitable<void> startWatching();
  awaitable<void> watchTree(std::string relativeFolder);
  void watchFolder(const std::string& relativeFolder);
  void onWatchEvent(const RawFileEvent& event);
  void recordSource(const std::string& sourcePath);
  void armPoll();
  void armRefresh();
  void dropWatches();

  std::filesystem::path root_;
  platform::Clock& clock_;
  boost::asio::any_io_executor executor_;
  Options options_;
  std::unique_ptr<DirectoryWatcher> watcher_;
  std::vector<platform::Subscription> watches_;
  bool watchRefused_ = false;
  bool watchReady_ = false;
  platform::Subscription refreshTimer_;
  platform::Subscription pollTimer_;
  bool active_ = false;
  bool checking_ = false;
  bool complete_ = false;
  bool seeded_ = false;
  bool seeding_ = false;
  std::map<std::string, KnowledgeFileStamp> sources_;
  std::map<std::string, std::string> organized_;
  std::map<std::string, std::vector<std::string>> stale_;
  std::optional<platform::WallTime> organizedAt_;
  bool disposed_ = false;
  platform::WaitList progress_;
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<KnowledgeDocumentChanges> weak_{this};
};

/// "방금" under a minute (and for times ahead), then "N분 전", "N시간 전", "N일 전".
std::string knowledgeOrganizedAgo(platform::WallTime organizedAt, platform::WallTime now);

}  // namespace tarvik
