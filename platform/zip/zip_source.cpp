#include "platform/zip/zip_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace tarvik::platform {

namespace {

[[noreturn]] void throwZipSourceError(const char* what, const std::filesystem::path& path, int error) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

}  // namespace

FileZipSource::FileZipSource(const std::filesystem::path& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throwZipSourceError("open", path, errno);
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    const int error = errno;
    ::close(fd_);
    throwZipSourceError("stat", path, error);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd_);
    throwZipSourceError("open", path, EINVAL);
  }
  size_ = info.st_size;
}

FileZipSource::~FileZipSource() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t FileZipSource::readAt(std::int64_t offset, char* out, std::size_t length) const {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd_, out + done, length - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      throwZipSourceError("read", path_, errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t MemoryZipSource::readAt(std::int64_t offset, char* out, std::size_t length) const {
  if (offset < 0 || offset >= size()) return 0;
  const auto count = std::min(length, bytes_.size() - static_cast<std::size_t>(offset));
  std::memcpy(out, bytes_.data() + offset, count);
  return count;
}

}  // namespace tarvik::platform
