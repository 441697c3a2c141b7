#include "install_helper/transactions/os/restage_security.hpp"

#include "install_helper/transactions/os/relative_files.hpp"
#include "install_helper/transactions/windows_transaction_journal_error.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace ferrow::transactions {
namespace {

bool hasAttribute(int fd, const char* name) {
  return ::fgetxattr(fd, name, nullptr, 0) >= 0;
}

int openAbsoluteStep(int parent, const std::string& name, std::uint64_t flags) {
  open_how how{};
  how.flags = flags | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd;
  int tries = 0;
  do {
    fd = ::syscall(SYS_openat2, parent, name.c_str(), &how, sizeof how);
  } while (fd < 0 && (errno == EINTR || (errno == EAGAIN && ++tries < 8)));
  return static_cast<int>(fd);
}

[[noreturn]] void throwAbsoluteOpenFailure(int parent, const std::string& name, int code) {
  struct stat st {};
  if (code == ELOOP ||
      (code == ENOTDIR && ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))) {
    throw WindowsTransactionJournalError(WindowsTransactionJournalErrorKind::rejectedObject,
                                         "reparse-point identity rejected", ELOOP);
  }
  throwWindowsArchiveRestageError("absolute directory open failed");
}

std::vector<std::string> absoluteComponents(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) {
    throwWindowsArchiveRestageError("absolute directory open failed");
  }
  std::vector<std::string> parts;
  if (path == "/") return parts;
  std::size_t start = 1;
  while (true) {
    const std::size_t end = path.find('/', start);
    const std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part == "." || part == "..") throwWindowsArchiveRestageError("absolute directory open failed");
    parts.emplace_back(part);
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

RestageSecurity makeRestageSecurity(RestageAuthority authority, const RestageCaller& caller) {
  if (authority == RestageAuthority::installerProtected) return RestageSecurity{};
  return RestageSecurity{.owner = caller.uid,
                         .group = caller.gid,
                         .directoryMode = 0700,
                         .fileMode = 0600,
                         .executableMode = 0700};
}

void applyRestageSecurity(int fd, const RestageSecurity& security, bool executable) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throwWindowsArchiveRestageError("restage create security descriptor is invalid");
  const mode_t mode = S_ISDIR(st.st_mode) ? security.directoryMode : executable ? security.executableMode : security.fileMode;
  // What already holds is not set again; the readback checks the result either way.
  const bool owned = st.st_uid == security.owner && st.st_gid == security.group;
  if ((!owned && ::fchown(fd, security.owner, security.group) != 0) ||
      ((st.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0)) {
    throwWindowsArchiveRestageError("restage create security descriptor construction failed");
  }
}

void verifyRestageSecurityDescriptor(int fd, RestageAuthority authority, const RestageCaller& caller) {
  const RestageSecurity expected = makeRestageSecurity(authority, caller);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) throwWindowsArchiveRestageError("restage security descriptor readback failed");
  if (S_ISDIR(st.st_mode) && hasAttribute(fd, "system.posix_acl_default")) {
    throwWindowsArchiveRestageError("restage DACL is not protected");
  }
  if (st.st_uid != expected.owner || st.st_gid != expected.group || hasAttribute(fd, "system.posix_acl_access")) {
    throwWindowsArchiveRestageError("restage owner, group, or exact DACL changed");
  }
  const mode_t mode = st.st_mode & 07777;
  const bool modeMatches = S_ISDIR(st.st_mode) ? mode == expected.directoryMode
                                               : mode == expected.fileMode || mode == expected.executableMode;
  if (!modeMatches) throwWindowsArchiveRestageError("restage DACL ACE mask or SID changed");
}

void rejectAlternateDataStreams(int) {}

UniqueHandle openAbsoluteDirectory(std::string_view path) {
  const std::vector<std::string> parts = absoluteComponents(path);
  UniqueHandle current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current.valid()) throwWindowsArchiveRestageError("absolute directory open failed");
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::uint64_t flags = last ? O_RDONLY | O_NONBLOCK | O_NOCTTY : O_PATH | O_DIRECTORY;
    UniqueHandle next(openAbsoluteStep(current.get(), parts[i], flags));
    if (!next.valid()) throwAbsoluteOpenFailure(current.get(), parts[i], errno);
    current = std::move(next);
  }
  if (!queryWindowsFileIdentity(current.get()).directory) throwWindowsArchiveRestageError("absolute path is not a directory");
  rejectAlternateDataStreams(current.get());
  return current;
}

UniqueHandle openParentDirectory(std::string_view path) {
  absoluteComponents(path);
  const std::size_t at = path.find_last_of('/');
  return openAbsoluteDirectory(at == 0 ? std::string_view("/") : path.substr(0, at));
}

std::int64_t fileLengthByHandle(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < 0) throwWindowsArchiveRestageError("file length query failed");
  return static_cast<std::int64_t>(st.st_size);
}

std::string restageFileSha256Hex(int fd) {
  // Read from offset 0 without moving the descriptor, through one buffer per thread: a
  // payload is hashed file by file, thousands of times in a row.
  thread_local std::vector<char> buffer(256 * 1024);
  RestageSha256 hash;
  off_t offset = 0;
  while (true) {
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      throwWindowsArchiveRestageError("SHA-256 file read failed");
    }
    if (got == 0) return hash.finish();
    hash.add(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    offset += got;
  }
}

}  // namespace ferrow::transactions
