#include "app/run/source_tree_watch.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <map>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

/// The folders below `root`, without following links, at most `limit` of them.
std::vector<fs::path> foldersBelow(const fs::path& root, std::size_t limit) {
  std::vector<fs::path> folders;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator() && folders.size() < limit; it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path());
  }
  return folders;
}

class TreeWatch : public std::enable_shared_from_this<TreeWatch> {
 public:
  TreeWatch(boost::asio::any_io_executor executor, std::shared_ptr<DirectoryWatcher> watcher, std::size_t maxFolders,
            std::function<void(const std::string&)> onEvent)
      : executor_(std::move(executor)),
        watcher_(std::move(watcher)),
        maxFolders_(maxFolders),
        onEvent_(std::move(onEvent)),
        scans_(executor_, "tarvik.run.sources") {}

  bool open(const fs::path& root) {
    if (!watchFolder(root)) return false;
    scanBelow(root);
    return true;
  }

  void close() {
    closed_ = true;
    folders_.clear();
    scans_.cancelAll();
  }

 private:
  bool watchFolder(const fs::path& folder) {
    if (closed_ || folders_.contains(folder) || folders_.size() >= maxFolders_) return false;
    std::weak_ptr<TreeWatch> weak = weak_from_this();
    DirectoryWatchHandlers handlers{
        .onEvent = [weak](const RawFileEvent& event) {
          if (auto self = weak.lock()) self->changed(event);
        },
        .onRescan = [](bool) {},
    };
    auto subscription = watcher_->watch(folder, std::move(handlers));
    if (!subscription) return false;
    folders_.emplace(folder, std::move(*subscription));
    return true;
  }

  void changed(const RawFileEvent& event) {
    if (closed_) return;
    onEvent_(event.path);
    if (event.destination) onEvent_(*event.destination);
    const bool arrived = event.kind == RawFileEventKind::created || event.kind == RawFileEventKind::moved;
    if (event.isDirectory && arrived) {
      const fs::path folder = event.destination.value_or(event.path);
      if (watchFolder(folder)) scanBelow(folder);
    }
  }

  void scanBelow(const fs::path& folder) {
    // Holds the watch's core until the scan lands or the watch closes.
    scans_.spawn(scan(shared_from_this(), folder));
  }

  static awaitable<void> scan(std::shared_ptr<TreeWatch> self, fs::path folder) {
    auto list = [folder, limit = self->maxFolders_] { return foldersBelow(folder, limit); };
    const auto found = co_await platform::runOffLoop(std::move(list));
    for (const auto& child : found) self->watchFolder(child);
  }

  boost::asio::any_io_executor executor_;
  std::shared_ptr<DirectoryWatcher> watcher_;
  std::size_t maxFolders_;
  std::function<void(const std::string&)> onEvent_;
  std::map<fs::path, platform::Subscription> folders_;
  bool closed_ = false;
  platform::TaskSet scans_;
};

}  // namespace

PreviewSourceWatch::WatcherFactory sourceTreeWatcher(boost::asio::any_io_executor executor,
                                                     std::shared_ptr<DirectoryWatcher> watcher,
                                                     std::size_t maxFolders) {
  return [executor = std::move(executor), watcher = std::move(watcher), maxFolders](
             const fs::path& folder,
             std::function<void(const std::string&)> onEvent) -> std::optional<platform::Subscription> {
    auto tree = std::make_shared<TreeWatch>(executor, watcher, maxFolders, std::move(onEvent));
    if (!tree->open(folder)) return std::nullopt;
    return platform::Subscription([tree] { tree->close(); });
  };
}

}  // namespace tarvik
