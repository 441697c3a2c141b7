#include "platform/fs_beneath/beneath_directory.hpp"

#include "platform/base/errors.hpp"
#include "platform/fs/temporary_name.hpp"
#include "platform/fs/write_all.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <system_error>

namespace tarvik::platform {
namespace {

std::atomic<bool> forceWalk{false};
// Once the kernel answered ENOSYS (or a filter refused the call), stop asking.
std::atomic<bool> openat2Missing{false};

[[noreturn]] void throwErrno(int error, const char* what, const std::filesystem::path& path) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::system_category()));
}

std::vector<std::string_view> segmentsOf(std::string_view relative, const std::filesystem::path& root) {
  std::vector<std::string_view> out;
  if (relative.empty()) return out;
  // The kernel reads a name up to its first NUL: "..\0" would act as "..". Such a path
  // never reaches a system call.
  if (relative.find('\0') != std::string_view::npos) {
    throwErrno(EINVAL, "path holds a NUL byte", root / std::string(relative.substr(0, relative.find('\0'))));
  }
  std::size_t start = 0;
  while (true) {
    const auto slash = relative.find('/', start);
    const auto segment = relative.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment.empty() || segment == "." || segment == "..") {
      throwErrno(EXDEV, "path segment leaves the directory", root / std::string(relative));
    }
    out.push_back(segment);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

void fsyncFd(int fd, const std::filesystem::path& path) {
  // EINVAL: a file system without fsync of directories.
  if (::fsync(fd) != 0 && errno != EINVAL) throwErrno(errno, "fsync failed", path);
}

BeneathEntryType typeOfMode(mode_t mode) {
  if (S_ISREG(mode)) return BeneathEntryType::regular;
  if (S_ISDIR(mode)) return BeneathEntryType::directory;
  if (S_ISLNK(mode)) return BeneathEntryType::symlink;
  return BeneathEntryType::other;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::pair<std::string_view, std::string_view> splitParent(std::string_view relative) {
  const auto slash = relative.rfind('/');
  if (slash == std::string_view::npos) return {std::string_view(), relative};
  return {relative.substr(0, slash), relative.substr(slash + 1)};
}

std::string joinRelative(std::string_view parent, std::string_view child) {
  if (parent.empty()) return std::string(child);
  if (child.empty()) return std::string(parent);
  std::string out(parent);
  out += '/';
  out += child;
  return out;
}

void BeneathDirectory::forceComponentWalkForTesting(bool force) { forceWalk = force; }

std::shared_ptr<BeneathDirectory> BeneathDirectory::open(const std::filesystem::path& root) {
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throwErrno(errno, "open directory failed", root);
  return std::shared_ptr<BeneathDirectory>(new BeneathDirectory(root, fd));
}

BeneathDirectory::~BeneathDirectory() { ::close(fd_); }

std::filesystem::path BeneathDirectory::absolute(std::string_view relative) const {
  return relative.empty() ? path_ : path_ / std::string(relative);
}

UniqueFd BeneathDirectory::openAt(std::string_view relative, int flags, mode_t mode) const {
  const auto segments = segmentsOf(relative, path_);
  flags |= O_CLOEXEC | O_NOFOLLOW;
  if (segments.empty()) {
    const int fd = ::openat(fd_, ".", flags & ~O_NOFOLLOW, mode);
    if (fd < 0) throwErrno(errno, "open failed", path_);
    return UniqueFd(fd);
  }
  const std::string path(relative);
  if (!forceWalk && !openat2Missing) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    while (true) {
      const long fd = ::syscall(SYS_openat2, fd_, path.c_str(), &how, sizeof how);
      if (fd >= 0) return UniqueFd(static_cast<int>(fd));
      if (errno == EINTR || errno == EAGAIN) continue;
      if (errno == ENOSYS || errno == EPERM) {
        // EPERM: a seccomp filter that refuses unknown calls.
        if (errno == ENOSYS) openat2Missing = true;
        break;
      }
      throwErrno(errno, "open failed", absolute(relative));
    }
  }
  // One component at a time, never following a link.
  UniqueFd current;
  int at = fd_;
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    const std::string name(segments[i]);
    const int fd = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throwErrno(errno == ENOTDIR ? ENOTDIR : errno, "open failed", absolute(relative));
    current = UniqueFd(fd);
    at = current.get();
  }
  const std::string leaf(segments.back());
  const int fd = ::openat(at, leaf.c_str(), flags, mode);
  if (fd < 0) throwErrno(errno, "open failed", absolute(relative));
  if (flags & O_PATH) {
    // O_PATH | O_NOFOLLOW opens a link itself; refuse it as openat2 would.
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
      ::close(fd);
      throwErrno(ELOOP, "open failed", absolute(relative));
    }
  }
  return UniqueFd(fd);
}

