#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvik::platform {

/// An owned file descriptor, closed when destroyed.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

/// What is at a name, looked at without following a link.
enum class BeneathEntryType { absent, regular, directory, symlink, other };

struct BeneathEntry {
  std::string name;
  BeneathEntryType type = BeneathEntryType::other;
  bool operator==(const BeneathEntry&) const = default;
};

enum class BeneathRename {
  /// Fails with EEXIST when something is at the new name.
  noReplace,
  /// Replaces a file at the new name.
  replace,
  /// Swaps the two entries; both must exist.
  exchange,
};

struct BeneathReplaceOptions {
  /// Permission bits of a new file (before the umask). An existing file keeps its own.
  mode_t newFileMode = 0666;
  /// Name of the temporary file beside the target; a default one is made when empty.
  std::string temporaryName;
  /// Test seam: called after the temporary file is written and flushed, just before the
  /// rename, and after the rename, before the directory is flushed.
  std::function<void(std::string_view stage)> onStage;
};

/// A directory, held open, below which every file operation stays: relative paths are
/// resolved from the held descriptor with `openat2(RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS)`
/// (or, where the kernel lacks it, one `O_NOFOLLOW` component at a time), so neither a
/// ".." nor a symbolic link anywhere on the way, also one swapped in by another process
/// after a path was checked, can lead outside or elsewhere. Relative paths use "/" and
/// must not hold empty, "." or ".." segments, nor a NUL byte (EINVAL); the empty text
/// names the directory itself.
///
/// Every call blocks on the disk: run it off the event loop. Errors are
/// `std::filesystem::filesystem_error` carrying the errno; a symbolic link met on the
/// way fails with ELOOP (or ENOTDIR), an escape with EXDEV. Thread-safe: the held
/// descriptor is only read.
class BeneathDirectory {
 public:
  /// Opens `root`, which must be an existing directory (a link at `root` itself is
  /// followed: callers pass a resolved path).
  static std::shared_ptr<BeneathDirectory> open(const std::filesystem::path& root);

  ~BeneathDirectory();
  BeneathDirectory(const BeneathDirectory&) = delete;
  BeneathDirectory& operator=(const BeneathDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// The absolute path of a relative one (for messages and records only).
  std::filesystem::path absolute(std::string_view relative) const;

  /// `openat2` below the directory with `flags` (O_CLOEXEC and O_NOFOLLOW are added).
  UniqueFd openAt(std::string_view relative, int flags, mode_t mode = 0) const;
  /// A directory opened for reading (and for `*at` calls and fsync).
  UniqueFd openDirectory(std::string_view relative) const;
  /// Creates the missing directories of `relative` and opens the last one. Each new
  /// directory is flushed into its parent.
  UniqueFd createDirectories(std::string_view relative) const;

  /// The entry's status without following a link at the last name; nullopt when nothing
  /// is there. A file or a link on the way, where a directory should be, fails (ENOTDIR,
  /// ELOOP): the path is occupied, not free.
  std::optional<struct stat> status(std::string_view relative) const;
  BeneathEntryType typeOf(std::string_view relative) const;

  /// The whole content of a regular file (a link at the last name fails with ELOOP).
  std::string readFile(std::string_view relative) const;

  /// Replaces the file's content durably: a temporary file beside it (created with
  /// O_EXCL, given the old file's permission bits) is written and flushed, renamed over
  /// the target and the directory flushed. Missing parent directories are created. A
  /// symbolic link or a directory at the target is refused (ELOOP, EISDIR), never
  /// replaced. On failure the temporary file is removed and the target untouched.
  void replaceFile(std::string_view relative, std::string_view bytes,
                   const BeneathReplaceOptions& options = {}) const;

  /// Creates a new file with O_EXCL (EEXIST when anything has the name), writes and
  /// flushes it and its directory. On failure a file created here is removed.
  void createFile(std::string_view relative, std::string_view bytes, mode_t mode = 0666) const;

  /// Renames with `renameat2`, then flushes the directory of `to` and, unless
  /// `syncSource` is false, that of `from`. Missing parent directories of `to` are
  /// created. `replace` refuses a symbolic link at `to` (ELOOP) rather than replace it.
  void rename(std::string_view from, std::string_view to, BeneathRename mode, bool syncSource = true) const;

  /// Creates one directory (its parent must exist; EEXIST when the name is taken) and
  /// flushes its parent.
  void createDirectory(std::string_view relative, mode_t mode = 0777) const;

  /// Removes a file (or link); false when nothing was there. The directory is flushed
  /// unless `syncParent` is false (for files whose removal need not survive a crash).
  bool removeFile(std::string_view relative, bool syncParent = true) const;
  /// Removes an empty directory; false when nothing was there.
  bool removeDirectory(std::string_view relative) const;
  /// Removes a directory tree without following links.
  void removeTree(std::string_view relative) const;

  /// The entries of a directory (not "." and ".."), unsorted.
  std::vector<BeneathEntry> list(std::string_view relative) const;

  /// Flushes a directory's entries to disk.
  void syncDirectory(std::string_view relative) const;

  /// Test seam: resolve one component at a time even where `openat2` exists.
  static void forceComponentWalkForTesting(bool force);

 private:
  BeneathDirectory(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  UniqueFd openParent(std::string_view relative, std::string& leaf, bool create) const;

  std::filesystem::path path_;
  int fd_;
};

/// Splits "a/b/c" into "a/b" and "c" ("" and "c" for "c").
std::pair<std::string_view, std::string_view> splitParent(std::string_view relative);

/// Joins two relative paths with "/" (either may be empty).
std::string joinRelative(std::string_view parent, std::string_view child);

}  // namespace tarvik::platform
