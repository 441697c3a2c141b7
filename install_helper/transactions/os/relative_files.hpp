#pragma once

#include "install_helper/transactions/os/unique_handle.hpp"

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ferrow::transactions {

/// What the helper remembers of an opened object. Two identities are equal when the
/// device, the inode and the directory flag are equal; `attributes` (st_mode) and
/// `numberOfLinks` take no part. `fileId` holds the inode in its first 8 bytes, low byte
/// first, and zeros after.
struct WindowsFileIdentity {
  std::uint64_t volumeSerial = 0;
  std::array<std::uint8_t, 16> fileId{};
  std::uint32_t attributes = 0;
  std::uint32_t numberOfLinks = 0;
  bool directory = false;

  bool operator==(const WindowsFileIdentity& other) const {
    return volumeSerial == other.volumeSerial && fileId == other.fileId && directory == other.directory;
  }
};

enum class RelativeAccess { read, write, readWrite };
enum class RelativeKind { any, directory, nonDirectory };
enum class RelativeDisposition { open, create };

/// How the last component is opened. A created directory is made with `mode`, then opened
/// for reading; a created file is made exclusively (an existing name fails).
struct RelativeOpen {
  RelativeAccess access = RelativeAccess::read;
  RelativeKind kind = RelativeKind::any;
  RelativeDisposition disposition = RelativeDisposition::open;
  mode_t mode = 0600;
};

/// Opens `relativePath` below the pinned directory `parent`, one component at a time
/// (split at "/" and "\"), each without following a symbolic link, never leaving the
/// directory below it and never crossing a mount. Every object on the way is checked as
/// `queryWindowsFileIdentity` does, and anything but a regular file or a directory is
/// refused. An empty path, a leading separator or a ":" is "relative authority path
/// rejected".
UniqueHandle openRelative(int parent, std::string_view relativePath, const RelativeOpen& how);

/// An object opened by `openRelativeObject`, with the identity and length read from the
/// descriptor when it was opened.
struct OpenedObject {
  UniqueHandle handle;
  WindowsFileIdentity identity;
  std::int64_t length = 0;
};

/// `openRelative`, answering also what the check of the opened object read, so that a
/// caller walking many files asks the file system once per file.
OpenedObject openRelativeObject(int parent, std::string_view relativePath, const RelativeOpen& how);

/// The identity of an open object; refuses a symbolic link ("reparse-point identity
/// rejected") and a regular file with a link count other than 1 ("hard-linked mutation
/// object rejected").
WindowsFileIdentity queryWindowsFileIdentity(int fd);

/// Renames the object `object`, known as `fromName` in `fromParent`, to `newName` in
/// `toParent`. The name must still be the object before, and the new name must be it after;
/// an existing target fails unless `replace` is set.
void renameRelative(int object, int fromParent, std::string_view fromName, int toParent,
                    std::string_view newName, bool replace);

/// Removes `name` from `parent` once it is proved to still be `object`.
void deleteByHandle(int object, int parent, std::string_view name);
/// Removes the tree `object`, known as `name` in `parent`, depth first. A symbolic link or
/// hard-linked file anywhere stops it; what was removed before stays removed.
void deleteTreeByHandle(int object, int parent, std::string_view name);
/// Removes the tree `name` of `parent` only while it is still `expected`, then flushes
/// `parent`; another object there is "backupIdentityMismatch".
void verifyChildIdentityAndFlushParent(int parent, std::string_view name, const WindowsFileIdentity& expected);

/// Flushes the entries of `directory` (what was created, renamed or removed in it).
void flushContainingDirectory(int directory);

/// While it lives, every directory flush of this process is told to `observer` after it
/// succeeded: the way a test sees which folders were made durable, and when.
class ScopedDirectoryFlushObserver {
 public:
  explicit ScopedDirectoryFlushObserver(std::function<void(int directory)> observer);
  ~ScopedDirectoryFlushObserver();
  ScopedDirectoryFlushObserver(const ScopedDirectoryFlushObserver&) = delete;
  ScopedDirectoryFlushObserver& operator=(const ScopedDirectoryFlushObserver&) = delete;

 private:
  std::function<void(int)> previous_;
};
/// Flushes the whole file system that holds `directory`.
void flushVolumeDurabilityBarrier(int directory);

/// False only for a missing name or a missing directory on the way; a link or a
/// hard-linked file under the name throws.
bool relativeEntryExists(int parent, std::string_view relativePath);
std::string readRelativeFile(int parent, std::string_view relativePath, std::size_t limit);
/// Reads all of an open file from offset 0 up to `limit` bytes.
std::string readWholeFile(int fd, std::size_t limit);

/// 0 when the file holds exactly `transactionId`, 1 when it holds another valid id, 2 when
/// it cannot be read or holds anything else. Never throws.
int compareRelativeFileContent(int fd, std::string_view transactionId);
bool fileHasExactContent(int fd, std::string_view transactionId);
void writeTransactionLockBinding(int fd, std::string_view transactionId);

}  // namespace ferrow::transactions
