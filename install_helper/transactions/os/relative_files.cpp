#include "install_helper/transactions/os/relative_files.hpp"

#include "install_helper/runtime/contract_patterns.hpp"
#include "install_helper/transactions/windows_path_text.hpp"
#include "install_helper/transactions/windows_transaction_journal_error.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <utility>
#include <vector>

namespace ferrow::transactions {
namespace {

using Kind = WindowsTransactionJournalErrorKind;

constexpr std::uint64_t kResolveStrict = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;

int openat2Strict(int parent, const std::string& name, std::uint64_t flags, mode_t mode) {
  open_how how{};
  how.flags = flags;
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = kResolveStrict;
  // The kernel answers EAGAIN when a rename elsewhere raced the lookup; a few tries settle it.
  long fd;
  int tries = 0;
  do {
    fd = ::syscall(SYS_openat2, parent, name.c_str(), &how, sizeof how);
  } while (fd < 0 && (errno == EINTR || (errno == EAGAIN && ++tries < 8)));
  return static_cast<int>(fd);
}

[[noreturn]] void throwOpenFailure(int parent, const std::string& name, int code) {
  // A directory open of a link answers "not a directory"; tell it apart for the caller. The
  // look is only for the message: nothing is opened through it.
  struct stat st {};
  if (code == ENOTDIR && ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    code = ELOOP;
  }
  if (code == ELOOP || code == EXDEV) throwJournal(Kind::rejectedObject, "reparse-point identity rejected");
  if (code == ENAMETOOLONG) throwJournalSystemError(code, "relative path is too long");
  throwJournalSystemError(code, "relative open failed");
}

WindowsFileIdentity identityOfStatus(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) throwJournal(Kind::rejectedObject, "reparse-point identity rejected");
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) throwJournal(Kind::rejectedObject, "special file rejected");
  WindowsFileIdentity identity;
  identity.volumeSerial = static_cast<std::uint64_t>(st.st_dev);
  const auto inode = static_cast<std::uint64_t>(st.st_ino);
  for (int i = 0; i < 8; ++i) identity.fileId[i] = static_cast<std::uint8_t>(inode >> (8 * i));
  identity.attributes = static_cast<std::uint32_t>(st.st_mode);
  identity.numberOfLinks = static_cast<std::uint32_t>(st.st_nlink);
  identity.directory = S_ISDIR(st.st_mode);
  if (!identity.directory && identity.numberOfLinks != 1) {
    throwJournal(Kind::rejectedObject, "hard-linked mutation object rejected");
  }
  return identity;
}

// One component below `parent`; `name` has passed the caller's name rule.
OpenedObject openComponent(int parent, const std::string& name, bool intermediate, const RelativeOpen& how) {
  std::uint64_t flags = O_NOFOLLOW | O_CLOEXEC;
  bool createDirectory = false;
  if (intermediate) {
    flags |= O_PATH | O_DIRECTORY;
  } else {
    // O_NONBLOCK keeps a FIFO planted under the name from blocking the open. Only regular
    // files and directories pass the check below, and neither heeds the flag, so it stays.
    flags |= O_NOCTTY | O_NONBLOCK;
    switch (how.access) {
      case RelativeAccess::read: flags |= O_RDONLY; break;
      case RelativeAccess::write: flags |= O_WRONLY; break;
      case RelativeAccess::readWrite: flags |= O_RDWR; break;
    }
    if (how.kind == RelativeKind::directory) flags |= O_DIRECTORY;
    if (how.disposition == RelativeDisposition::create) {
      if (how.kind == RelativeKind::directory) {
        createDirectory = true;
      } else {
        flags |= O_CREAT | O_EXCL;
      }
    }
  }
  if (createDirectory && ::mkdirat(parent, name.c_str(), how.mode) != 0) {
    throwJournalSystemError(errno, "relative create failed");
  }
  OpenedObject opened;
  opened.handle = UniqueHandle(openat2Strict(parent, name, flags, how.mode));
  if (!opened.handle.valid()) throwOpenFailure(parent, name, errno);
  struct stat st {};
  if (::fstat(opened.handle.get(), &st) != 0) throwJournalSystemError(errno, "file identity query failed");
  opened.identity = identityOfStatus(st);
  opened.length = static_cast<std::int64_t>(st.st_size);
  if (how.kind == RelativeKind::nonDirectory && !intermediate && opened.identity.directory) {
    throwJournalSystemError(EISDIR, "relative open failed");
  }
  return opened;
}

