#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/base/enum_names.hpp"
#include "platform/fs_beneath/beneath_directory.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace tarvik {

/// How often a file operation that another program briefly blocks is tried: 5 times,
/// 20 ms apart. One fixed value; every policy equals every other.
struct ReplaceRetryPolicy {
  int attempts = 5;
  std::chrono::milliseconds delay{20};
  bool operator==(const ReplaceRetryPolicy&) const { return true; }
  std::string toString() const;
};

enum class ReplaceFailureKind {
  /// The entry stayed busy through every attempt.
  transient,
  /// Waiting cannot help: a folder, a read-only file, or not a locking error.
  conflict,
};

/// A replacement, rename or removal that failed for good.
class ReplaceFailure : public std::runtime_error {
 public:
  ReplaceFailure(ReplaceFailureKind kind, std::string path, std::string message, int attempts);
  ReplaceFailureKind kind() const { return kind_; }
  const std::string& path() const { return path_; }
  const std::string& message() const { return message_; }
  int attempts() const { return attempts_; }

 private:
  ReplaceFailureKind kind_;
  std::string path_;
  std::string message_;
  int attempts_;
};

/// Errors that another program's momentary hold on a file causes on Linux (the
/// counterpart of a sharing violation): the entry is busy.
bool isSharingError(int error);
/// The counterpart of access denied: waiting may help unless the entry is a folder or
/// has no write permission at all.
bool isAccessError(int error);

/// Reads a whole file below `root`, retrying while it is busy; other errors, and the
/// error of the last attempt, pass through unchanged.
awaitable<std::string> readFileWithRetry(std::shared_ptr<platform::BeneathDirectory> root, std::string relative,
                                         ReplaceRetryPolicy policy = {});

/// Replaces a file's content atomically (temporary file beside it, missing folders
/// created); `ReplaceFailure` with the file's path.
awaitable<void> replaceWithRetryFrom(std::shared_ptr<platform::BeneathDirectory> root, std::string relative,
                                     std::string bytes, ReplaceRetryPolicy policy = {},
                                     platform::BeneathReplaceOptions options = {});

/// Renames a file (never over an existing entry unless `mode` says so); `ReplaceFailure`
/// with the new path.
awaitable<void> replaceWithRetry(std::shared_ptr<platform::BeneathDirectory> root, std::string from, std::string to,
                                 platform::BeneathRename mode = platform::BeneathRename::noReplace,
                                 ReplaceRetryPolicy policy = {});

/// Removes a file when it exists; `ReplaceFailure` with the file's path.
awaitable<void> removeWithRetry(std::shared_ptr<platform::BeneathDirectory> root, std::string relative,
                                ReplaceRetryPolicy policy = {});

/// The shared retry of the three above: runs `operation` off the loop up to the policy's
/// attempts, classifying file-system errors by the entry at `failurePath`.
awaitable<void> retryFileOperation(std::shared_ptr<platform::BeneathDirectory> root, std::string failurePath,
                                   std::function<void()> operation, ReplaceRetryPolicy policy = {});

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::ReplaceFailureKind> {
  static constexpr std::string_view type = "ReplaceFailureKind";
  static constexpr std::array<std::string_view, 2> values{"transient", "conflict"};
};
