#pragma once

#include "platform/fs_beneath/beneath_directory.hpp"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// A new file of a durable write (write, flush, rename, flush of the folder) taken one
/// step at a time, so that a commit can write all of its files before it flushes any,
/// and flush them all before it renames any: the disk then commits each step of all the
/// files at once rather than one file after another. Its writeback starts as it is
/// written. Until it is renamed, destroying it removes it.
class StagedFile {
 public:
  /// Creates `name` in `folder` (O_EXCL, with `mode` before the umask, or exactly
  /// `exactMode` when given) and writes `bytes`. `path` names the file in errors.
  StagedFile(platform::UniqueFd folder, std::string name, std::string_view bytes, std::filesystem::path path,
             std::optional<mode_t> exactMode = std::nullopt, mode_t mode = 0666);
  StagedFile(StagedFile&&) noexcept = default;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();

  /// Makes the content durable.
  void flush() const;
  /// Renames the file within its folder, replacing what has `name`. The rename is
  /// durable once `syncFolder` has run.
  void rename(const std::string& name);
  void syncFolder() const;
  /// Removes the name the file has now, but keeps it open: on a disk that frees blocks
  /// slowly, the freeing then happens when the descriptor is closed, off the path of the
  /// caller that hands it on. Missing is not an error.
  platform::UniqueFd unlinkKeepingOpen();

  int fd() const { return fd_.get(); }
  int folder() const { return folder_.get(); }

 private:
  [[noreturn]] void fail(const char* what) const;

  platform::UniqueFd folder_;
  std::string name_;
  std::filesystem::path path_;
  platform::UniqueFd fd_;
  /// False once the file has a name it keeps, or no longer has one.
  bool removeOnDestroy_ = true;
};

}  // namespace tarvik
