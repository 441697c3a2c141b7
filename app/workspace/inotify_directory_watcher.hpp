#pragma once

#include "app/workspace/directory_watcher.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <cstddef>
#include <memory>

namespace tarvik {

/// The Linux directory watcher: one inotify instance read on the event loop, one watch
/// per folder up to a cap. Events that arrive within a short settling window are handled
/// together: a move out of a watched folder and into one is paired by its cookie into one
/// `moved` event, and repeated writes to one file become one `modified` event. A queue
/// overflow asks every folder's receiver to rescan.
class InotifyDirectoryWatcher final : public DirectoryWatcher {
 public:
  struct Options {
    std::size_t maxWatches = 4096;
    std::chrono::milliseconds settle{10};
  };

  /// Throws `std::system_error` when inotify is not available.
  InotifyDirectoryWatcher(boost::asio::any_io_executor executor, Options options);
  explicit InotifyDirectoryWatcher(boost::asio::any_io_executor executor)
      : InotifyDirectoryWatcher(std::move(executor), Options{}) {}
  ~InotifyDirectoryWatcher() override;

  std::optional<platform::Subscription> watch(const std::filesystem::path& folder,
                                              DirectoryWatchHandlers handlers) override;

  std::size_t watchCount() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tarvik
