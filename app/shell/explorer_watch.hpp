#pragma once

#include "platform/async/subscription.hpp"
#include "platform/async/weak_ptr.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace tarvik::platform {
class Clock;
}

namespace tarvik {

class DirectoryWatcher;
struct RawFileEvent;

/// Tells the explorer when entries appear in, vanish from or move between the folders it
/// shows, because of something other than its own file actions (another program, a
/// terminal, git, an agent). Watches the root and each open folder of the tree, not
/// recursively; a burst of events becomes one `changed` call after a short quiet time.
/// Edits of a file's content do not count: the tree shows names, not contents. Loop
/// thread only.
class ExplorerWatch {
 public:
  static constexpr std::chrono::milliseconds kQuietTime{250};

  struct Options {
    boost::asio::any_io_executor executor{};
    std::filesystem::path root;
    /// Must outlive the watch.
    platform::Clock* clock = nullptr;
    /// Watches through this one, or through an inotify watcher of its own when none is
    /// given; without any (inotify unavailable) nothing is watched.
    std::shared_ptr<DirectoryWatcher> watcher{};
    /// The tree should be read again.
    std::function<void()> changed{};
    std::chrono::milliseconds quietTime = kQuietTime;
  };

  explicit ExplorerWatch(Options options);
  ~ExplorerWatch();
  ExplorerWatch(const ExplorerWatch&) = delete;
  ExplorerWatch& operator=(const ExplorerWatch&) = delete;

  /// Watches the root and exactly these folders (slash-separated paths from the root);
  /// folders that cannot be watched are skipped.
  void watchFolders(const std::set<std::string>& folders);
  std::set<std::string> watchedFolders() const;
  /// Stops every watch and the pending call; nothing is reported afterwards.
  void dispose();

 private:
  void onEvent(const RawFileEvent& event);
  void schedule();

  Options options_;
  std::map<std::string, platform::Subscription> watches_;
  platform::Subscription timer_;
  bool disposed_ = false;
  platform::WeakPtrFactory<ExplorerWatch> weak_{this};
};

}  // namespace tarvik