UniqueFd BeneathDirectory::openDirectory(std::string_view relative) const {
  return openAt(relative, O_RDONLY | O_DIRECTORY);
}

UniqueFd BeneathDirectory::createDirectories(std::string_view relative) const {
  const auto segments = segmentsOf(relative, path_);
  UniqueFd current = openAt("", O_RDONLY | O_DIRECTORY);
  // Every component is opened from the held directory by the same route as `openAt`, so
  // a link or a ".." swapped in on the way is refused rather than followed.
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::string_view prefix = relative.substr(0, static_cast<std::size_t>(segments[i].data() + segments[i].size() - relative.data()));
    try {
      current = openAt(prefix, O_RDONLY | O_DIRECTORY);
      continue;
    } catch (const std::filesystem::filesystem_error& error) {
      if (error.code().value() != ENOENT) throw;
    }
    const std::string name(segments[i]);
    if (::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
      throwErrno(errno, "create directory failed", absolute(relative));
    }
    fsyncFd(current.get(), absolute(relative));
    current = openAt(prefix, O_RDONLY | O_DIRECTORY);
  }
  return current;
}

UniqueFd BeneathDirectory::openParent(std::string_view relative, std::string& leaf, bool create) const {
  segmentsOf(relative, path_);
  const auto [parent, name] = splitParent(relative);
  if (name.empty() || name == "." || name == "..") throwErrno(EXDEV, "path segment leaves the directory", absolute(relative));
  leaf = std::string(name);
  return create ? createDirectories(parent) : openDirectory(parent);
}

std::optional<struct stat> BeneathDirectory::status(std::string_view relative) const {
  struct stat st{};
  if (relative.empty()) {
    if (::fstat(fd_, &st) != 0) throwErrno(errno, "stat failed", path_);
    return st;
  }
  std::string leaf;
  UniqueFd parent;
  try {
    parent = openParent(relative, leaf, false);
  } catch (const std::filesystem::filesystem_error& error) {
    // A file or a link where a folder should be (ENOTDIR, ELOOP) is not "nothing there":
    // something else occupies the path, and callers must not treat it as free.
    if (error.code().value() == ENOENT) return std::nullopt;
    throw;
  }
  if (::fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throwErrno(errno, "stat failed", absolute(relative));
  }
  return st;
}

BeneathEntryType BeneathDirectory::typeOf(std::string_view relative) const {
  const auto st = status(relative);
  return st ? typeOfMode(st->st_mode) : BeneathEntryType::absent;
}

std::string BeneathDirectory::readFile(std::string_view relative) const {
  const auto fd = openAt(relative, O_RDONLY);
  const auto path = absolute(relative);
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) throwErrno(errno, "stat failed", path);
  if (S_ISDIR(st.st_mode)) throwErrno(EISDIR, "read failed", path);
  std::string out;
  out.resize(S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0);
  std::size_t filled = 0;
  auto readSome = [&](char* into, std::size_t size) {
    while (true) {
      const ssize_t n = ::read(fd.get(), into, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throwErrno(errno, "read failed", path);
    }
  };
  while (filled < out.size()) {
    const auto n = readSome(out.data() + filled, out.size() - filled);
    if (n == 0) break;
    filled += n;
  }
  out.resize(filled);
  // The file may have grown since it was measured.
  char more[8192];
  while (const auto n = readSome(more, sizeof more)) out.append(more, n);
  return out;
}

