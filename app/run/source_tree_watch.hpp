#pragma once

#include "app/run/preview_source_watch.hpp"
#include "app/workspace/directory_watcher.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstddef>
#include <memory>

namespace tarvik {

/// Watches of whole folder trees over the system's directory watcher, for a preview's
/// source watch: the folder itself at once, the folders below it as soon as a scan off
/// the loop has found them, and folders that appear later when they appear. A tree
/// holds at most `maxFolders` watches. Loop thread only; the watcher must outlive the
/// watches.
PreviewSourceWatch::WatcherFactory sourceTreeWatcher(boost::asio::any_io_executor executor,
                                                     std::shared_ptr<DirectoryWatcher> watcher,
                                                     std::size_t maxFolders = 2000);

}  // namespace tarvik