std::vector<std::string> splitRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.front() == '\\' || path.find(':') != std::string_view::npos) {
    throwJournalSystemError(EINVAL, "relative authority path rejected");
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find_first_of("/\\", start);
    parts.emplace_back(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  for (const std::string& part : parts) requireSingleWindowsComponent(part);
  return parts;
}

// Opens a name read from a directory listing: only "/" and NUL cannot occur there, and
// "." and ".." are skipped by the caller, so the Windows name rule is not applied.
UniqueHandle openListedChild(int parent, const std::string& name) {
  return openComponent(parent, name, false, RelativeOpen{}).handle;
}

void requireSameObject(int parent, const std::string& name, const WindowsFileIdentity& expected,
                       const char* message) {
  const UniqueHandle current = openListedChild(parent, name);
  if (!(queryWindowsFileIdentity(current.get()) == expected)) throwJournal(Kind::rejectedObject, message);
}

std::vector<std::string> listDirectory(int directory) {
  const int listing = openat2Strict(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (listing < 0) throwJournalSystemError(errno, "relative directory enumeration failed");
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    const int code = errno;
    ::close(listing);
    throwJournalSystemError(code, "relative directory enumeration failed");
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  const int code = errno;
  ::closedir(dir);
  if (code != 0) throwJournalSystemError(code, "relative directory enumeration failed");
  return names;
}

}  // namespace

UniqueHandle openRelative(int parent, std::string_view relativePath, const RelativeOpen& how) {
  return openRelativeObject(parent, relativePath, how).handle;
}

OpenedObject openRelativeObject(int parent, std::string_view relativePath, const RelativeOpen& how) {
  if (parent < 0) throwJournalSystemError(EBADF, "relative authority path rejected");
  const std::vector<std::string> parts = splitRelativePath(relativePath);
  UniqueHandle current;
  int at = parent;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    current = openComponent(at, parts[i], true, how).handle;
    at = current.get();
  }
  return openComponent(at, parts.back(), false, how);
}

WindowsFileIdentity queryWindowsFileIdentity(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) throwJournalSystemError(fd < 0 ? EBADF : errno, "file identity query failed");
  return identityOfStatus(st);
}

void renameRelative(int object, int fromParent, std::string_view fromName, int toParent, std::string_view newName,
                    bool replace) {
  requireSingleWindowsComponent(fromName);
  requireSingleWindowsComponent(newName);
  const WindowsFileIdentity identity = queryWindowsFileIdentity(object);
  const std::string from(fromName);
  const std::string to(newName);
  requireSameObject(fromParent, from, identity, "handle-relative rename source changed");
  if (::renameat2(fromParent, from.c_str(), toParent, to.c_str(), replace ? 0 : RENAME_NOREPLACE) != 0) {
    throwJournalSystemError(errno, "handle-relative rename failed");
  }
  requireSameObject(toParent, to, identity, "handle-relative rename target changed");
}

void deleteByHandle(int object, int parent, std::string_view name) {
  const WindowsFileIdentity identity = queryWindowsFileIdentity(object);
  const std::string child(name);
  requireSameObject(parent, child, identity, "exact handle deletion target changed");
  if (::unlinkat(parent, child.c_str(), identity.directory ? AT_REMOVEDIR : 0) != 0) {
    throwJournalSystemError(errno, "exact handle deletion failed");
  }
}

void deleteTreeByHandle(int object, int parent, std::string_view name) {
  if (queryWindowsFileIdentity(object).directory) {
    for (const std::string& childName : listDirectory(object)) {
      const UniqueHandle child = openListedChild(object, childName);
      deleteTreeByHandle(child.get(), object, childName);
    }
  }
  deleteByHandle(object, parent, name);
}

