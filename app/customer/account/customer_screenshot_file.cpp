#include "app/customer/account/customer_screenshot_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace tarvik {

CustomerScreenshotRead readCustomerScreenshotFile(const std::filesystem::path& path) {
  using Outcome = CustomerScreenshotRead::Outcome;
  // Non-blocking, so that opening a pipe with no writer does not wait.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {Outcome::unreadable, {}};
  CustomerScreenshotRead result{Outcome::unreadable, {}};
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    std::string bytes(kCustomerScreenshotMaxBytes + 1, '\0');
    std::size_t filled = 0;
    bool failed = false;
    while (filled < bytes.size()) {
      const auto n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        failed = true;
        break;
      }
      if (n == 0) break;
      filled += static_cast<std::size_t>(n);
    }
    if (!failed) {
      bytes.resize(filled);
      result = filled > kCustomerScreenshotMaxBytes ? CustomerScreenshotRead{Outcome::tooLarge, {}}
                                                    : CustomerScreenshotRead{Outcome::read, std::move(bytes)};
    }
  }
  ::close(fd);
  return result;
}

}  // namespace tarvik
