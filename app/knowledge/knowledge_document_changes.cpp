#include "app/knowledge/knowledge_document_changes.hpp"

#include "app/workspace/directory_watcher.hpp"
#include "app/workspace/inotify_directory_watcher.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <system_error>

namespace tarvik {

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 10> kIgnoredNames{".git",  ".dart_tool", ".venv", "build", "node_modules",
                                                         "vendor", "Pods",       ".next", "dist",  "coverage"};
constexpr std::array<std::string_view, 18> kSourceExtensions{".dart", ".ts", ".tsx", ".js",   ".jsx",  ".py",
                                                             ".go",   ".rs", ".kt",  ".swift", ".java", ".cs",
                                                             ".sql",  ".c",  ".cc",  ".cpp",  ".h",    ".hpp"};

bool isIgnoredName(std::string_view name) {
  return std::find(kIgnoredNames.begin(), kIgnoredNames.end(), name) != kIgnoredNames.end();
}

bool isSourceName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string extension(name.substr(dot));
  for (auto& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return std::find(kSourceExtensions.begin(), kSourceExtensions.end(), extension) != kSourceExtensions.end();
}

std::string joinRelative(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

// The folders below `root` (relative, "" for the root itself), skipping ignored names and
// links; nullopt when there are more than `limit`.
std::optional<std::vector<std::string>> foldersOf(const fs::path& root, const std::string& start, std::size_t limit) {
  std::vector<std::string> folders{start};
  std::vector<std::string> pending{start};
  while (!pending.empty()) {
    const std::string folder = pending.back();
    pending.pop_back();
    std::error_code error;
    fs::directory_iterator it(folder.empty() ? root : root / folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
      std::error_code statusError;
      const auto status = it->symlink_status(statusError);
      if (statusError || !fs::is_directory(status)) continue;
      const std::string name = it->path().filename().string();
      if (isIgnoredName(name)) continue;
      const std::string relative = joinRelative(folder, name);
      folders.push_back(relative);
      if (folders.size() > limit) return std::nullopt;
      pending.push_back(relative);
    }
  }
  return folders;
}

}  // namespace

KnowledgeSourceSnapshot KnowledgeDocumentChanges::snapshotOf(const fs::path& root, std::size_t walkLimit,
                                                              const std::atomic<bool>& stop) {
  KnowledgeSourceSnapshot snapshot;
  std::vector<std::string> pending{""};
  std::size_t entries = 0;
  while (!pending.empty() && !stop) {
    const std::string folder = pending.back();
    pending.pop_back();
    std::error_code error;
    fs::directory_iterator it(folder.empty() ? root : root / folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
      if (stop || ++entries > walkLimit) {
        snapshot.complete = false;
        return snapshot;
      }
      const std::string name = it->path().filename().string();
      if (isIgnoredName(name)) continue;
      const auto type = it->symlink_status(error);
      if (error) break;
      const std::string relative = joinRelative(folder, name);
      if (fs::is_directory(type)) {
        pending.push_back(relative);
        continue;
      }
      if (!fs::is_regular_file(type) || !isSourceName(name)) continue;
      struct stat st {};
      if (::stat(it->path().c_str(), &st) != 0) {
        error = std::error_code(errno, std::generic_category());
        break;
      }
      if (!S_ISREG(st.st_mode)) continue;
      snapshot.files[relative] = KnowledgeFileStamp{
          .modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
          .size = static_cast<std::int64_t>(st.st_size)};
    }
    // A folder that could not be listed or an entry that could not be queried leaves the
    // rest of that folder out, and deletions cannot be inferred from this walk.
    if (error) snapshot.complete = false;
  }
  if (stop) snapshot.complete = false;
  return snapshot;
}

KnowledgeDocumentChanges::KnowledgeDocumentChanges(fs::path root, platform::Clock& clock,
                                                   boost::asio::any_io_executor executor)
    : KnowledgeDocumentChanges(std::move(root), clock, std::move(executor), nullptr, Options{}) {}

KnowledgeDocumentChanges::KnowledgeDocumentChanges(fs::path root, platform::Clock& clock,
                                                   boost::asio::any_io_executor executor,
                                                   std::unique_ptr<DirectoryWatcher> watcher, Options options)
    : root_(std::move(root)),
      clock_(clock),
      executor_(std::move(executor)),
      options_(options),
      watcher_(std::move(watcher)),
      tasks_(std::make_unique<platform::TaskSet>(executor_, "tarvik.knowledge.changes")) {
  if (!watcher_) {
    try {
      watcher_ = std::make_unique<InotifyDirectoryWatcher>(executor_);
    } catch (const std::system_error&) {
      watcher_.reset();
    }
  }
  if (watcher_) {
    tasks_->spawn(startWatching());
  } else {
    watchRefused_ = true;
    watchReady_ = true;
  }
  armRefresh();
}

KnowledgeDocumentChanges::~KnowledgeDocumentChanges() {
  if (!disposed_) dispose();
}

void KnowledgeDocumentChanges::dispose() {
  disposed_ = true;
  *stop_ = true;
  refreshTimer_.cancel();
  pollTimer_.cancel();
  dropWatches();
  tasks_->cancelAll();
  engine::ChangeNotifier::dispose();
}

void KnowledgeDocumentChanges::dropWatches() {
  for (auto& watch : watches_) watch.cancel();
  watches_.clear();
}

void KnowledgeDocumentChanges::armRefresh() {
  refreshTimer_ = clock_.callAfter(options_.refreshPeriod, platform::bindWeak(weak_.weak(), [](KnowledgeDocumentChanges& self) {
    if (self.disposed_) return;
    self.armRefresh();
    if (self.organizedAt_) self.notifyListeners();
  }));
}

void KnowledgeDocumentChanges::setActive(bool active) {
  pollTimer_.cancel();
  active_ = active;
  if (active && !disposed_) armPoll();
}

void KnowledgeDocumentChanges::armPoll() {
  pollTimer_ = clock_.callAfter(options_.pollPeriod, platform::bindWeak(weak_.weak(), [](KnowledgeDocumentChanges& self) {
    if (self.disposed_ || !self.active_) return;
    self.armPoll();
    self.tasks_->spawn(self.checkSources());
  }));
}

awaitable<void> KnowledgeDocumentChanges::startWatching() {
  const auto weak = weak_.weak();
  auto walk = [root = root_, limit = options_.maxWatchedFolders] { return foldersOf(root, "", limit); };
  auto folders = co_await platform::runOffLoop(std::move(walk));
  if (!weak || disposed_) co_return;
  if (folders) {
    for (const auto& folder : *folders) {
      watchFolder(folder);
      if (watchRefused_) break;
    }
  } else {
    watchRefused_ = true;
  }
  if (watchRefused_) dropWatches();
  watchReady_ = true;
  progress_.notifyAll();
}

awaitable<void> KnowledgeDocumentChanges::watchTree(std::string relativeFolder) {
  const auto weak = weak_.weak();
  auto walk = [root = root_, start = std::move(relativeFolder), limit = options_.maxWatchedFolders] {
    return foldersOf(root, start, limit);
  };
  auto folders = co_await platform::runOffLoop(std::move(walk));
  if (!weak || disposed_ || watchRefused_) co_return;
  if (!folders || watches_.size() + folders->size() > options_.maxWatchedFolders) {
    watchRefused_ = true;
    dropWatches();
    co_return;
  }
  for (const auto& folder : *folders) {
    watchFolder(folder);
    if (watchRefused_) break;
  }
  if (watchRefused_) dropWatches();
}

void KnowledgeDocumentChanges::watchFolder(const std::string& relativeFolder) {
  const auto weak = weak_.weak();
  DirectoryWatchHandlers handlers{
      .onEvent =
          [weak](const RawFileEvent& event) {
            if (weak) weak->onWatchEvent(event);
          },
      .onRescan =
          [weak](bool) {
            // Events may have been lost: compare the folder instead.
            if (weak && !weak->disposed_) weak->tasks_->spawn(weak->checkSources());
          },
  };
  auto watch = watcher_->watch(relativeFolder.empty() ? root_ : root_ / relativeFolder, std::move(handlers));
  if (!watch) {
    watchRefused_ = true;
    return;
  }
  watches_.push_back(std::move(*watch));
}

awaitable<void> KnowledgeDocumentChanges::watching() {
  while (!watchReady_) co_await progress_.wait();
}

void KnowledgeDocumentChanges::onWatchEvent(const RawFileEvent& event) {
  if (disposed_) return;
  if (event.isDirectory && event.kind != RawFileEventKind::deleted) {
    // A new folder gets watches of its own.
    if (event.kind == RawFileEventKind::created && !watchRefused_) {
      const fs::path relative = fs::path(event.path).lexically_relative(root_);
      bool ignored = relative.empty() || relative.is_absolute();
      for (const auto& segment : relative) ignored = ignored || segment == ".." || isIgnoredName(segment.string());
      if (!ignored) tasks_->spawn(watchTree(relative.generic_string()));
    }
    return;
  }
  std::vector<std::string> paths{event.path};
  if (event.kind == RawFileEventKind::moved && event.destination) paths.push_back(*event.destination);
  for (const auto& path : paths) {
    const fs::path relative = fs::path(path).lexically_relative(root_);
    if (relative.empty() || relative.is_absolute()) continue;
    bool skip = false;
    for (const auto& segment : relative) skip = skip || segment == ".." || isIgnoredName(segment.string());
    if (skip || !isSourceName(relative.filename().string())) continue;
    recordSource(relative.generic_string());
  }
}

void KnowledgeDocumentChanges::recordSource(const std::string& sourcePath) {
  bool grew = false;
  for (const auto& [document, content] : organized_) {
    auto& sources = stale_[document];
    if (std::find(sources.begin(), sources.end(), sourcePath) != sources.end()) continue;
    sources.push_back(sourcePath);
    grew = true;
  }
  if (grew) notifyListeners();
}

awaitable<void> KnowledgeDocumentChanges::seed() {
  seeding_ = true;
  const auto weak = weak_.weak();
  auto walk = [root = root_, limit = options_.walkLimit, stop = stop_] { return snapshotOf(root, limit, *stop); };
  auto snapshot = co_await platform::runOffLoop(std::move(walk));
  if (!weak || disposed_) co_return;
  sources_ = std::move(snapshot.files);
  complete_ = snapshot.complete;
  seeded_ = true;
  seeding_ = false;
  progress_.notifyAll();
}

awaitable<void> KnowledgeDocumentChanges::checkSources() {
  if (disposed_ || checking_) co_return;
  checking_ = true;
  const auto weak = weak_.weak();
  struct ClearChecking {
    platform::WeakPtr<KnowledgeDocumentChanges> weak;
    ~ClearChecking() {
      if (weak) weak->checking_ = false;
    }
  } clear{weak};

  if (!seeded_) {
    if (!seeding_) tasks_->spawn(seed());
    while (!seeded_) {
      co_await progress_.wait();
      if (!weak || disposed_) co_return;
    }
  }
  auto walk = [root = root_, limit = options_.walkLimit, stop = stop_] { return snapshotOf(root, limit, *stop); };
  auto snapshot = co_await platform::runOffLoop(std::move(walk));
  if (!weak || disposed_) co_return;

  for (const auto& [path, stamp] : snapshot.files) {
    const auto known = sources_.find(path);
    if (known == sources_.end() && !complete_) continue;
    if (known == sources_.end() || known->second != stamp) recordSource(path);
    if (disposed_) co_return;
  }
  if (snapshot.complete) {
    for (const auto& [path, stamp] : sources_) {
      if (!snapshot.files.contains(path)) recordSource(path);
      if (disposed_) co_return;
    }
    sources_ = std::move(snapshot.files);
    complete_ = true;
  } else {
    for (auto& [path, stamp] : snapshot.files) sources_[path] = stamp;
  }
}

void KnowledgeDocumentChanges::organized(const std::vector<KnowledgeDocument>& documents) {
  if (disposed_) return;
  std::map<std::string, std::string> next;
  for (const auto& document : documents) next[document.path] = document.content;
  for (auto it = stale_.begin(); it != stale_.end();) {
    const auto now = next.find(it->first);
    const auto before = organized_.find(it->first);
    const bool keep = now != next.end() && before != organized_.end() && before->second == now->second;
    it = keep ? std::next(it) : stale_.erase(it);
  }
  organized_ = std::move(next);
  organizedAt_ = clock_.wallNow();
  notifyListeners();
}

std::vector<std::string> KnowledgeDocumentChanges::sourcesFor(const std::string& documentPath) const {
  const auto found = stale_.find(documentPath);
  return found == stale_.end() ? std::vector<std::string>{} : found->second;
}

std::string knowledgeOrganizedAgo(platform::WallTime organizedAt, platform::WallTime now) {
  const auto elapsed = now - organizedAt;
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(elapsed).count();
  if (minutes < 1) return "방금";
  const auto hours = std::chrono::duration_cast<std::chrono::hours>(elapsed).count();
  if (hours < 1) return std::to_string(minutes) + "분 전";
  const auto days = hours / 24;
  if (days >= 1) return std::to_string(days) + "일 전";
  return std::to_string(hours) + "시간 전";
}

}  // namespace tarvik
