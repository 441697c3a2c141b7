#include "app/agent_team/agent_resource_reader.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/async/cancelled.hpp"
#include "platform/async/event_loop.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>
#include <unordered_set>

namespace tarvik {

namespace {

struct InodeId {
  dev_t device;
  ino_t inode;
  bool operator==(const InodeId&) const = default;
};

struct InodeIdHash {
  std::size_t operator()(const InodeId& id) const {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.inode) * 1'000'003u ^
                                      static_cast<std::uint64_t>(id.device));
  }
};

bool parseProcessId(const char* name, int& pid) {
  const char* end = name + std::strlen(name);
  if (name == end) return false;
  const auto [ptr, ec] = std::from_chars(name, end, pid);
  return ec == std::errc() && ptr == end && pid > 0;
}

/// Fields of "/proc/<pid>/stat" after the command name: state is field 3, the parent 4,
/// user and system ticks 14 and 15, resident pages 24.
bool parseProcessStat(std::string_view text, ResourceProcess& process, double ticksPerSecond,
                      std::int64_t pageSize) {
  const auto close = text.rfind(')');
  if (close == std::string_view::npos) return false;
  const char* p = text.data() + close + 1;
  const char* end = text.data() + text.size();
  long long fields[22] = {};
  for (int field = 3; field <= 24; ++field) {
    while (p < end && *p == ' ') ++p;
    if (p >= end) return false;
    if (field == 3) {
      while (p < end && *p != ' ') ++p;
      continue;
    }
    const auto [next, ec] = std::from_chars(p, end, fields[field - 3]);
    if (ec != std::errc()) return false;
    p = next;
  }
  process.parentPid = static_cast<int>(fields[4 - 3]);
  process.cpuSeconds = static_cast<double>(fields[14 - 3] + fields[15 - 3]) / ticksPerSecond;
  process.residentBytes = static_cast<std::int64_t>(fields[24 - 3]) * pageSize;
  return true;
}

std::int64_t allocatedBytes(const struct stat& info) { return static_cast<std::int64_t>(info.st_blocks) * 512; }

/// Adds the allocated bytes of what the open folder `fd` holds; takes ownership of `fd`.
void addFolderBytes(int fd, std::int64_t& total, std::unordered_set<InodeId, InodeIdHash>& seen,
                    const std::atomic<bool>& stop) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (stop.load(std::memory_order_relaxed)) {
      ::closedir(dir);
      throw platform::CancelledError();
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat info {};
    if (::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (info.st_nlink > 1 && !S_ISDIR(info.st_mode) && !seen.insert({info.st_dev, info.st_ino}).second) continue;
    total += allocatedBytes(info);
    if (!S_ISDIR(info.st_mode)) continue;
    const int child = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) continue;
    try {
      addFolderBytes(child, total, seen, stop);
    } catch (...) {
      ::closedir(dir);
      throw;
    }
  }
  ::closedir(dir);
}

}  // namespace

ResourceReader::ResourceReader() : stopped_(std::make_shared<std::atomic<bool>>(false)) {}

ResourceReader::~ResourceReader() { stopped_->store(true); }

std::vector<ResourceProcess> ResourceReader::readProcesses(const std::filesystem::path& procRoot) {
  const int rootFd = ::open(procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) throw std::system_error(errno, std::generic_category(), "프로세스 목록을 읽지 못했습니다");
  DIR* dir = ::fdopendir(rootFd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(rootFd);
    throw std::system_error(error, std::generic_category(), "프로세스 목록을 읽지 못했습니다");
  }
  const double ticksPerSecond = static_cast<double>(::sysconf(_SC_CLK_TCK));
  const std::int64_t pageSize = ::sysconf(_SC_PAGESIZE);
  std::vector<ResourceProcess> processes;
  char path[48];
  char buffer[1024];
  while (const dirent* entry = ::readdir(dir)) {
    ResourceProcess process;
    if (!parseProcessId(entry->d_name, process.pid)) continue;
    std::snprintf(path, sizeof path, "%d/stat", process.pid);
    const int fd = ::openat(rootFd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0) continue;
    if (parseProcessStat(std::string_view(buffer, static_cast<std::size_t>(n)), process, ticksPerSecond, pageSize)) {
      processes.push_back(process);
    }
  }
  ::closedir(dir);
  return processes;
}

std::int64_t ResourceReader::folderBytes(const std::filesystem::path& path, const std::atomic<bool>& stop) {
  if (stop.load()) throw platform::CancelledError();
  struct stat info {};
  if (::fstatat(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::system_error(errno, std::generic_category(), path.string());
  }
  std::int64_t total = allocatedBytes(info);
  if (!S_ISDIR(info.st_mode)) return total;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), path.string());
  std::unordered_set<InodeId, InodeIdHash> seen;
  addFolderBytes(fd, total, seen, stop);
  return total;
}

awaitable<std::vector<ResourceProcess>> ResourceReader::sample() {
  auto read = [] { return readProcesses(); };
  auto processes = co_await platform::runOffLoop(std::move(read));
  co_return processes;
}

awaitable<std::int64_t> ResourceReader::diskBytes(std::string path) {
  auto stop = stopped_;
  auto walk = [stop, path = std::move(path)] { return folderBytes(path, *stop); };
  const auto bytes = co_await platform::runOffLoop(std::move(walk));
  co_return bytes;
}

awaitable<ResourceCapacity> ResourceReader::capacity() { co_return ResourceCapacity{}; }

void ResourceReader::dispose() { stopped_->store(true); }

}  // namespace tarvik
