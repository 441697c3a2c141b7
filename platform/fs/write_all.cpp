#include "platform/fs/write_all.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tarvik::platform {

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::filesystem::filesystem_error("write failed", path, std::error_code(errno, std::system_category()));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace tarvik::platform
