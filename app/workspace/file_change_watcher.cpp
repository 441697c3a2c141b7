#include "app/workspace/file_change_watcher.hpp"

#include "app/workspace/inotify_directory_watcher.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/crypto/content_hash.hpp"
#include "platform/fs/atomic_file.hpp"

#include <sys/stat.h>

#include <map>
#include <set>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

/// What the file system said about a document the last time we looked.
struct FileStatus {
  bool exists = false;
  mode_t type = 0;
  off_t size = 0;
  struct timespec modified {};
  struct timespec changed {};
  ino_t inode = 0;

  bool operator==(const FileStatus& o) const {
    return exists == o.exists && type == o.type && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec && inode == o.inode;
  }
};

FileStatus statusOf(const fs::path& file) {
  struct stat info {};
  FileStatus status;
  if (::stat(file.c_str(), &info) != 0) return status;
  status.exists = true;
  status.type = info.st_mode & S_IFMT;
  status.size = info.st_size;
  status.modified = info.st_mtim;
  status.changed = info.st_ctim;
  status.inode = info.st_ino;
  return status;
}

bool isNeverReported(const std::string& key) {
  return key == ".gitignore" || key == "pubspec.yaml" || key == ".tarvik/editor/run_configurations.json";
}

std::string folderOf(const std::string& key) {
  const auto slash = key.rfind('/');
  return slash == std::string::npos ? std::string(".") : key.substr(0, slash);
}

}  // namespace

std::string FileChange::toString() const {
  std::string out = "FileChange(" + path + ", " + std::string(platform::enumValueName(kind));
  if (newPath) out += " → " + *newPath;
  return out + ")";
}

struct FileChangeWatcher::State : std::enable_shared_from_this<State> {
  boost::asio::any_io_executor executor;
  /// The write decisions. Each holds this core until it lands.
  std::optional<platform::TaskSet> decisions;
  fs::path root;
  std::string rootText;
  std::shared_ptr<DirectoryWatcher> watcher;
  std::set<std::string> watched;
  std::map<std::string, int> folderCounts;
  std::map<std::string, platform::Subscription> folderWatches;
  std::map<std::string, std::string> expected;
  std::map<std::string, FileStatus> statuses;
  platform::Broadcast<FileChange> changes;
  bool changesOpen = true;
  bool disposed = false;

  fs::path fileOf(const std::string& key) const { return root / key; }

  /// The key of an absolute path strictly inside the root, or nothing.
  std::optional<std::string> keyOf(const std::string& absolute) const {
    const std::string normalized = fs::path(absolute).lexically_normal().string();
    if (normalized.size() <= rootText.size() + 1 || normalized.compare(0, rootText.size(), rootText) != 0 ||
        normalized[rootText.size()] != '/') {
      return std::nullopt;
    }
    return normalized.substr(rootText.size() + 1);
  }

  void emit(FileChange change) {
    if (disposed || !changesOpen || !watched.contains(change.path)) return;
    changes.emit(change);
  }

  void openFolder(const std::string& folder) {
    if (folderWatches.contains(folder)) return;
    const fs::path path = folder == "." ? root : root / folder;
    std::error_code error;
    if (!fs::is_directory(path, error)) return;
    DirectoryWatchHandlers handlers;
    std::weak_ptr<State> weak = shared_from_this();
    handlers.onEvent = [weak](const RawFileEvent& event) {
      if (auto self = weak.lock()) self->handle(event);
    };
    handlers.onRescan = [weak, folder](bool ended) {
      if (auto self = weak.lock()) self->rescan(folder, ended);
    };
    if (auto subscription = watcher->watch(path, std::move(handlers))) {
      folderWatches.emplace(folder, std::move(*subscription));
    }
  }

  void handle(const RawFileEvent& event) {
    if (disposed || event.isDirectory) return;
    const auto key = keyOf(event.path);
    // A file moved over a watched document replaces its content: another program's
    // atomic save. Judge it like a write of the document.
    if (event.kind == RawFileEventKind::moved && event.destination) {
      const auto target = keyOf(*event.destination);
      if (target && target != key && !isNeverReported(*target) && watched.contains(*target)) {
        decideWrite(*target);
      }
    }
    if (!key || isNeverReported(*key) || !watched.contains(*key)) return;
    switch (event.kind) {
      case RawFileEventKind::deleted:
        expected.erase(*key);
        statuses[*key] = statusOf(fileOf(*key));
        emit(FileChange{*key, FileChangeKind::deleted, std::nullopt});
        break;
      case RawFileEventKind::moved: {
        expected.erase(*key);
        statuses[*key] = statusOf(fileOf(*key));
        if (!event.destination) {
          emit(FileChange{*key, FileChangeKind::deleted, std::nullopt});
        } else {
          const auto target = keyOf(*event.destination);
          emit(FileChange{*key, FileChangeKind::moved, target ? *target : *event.destination});
        }
        break;
      }
      case RawFileEventKind::created:
      case RawFileEventKind::modified:
        decideWrite(*key);
        break;
    }
  }

