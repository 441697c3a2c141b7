#include "app/workspace/workspace_scanner.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/fs/temporary_name.hpp"
#include "platform/text/utf8.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utf8proc.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

std::u16string lowerUtf16(std::string_view text) {
  std::string lowered;
  for (const char32_t c : platform::toCodePoints(platform::decodeUtf8Tolerant(text))) {
    platform::appendUtf8(lowered, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
  }
  return platform::toUtf16(lowered);
}

constexpr unsigned char asciiLower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Case-insensitive order of two paths. Most paths are ASCII, so the common prefix is
// compared byte by byte; the first non-ASCII byte on either side hands the whole
// comparison to the Unicode form. That gives the same order as comparing both lowered
// throughout: up to that byte the lowered texts agree, and ASCII lowers one to one.
int compareLowered(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if ((ca | cb) >= 0x80) return lowerUtf16(a).compare(lowerUtf16(b));
    const unsigned char la = asciiLower(ca);
    const unsigned char lb = asciiLower(cb);
    if (la != lb) return la < lb ? -1 : 1;
  }
  // One is a prefix of the other: its lowered form is a prefix of the other's too.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool hasDotDotSegment(const std::string& normalized) {
  std::size_t start = 0;
  while (start <= normalized.size()) {
    auto slash = normalized.find('/', start);
    if (slash == std::string::npos) slash = normalized.size();
    if (normalized.compare(start, slash - start, "..") == 0 && slash - start == 2) return true;
    if (slash == normalized.size()) break;
    start = slash + 1;
  }
  return false;
}

bool isInsideOrSame(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// The folder opened for listing when no part of its path below the root is a link: it then
// lies inside the root wherever the root itself resolves to, which is what the resolved
// paths would show. -1 for anything else (a link on the way, a missing or unreadable
// part, a kernel without openat2); the caller then resolves the path itself.
int openFolderWithoutLinks(const fs::path& root, const std::string& normalized, bool isRoot) {
  const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0 || isRoot) return rootFd;
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  const long fd = ::syscall(SYS_openat2, rootFd, normalized.c_str(), &how, sizeof how);
  ::close(rootFd);
  return fd < 0 ? -1 : static_cast<int>(fd);
}

DirectoryScanRefusal refusalOfErrno(int code) {
  if (code == EPERM || code == EACCES) return DirectoryScanRefusal::notPermitted;
  if (code == ENOENT) return DirectoryScanRefusal::notFound;
  return DirectoryScanRefusal::ioFailure;
}

