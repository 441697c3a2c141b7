#include "app/shell/explorer_watch.hpp"

#include "app/workspace/directory_watcher.hpp"
#include "app/workspace/inotify_directory_watcher.hpp"
#include "platform/async/clock.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <system_error>

namespace tarvik {

ExplorerWatch::ExplorerWatch(Options options) : options_(std::move(options)) {
  if (!options_.clock) throw platform::ArgumentError("clock", "is required");
}

ExplorerWatch::~ExplorerWatch() { dispose(); }

void ExplorerWatch::watchFolders(const std::set<std::string>& folders) {
  if (disposed_) return;
  if (!options_.watcher) {
    try {
      options_.watcher = std::make_shared<InotifyDirectoryWatcher>(options_.executor);
    } catch (const std::system_error& error) {
      platform::logWarning("tarvik.workspace", std::string("the explorer cannot watch the folder: ") + error.what());
      disposed_ = true;
      return;
    }
  }
  std::set<std::string> wanted = folders;
  wanted.insert("");
  for (auto it = watches_.begin(); it != watches_.end();) {
    it = wanted.contains(it->first) ? std::next(it) : watches_.erase(it);
  }
  for (const auto& folder : wanted) {
    if (watches_.contains(folder)) continue;
    const auto path = folder.empty() ? options_.root : options_.root / folder;
    auto weak = weak_.weak();
    auto watch = options_.watcher->watch(
        path, DirectoryWatchHandlers{.onEvent =
                                         [weak](const RawFileEvent& event) {
                                           if (weak) weak->onEvent(event);
                                         },
                                     .onRescan =
                                         [weak](bool) {
                                           if (weak) weak->schedule();
                                         }});
    if (watch) watches_.emplace(folder, std::move(*watch));
  }
}

std::set<std::string> ExplorerWatch::watchedFolders() const {
  std::set<std::string> out;
  for (const auto& [folder, watch] : watches_) out.insert(folder);
  return out;
}

void ExplorerWatch::onEvent(const RawFileEvent& event) {
  // A file whose content changed keeps its row; a folder's own modification is the
  // system's note that its entries changed, which the entry events report already.
  if (event.kind == RawFileEventKind::modified) return;
  schedule();
}

void ExplorerWatch::schedule() {
  if (disposed_) return;
  timer_ = options_.clock->callAfter(options_.quietTime, [weak = weak_.weak()] {
    if (!weak || weak->disposed_) return;
    weak->timer_.release();
    if (weak->options_.changed) weak->options_.changed();
  });
}

void ExplorerWatch::dispose() {
  disposed_ = true;
  timer_ = {};
  watches_.clear();
}

}  // namespace tarvik
