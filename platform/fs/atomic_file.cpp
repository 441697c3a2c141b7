#include "platform/fs/atomic_file.hpp"

#include "platform/base/errors.hpp"
#include "platform/fs/temporary_name.hpp"
#include "platform/fs/write_all.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace tarvik::platform {
namespace {

[[noreturn]] void throwErrno(const char* what, const std::filesystem::path& path) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace

std::filesystem::path temporarySiblingOf(const std::filesystem::path& target) {
  return target.parent_path() / temporaryFileName(target.filename().string());
}

void syncDirectory(const std::filesystem::path& directory) {
  Fd fd(::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) throwErrno("open directory failed", directory);
  if (::fsync(fd.get()) != 0 && errno != EINVAL) throwErrno("fsync directory failed", directory);
}

void atomicReplace(const std::filesystem::path& target, std::string_view bytes, const AtomicWriteOptions& options) {
  const auto temporary = temporarySiblingOf(target);
  Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, options.newFileMode));
  if (fd.get() < 0) throwErrno("create temporary file failed", temporary);
  try {
    struct stat existing{};
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
      if (::fchmod(fd.get(), existing.st_mode & 07777) != 0) throwErrno("chmod failed", temporary);
    }
    writeAll(fd.get(), bytes, temporary);
    if (::fsync(fd.get()) != 0) throwErrno("fsync failed", temporary);
    if (::close(fd.release()) != 0) throwErrno("close failed", temporary);
    if (options.beforeRename) options.beforeRename(temporary);
    if (::rename(temporary.c_str(), target.c_str()) != 0) throwErrno("rename failed", target);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  syncDirectory(target.parent_path());
}

std::string readFileBytes(const std::filesystem::path& path, std::optional<std::size_t> maxBytes) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throwErrno("open failed", path);
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) throwErrno("stat failed", path);
  if (maxBytes && static_cast<std::size_t>(st.st_size) > *maxBytes) {
    throw FormatError(path.string() + ": file is larger than " + std::to_string(*maxBytes) + " bytes");
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throwErrno("read failed", path);
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    if (maxBytes && out.size() > *maxBytes) {
      throw FormatError(path.string() + ": file is larger than " + std::to_string(*maxBytes) + " bytes");
    }
  }
  return out;
}

}  // namespace tarvik::platform