/// An open folder descriptor, closed when it goes.
class FolderFd {
 public:
  explicit FolderFd(int fd = -1) : fd_(fd) {}
  FolderFd(FolderFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FolderFd& operator=(FolderFd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~FolderFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

/// A folder's entries read straight off the descriptor: a directory stream would first
/// check the descriptor and allocate a buffer, per folder of a walk of thousands.
class FolderEntries {
 public:
  explicit FolderEntries(int fd) : fd_(fd) {}

  /// The next entry, or null at the end or on an error (`error()` then says which).
  const struct dirent64* next() {
    if (at_ >= filled_) {
      const ssize_t n = ::getdents64(fd_, buffer_, sizeof buffer_);
      if (n <= 0) {
        error_ = n < 0 ? errno : 0;
        return nullptr;
      }
      filled_ = static_cast<std::size_t>(n);
      at_ = 0;
    }
    const auto* entry = reinterpret_cast<const struct dirent64*>(buffer_ + at_);
    at_ += entry->d_reclen;
    return entry;
  }
  int error() const { return error_; }

 private:
  int fd_;
  alignas(8) char buffer_[32 * 1024];
  std::size_t filled_ = 0;
  std::size_t at_ = 0;
  int error_ = 0;
};

// The folder opened after resolving its real path and the root's, refused when it lies
// outside the root (a link on the way that leads out of it).
std::variant<FolderFd, DirectoryUnreadable> openResolvedFolder(const fs::path& root, const std::string& normalized,
                                                                bool isRoot) {
  const fs::path folder = isRoot ? root : root / normalized;
  std::error_code error;
  if (!fs::exists(folder, error)) {
    return DirectoryUnreadable{DirectoryScanRefusal::notFound,
                               (isRoot ? std::string("워크스페이스 루트") : normalized) + " 가 없습니다"};
  }
  fs::path realRoot = fs::canonical(root, error);
  if (error) realRoot = root;
  const fs::path realFolder = fs::canonical(folder, error);
  if (error) return DirectoryUnreadable{refusalOfErrno(error.value()), error.message()};
  if (!isInsideOrSame(realFolder, realRoot)) {
    return DirectoryUnreadable{DirectoryScanRefusal::outsideWorkspace, "워크스페이스 밖을 가리킵니다"};
  }
  FolderFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    const int code = errno;
    return DirectoryUnreadable{refusalOfErrno(code), std::strerror(code)};
  }
  return dir;
}

}  // namespace

bool scannedEntryBefore(const ScannedEntry& a, const ScannedEntry& b) {
  if (a.isDirectory != b.isDirectory) return a.isDirectory;
  return compareLowered(a.path, b.path) < 0;
}

WorkspaceScanner::WorkspaceScanner(const fs::path& root) {
  auto normal = fs::absolute(root).lexically_normal();
  if (normal.has_relative_path() && normal.filename().empty()) normal = normal.parent_path();
  root_ = std::make_shared<const fs::path>(std::move(normal));
}

bool WorkspaceScanner::hideTarvikMetadata(std::string_view relativePath) {
  const auto slash = relativePath.find('/');
  return relativePath.substr(0, slash) == ".tarvik";
}

bool WorkspaceScanner::hideGitMetadata(std::string_view relativePath) {
  std::size_t start = 0;
  while (start <= relativePath.size()) {
    auto slash = relativePath.find('/', start);
    if (slash == std::string_view::npos) slash = relativePath.size();
    if (relativePath.substr(start, slash - start) == ".git") return true;
    start = slash + 1;
  }
  return false;
}

awaitable<DirectoryListing> WorkspaceScanner::children(std::string relativeFolder) const {
  auto work = [scanner = *this, folder = std::move(relativeFolder)] { return scanner.childrenNow(folder); };
  co_return co_await platform::runOffLoop(std::move(work));
}

DirectoryListing WorkspaceScanner::childrenNow(const std::string& relativeFolder) const {
  if (!relativeFolder.empty() && relativeFolder.front() == '/') {
    return DirectoryUnreadable{DirectoryScanRefusal::outsideWorkspace, "워크스페이스 상대 경로여야 합니다"};
  }
  std::string normalized =
      relativeFolder.empty() ? std::string(".") : fs::path(relativeFolder).lexically_normal().generic_string();
  if (normalized.size() > 1 && normalized.back() == '/') normalized.pop_back();
  if (normalized.empty()) normalized = ".";
  if (hasDotDotSegment(normalized)) {
    return DirectoryUnreadable{DirectoryScanRefusal::outsideWorkspace, "경로에 `..` 를 쓸 수 없습니다"};
  }
  const bool isRoot = normalized == ".";
  FolderFd dir(openFolderWithoutLinks(*root_, normalized, isRoot));
  if (dir.get() < 0) {
    auto resolved = openResolvedFolder(*root_, normalized, isRoot);
    if (auto* refused = std::get_if<DirectoryUnreadable>(&resolved)) return std::move(*refused);
    dir = std::move(std::get<FolderFd>(resolved));
  }
  const std::string prefix = isRoot ? std::string() : normalized + "/";

  DirectoryEntries listing;
  FolderEntries entries(dir.get());
  while (const auto* entry = entries.next()) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    // A file being saved goes through a stand-in beside it; it is not the person's file.
    if (platform::isTemporaryStandIn(name)) continue;
    std::string path;
    path.reserve(prefix.size() + name.size());
    path += prefix;
    path += name;
    if (hideTarvikMetadata(path) || hideGitMetadata(path)) continue;
    bool isDirectory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      isDirectory = ::fstatat(dir.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
    }
    listing.entries.push_back(ScannedEntry{std::move(path), isDirectory});
  }
  if (const int code = entries.error(); code != 0) {
    return DirectoryUnreadable{refusalOfErrno(code), std::strerror(code)};
  }
  std::sort(listing.entries.begin(), listing.entries.end(), scannedEntryBefore);
  return listing;
}

}  // namespace tarvik