void BeneathDirectory::replaceFile(std::string_view relative, std::string_view bytes,
                                   const BeneathReplaceOptions& options) const {
  std::string leaf;
  const auto parent = openParent(relative, leaf, true);
  const auto path = absolute(relative);
  mode_t mode = options.newFileMode;
  bool keepMode = false;
  struct stat existing{};
  if (::fstatat(parent.get(), leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(existing.st_mode)) throwErrno(ELOOP, "refusing to replace a symbolic link", path);
    if (S_ISDIR(existing.st_mode)) throwErrno(EISDIR, "refusing to replace a directory", path);
    mode = existing.st_mode & 07777;
    keepMode = true;
  } else if (errno != ENOENT) {
    throwErrno(errno, "stat failed", path);
  }
  const std::string temporary = options.temporaryName.empty() ? temporaryFileName(leaf) : options.temporaryName;
  const auto temporaryPath = path.parent_path() / temporary;
  UniqueFd fd(::openat(parent.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) throwErrno(errno, "create temporary file failed", temporaryPath);
  try {
    // The umask narrowed the new file's mode; give it exactly the old file's bits.
    if (keepMode && ::fchmod(fd.get(), mode) != 0) throwErrno(errno, "chmod failed", temporaryPath);
    writeAll(fd.get(), bytes, temporaryPath);
    if (::fsync(fd.get()) != 0) throwErrno(errno, "fsync failed", temporaryPath);
    if (::close(fd.release()) != 0) throwErrno(errno, "close failed", temporaryPath);
    if (options.onStage) options.onStage("written");
    if (::renameat(parent.get(), temporary.c_str(), parent.get(), leaf.c_str()) != 0) {
      throwErrno(errno, "rename failed", path);
    }
  } catch (...) {
    ::unlinkat(parent.get(), temporary.c_str(), 0);
    throw;
  }
  if (options.onStage) options.onStage("renamed");
  fsyncFd(parent.get(), path.parent_path());
}

void BeneathDirectory::createFile(std::string_view relative, std::string_view bytes, mode_t mode) const {
  std::string leaf;
  const auto parent = openParent(relative, leaf, false);
  const auto path = absolute(relative);
  UniqueFd fd(::openat(parent.get(), leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) throwErrno(errno, "create file failed", path);
  try {
    writeAll(fd.get(), bytes, path);
    if (::fsync(fd.get()) != 0) throwErrno(errno, "fsync failed", path);
    if (::close(fd.release()) != 0) throwErrno(errno, "close failed", path);
    fsyncFd(parent.get(), path.parent_path());
  } catch (...) {
    fd = UniqueFd();
    ::unlinkat(parent.get(), leaf.c_str(), 0);
    throw;
  }
}

void BeneathDirectory::rename(std::string_view from, std::string_view to, BeneathRename mode, bool syncSource) const {
  std::string fromLeaf;
  std::string toLeaf;
  const auto fromParent = openParent(from, fromLeaf, false);
  const auto toParent = openParent(to, toLeaf, true);
  if (mode == BeneathRename::replace) {
    struct stat st{};
    if (::fstatat(toParent.get(), toLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      throwErrno(ELOOP, "refusing to replace a symbolic link", absolute(to));
    }
  }
  unsigned flags = 0;
  if (mode == BeneathRename::noReplace) flags = RENAME_NOREPLACE;
  if (mode == BeneathRename::exchange) flags = RENAME_EXCHANGE;
  if (::renameat2(fromParent.get(), fromLeaf.c_str(), toParent.get(), toLeaf.c_str(), flags) != 0) {
    if (errno == EINVAL && mode == BeneathRename::noReplace) {
      // A file system without RENAME_NOREPLACE: a hard link fails on an existing name just
      // the same, for files; directories fall back to a checked rename.
      struct stat st{};
      if (::fstatat(fromParent.get(), fromLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        throwErrno(errno, "rename failed", absolute(from));
      }
      if (!S_ISDIR(st.st_mode)) {
        if (::linkat(fromParent.get(), fromLeaf.c_str(), toParent.get(), toLeaf.c_str(), 0) != 0) {
          throwErrno(errno, "rename failed", absolute(to));
        }
        if (::unlinkat(fromParent.get(), fromLeaf.c_str(), 0) != 0) throwErrno(errno, "rename failed", absolute(from));
      } else {
        if (::fstatat(toParent.get(), toLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
          throwErrno(EEXIST, "rename failed", absolute(to));
        }
        if (::renameat(fromParent.get(), fromLeaf.c_str(), toParent.get(), toLeaf.c_str()) != 0) {
          throwErrno(errno, "rename failed", absolute(to));
        }
      }
    } else {
      throwErrno(errno, "rename failed", absolute(to));
    }
  }
  fsyncFd(toParent.get(), absolute(to).parent_path());
  struct stat a{};
  struct stat b{};
  if (syncSource && ::fstat(fromParent.get(), &a) == 0 && ::fstat(toParent.get(), &b) == 0 &&
      (a.st_dev != b.st_dev || a.st_ino != b.st_ino)) {
    fsyncFd(fromParent.get(), absolute(from).parent_path());
  }
}

void BeneathDirectory::createDirectory(std::string_view relative, mode_t mode) const {
  std::string leaf;
  const auto parent = openParent(relative, leaf, false);
  if (::mkdirat(parent.get(), leaf.c_str(), mode) != 0) throwErrno(errno, "create directory failed", absolute(relative));
  fsyncFd(parent.get(), absolute(relative).parent_path());
}

bool BeneathDirectory::removeFile(std::string_view relative, bool syncParent) const {
  std::string leaf;
  UniqueFd parent;
  try {
    parent = openParent(relative, leaf, false);
  } catch (const std::filesystem::filesystem_error& error) {
    if (error.code().value() == ENOENT) return false;
    throw;
  }
  if (::unlinkat(parent.get(), leaf.c_str(), 0) != 0) {
    if (errno == ENOENT) return false;
    throwErrno(errno, "remove failed", absolute(relative));
  }
  if (syncParent) fsyncFd(parent.get(), absolute(relative).parent_path());
  return true;
}

bool BeneathDirectory::removeDirectory(std::string_view relative) const {
  std::string leaf;
  UniqueFd parent;
  try {
    parent = openParent(relative, leaf, false);
  } catch (const std::filesystem::filesystem_error& error) {
    if (error.code().value() == ENOENT) return false;
    throw;
  }
  if (::unlinkat(parent.get(), leaf.c_str(), AT_REMOVEDIR) != 0) {
    if (errno == ENOENT) return false;
    throwErrno(errno, "remove directory failed", absolute(relative));
  }
  fsyncFd(parent.get(), absolute(relative).parent_path());
  return true;
}

void BeneathDirectory::removeTree(std::string_view relative) const {
  const auto type = typeOf(relative);
  if (type == BeneathEntryType::absent) return;
  if (type != BeneathEntryType::directory) {
    removeFile(relative);
    return;
  }
  for (const auto& entry : list(relative)) {
    removeTree(joinRelative(relative, entry.name));
  }
  removeDirectory(relative);
}

std::vector<BeneathEntry> BeneathDirectory::list(std::string_view relative) const {
  auto fd = openDirectory(relative);
  const auto path = absolute(relative);
  DIR* dir = ::fdopendir(fd.get());
  if (!dir) throwErrno(errno, "list failed", path);
  fd.release();
  std::vector<BeneathEntry> out;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    BeneathEntryType type = BeneathEntryType::other;
    switch (entry->d_type) {
      case DT_REG: type = BeneathEntryType::regular; break;
      case DT_DIR: type = BeneathEntryType::directory; break;
      case DT_LNK: type = BeneathEntryType::symlink; break;
      case DT_UNKNOWN: {
        struct stat st{};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) type = typeOfMode(st.st_mode);
        break;
      }
      default: break;
    }
    out.push_back(BeneathEntry{std::string(name), type});
    errno = 0;
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) throwErrno(error, "list failed", path);
  return out;
}

void BeneathDirectory::syncDirectory(std::string_view relative) const {
  const auto fd = openDirectory(relative);
  fsyncFd(fd.get(), absolute(relative));
}

}  // namespace tarvik::platform