void verifyChildIdentityAndFlushParent(int parent, std::string_view name, const WindowsFileIdentity& expected) {
  requireSingleWindowsComponent(name);
  const UniqueHandle child = openRelative(parent, name, RelativeOpen{});
  if (!(queryWindowsFileIdentity(child.get()) == expected)) throwJournal(Kind::invalidData, "backupIdentityMismatch");
  deleteTreeByHandle(child.get(), parent, name);
  flushContainingDirectory(parent);
}

namespace {
std::function<void(int)>& directoryFlushObserver() {
  static std::function<void(int)> observer;
  return observer;
}
}  // namespace

void flushContainingDirectory(int directory) {
  // Some file systems cannot flush a directory; that is not a failure of the transaction.
  if (::fsync(directory) != 0 && errno != EINVAL && errno != EROFS) {
    throwJournalSystemError(errno, "containing directory flush failed");
  }
  if (directoryFlushObserver()) directoryFlushObserver()(directory);
}

ScopedDirectoryFlushObserver::ScopedDirectoryFlushObserver(std::function<void(int directory)> observer)
    : previous_(std::exchange(directoryFlushObserver(), std::move(observer))) {}

ScopedDirectoryFlushObserver::~ScopedDirectoryFlushObserver() { directoryFlushObserver() = std::move(previous_); }

void flushVolumeDurabilityBarrier(int directory) {
  if (directory < 0) throwJournalSystemError(EBADF, "volume durability barrier directory is invalid");
  if (::syncfs(directory) != 0) throwJournalSystemError(errno, "volume durability barrier failed");
}

bool relativeEntryExists(int parent, std::string_view relativePath) {
  try {
    openRelative(parent, relativePath, RelativeOpen{});
    return true;
  } catch (const WindowsTransactionJournalError& error) {
    if (error.systemError() == ENOENT || error.systemError() == ENOTDIR) return false;
    throw;
  }
}

std::string readWholeFile(int fd, std::size_t limit) {
  std::string bytes;
  char chunk[4096];
  while (true) {
    const ssize_t got = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(bytes.size()));
    if (got < 0) {
      if (errno == EINTR) continue;
      throwJournalSystemError(errno, "relative file read failed");
    }
    if (got == 0) return bytes;
    if (bytes.size() + static_cast<std::size_t>(got) > limit) {
      throwJournal(Kind::invalidData, "relative file exceeds size limit");
    }
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

std::string readRelativeFile(int parent, std::string_view relativePath, std::size_t limit) {
  const UniqueHandle file =
      openRelative(parent, relativePath, RelativeOpen{.access = RelativeAccess::read, .kind = RelativeKind::nonDirectory});
  try {
    return readWholeFile(file.get(), limit);
  } catch (const WindowsTransactionJournalError& error) {
    if (error.kind() == Kind::systemFailure) throwJournal(Kind::invalidData, "relative file read failed");
    throw;
  }
}

int compareRelativeFileContent(int fd, std::string_view transactionId) {
  using runtime::internal::matchesWhole;
  using runtime::internal::uuidV4Pattern;
  if (fd < 0 || !matchesWhole(transactionId, uuidV4Pattern())) return 2;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) != transactionId.size()) {
    return 2;
  }
  std::string bytes(transactionId.size(), '\0');
  if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) return 2;
  if (!matchesWhole(bytes, uuidV4Pattern())) return 2;
  return bytes == transactionId ? 0 : 1;
}

bool fileHasExactContent(int fd, std::string_view transactionId) {
  return compareRelativeFileContent(fd, transactionId) == 0;
}

void writeTransactionLockBinding(int fd, std::string_view transactionId) {
  if (fd < 0 || !runtime::internal::matchesWhole(transactionId, runtime::internal::uuidV4Pattern())) {
    throwJournal(Kind::invalidData, "transaction lock binding is invalid");
  }
  if (::pwrite(fd, transactionId.data(), transactionId.size(), 0) != static_cast<ssize_t>(transactionId.size()) ||
      ::ftruncate(fd, static_cast<off_t>(transactionId.size())) != 0 || ::fsync(fd) != 0) {
    throwJournalSystemError(errno, "transaction lock binding flush failed");
  }
}

}  // namespace ferrow::transactions