  void decideWrite(const std::string& key) {
    if (!decisions) decisions.emplace(executor, "tarvik.workspace.watch");
    decisions->spawn(decideWriteAsync(shared_from_this(), key));
  }

  static awaitable<void> decideWriteAsync(std::shared_ptr<State> self, std::string key) {
    bool own = false;
    if (const auto it = self->expected.find(key); it != self->expected.end()) {
      const std::string announced = it->second;
      auto read = [file = self->fileOf(key)]() -> std::optional<std::string> {
        std::error_code error;
        if (!fs::exists(file, error)) return std::nullopt;
        try {
          return platform::contentHashOf(platform::readFileBytes(file)).hex();
        } catch (const std::exception&) {
          return std::nullopt;
        }
      };
      const auto hash = co_await platform::runOffLoop(std::move(read));
      if (self->disposed) co_return;
      if (hash && *hash == announced) {
        const auto now = self->expected.find(key);
        if (now != self->expected.end() && now->second == announced) self->expected.erase(now);
        own = true;
      }
    }
    if (self->disposed || !self->watched.contains(key)) co_return;
    self->statuses[key] = statusOf(self->fileOf(key));
    if (!own) self->emit(FileChange{key, FileChangeKind::modified, std::nullopt});
  }

  /// Events of `folder` may have been lost: compare each of its watched documents with
  /// what we saw last.
  void rescan(const std::string& folder, bool ended) {
    if (disposed) return;
    if (ended) folderWatches.erase(folder);
    std::vector<std::string> keys;
    for (const auto& key : watched) {
      if (folderOf(key) == folder) keys.push_back(key);
    }
    for (const auto& key : keys) {
      const auto now = statusOf(fileOf(key));
      const auto before = statuses[key];
      if (now == before) continue;
      statuses[key] = now;
      if (!now.exists) {
        expected.erase(key);
        emit(FileChange{key, FileChangeKind::deleted, std::nullopt});
      } else {
        decideWrite(key);
      }
    }
  }
};

FileChangeWatcher::FileChangeWatcher(boost::asio::any_io_executor executor, const fs::path& root,
                                     std::shared_ptr<DirectoryWatcher> watcher)
    : state_(std::make_shared<State>()) {
  state_->executor = executor;
  state_->root = fs::absolute(root).lexically_normal();
  if (state_->root.has_relative_path() && state_->root.filename().empty()) state_->root = state_->root.parent_path();
  state_->rootText = state_->root.string();
  state_->watcher = watcher ? std::move(watcher) : std::make_shared<InotifyDirectoryWatcher>(executor);
}

FileChangeWatcher::~FileChangeWatcher() {
  state_->disposed = true;
  state_->folderWatches.clear();
  state_->changes.close();
}

const fs::path& FileChangeWatcher::root() const { return state_->root; }

platform::Broadcast<FileChange>& FileChangeWatcher::changes() { return state_->changes; }

std::vector<std::string> FileChangeWatcher::watchedDocuments() const {
  return {state_->watched.begin(), state_->watched.end()};
}

awaitable<void> FileChangeWatcher::watchDocument(std::string relativePath) {
  auto& s = *state_;
  if (s.disposed) co_return;
  if (!s.watched.insert(relativePath).second) co_return;
  s.statuses[relativePath] = statusOf(s.fileOf(relativePath));
  const auto folder = folderOf(relativePath);
  ++s.folderCounts[folder];
  s.openFolder(folder);
}

awaitable<void> FileChangeWatcher::unwatchDocument(std::string relativePath) {
  auto& s = *state_;
  if (s.watched.erase(relativePath) == 0) co_return;
  s.expected.erase(relativePath);
  s.statuses.erase(relativePath);
  const auto folder = folderOf(relativePath);
  const auto it = s.folderCounts.find(folder);
  if (it == s.folderCounts.end() || it->second <= 1) {
    if (it != s.folderCounts.end()) s.folderCounts.erase(it);
    s.folderWatches.erase(folder);
  } else {
    --it->second;
  }
}

std::string FileChangeWatcher::expectHashAfterWrite(const std::string& relativePath, std::string contentHash) {
  state_->expected[relativePath] = contentHash;
  return contentHash;
}

awaitable<void> FileChangeWatcher::dispose() {
  auto& s = *state_;
  s.disposed = true;
  s.folderWatches.clear();
  s.folderCounts.clear();
  s.watched.clear();
  s.expected.clear();
  s.statuses.clear();
  s.changesOpen = false;
  s.changes.close();
  co_return;
}

}  // namespace tarvik
