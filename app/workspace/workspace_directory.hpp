#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/fs_beneath/beneath_directory.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace tarvik {

/// The directory handle of a project root, opened on first use and shared by the
/// stores of that root, so that every file they touch is reached below it. Safe to use
/// from the worker threads that do the file work.
class WorkspaceDirectory {
 public:
  explicit WorkspaceDirectory(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }

  /// The open handle; throws the file-system error when the root cannot be opened (it is
  /// tried again on the next call).
  std::shared_ptr<platform::BeneathDirectory> handle() const;

 private:
  std::filesystem::path root_;
  mutable std::mutex mutex_;
  mutable std::shared_ptr<platform::BeneathDirectory> handle_;
};

/// The directory at `relative` below `root`, opened with one call when it exists and
/// otherwise created with its missing parents (each flushed as it is made).
platform::UniqueFd openOrCreateDirectory(const platform::BeneathDirectory& root, std::string_view relative);

/// The handle of `directory`, opened off the loop when it is not open yet.
awaitable<std::shared_ptr<platform::BeneathDirectory>> handleOf(std::shared_ptr<WorkspaceDirectory> directory);

/// Test seam: named points of the journalled commit path. A test installs one to stop
/// the process at a point; production code leaves it empty and pays one test of an
/// empty function per point. It is called on the thread that runs the step, mostly a
/// worker off the loop, so it must not touch loop state.
using CommitProbe = std::function<void(std::string_view point)>;

}  // namespace tarvik
