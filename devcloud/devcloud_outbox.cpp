#include "devcloud/devcloud_outbox.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace tarvik::devcloud {

void writeOutboxMessage(const std::string& directory, const std::string& to, const std::string& subject,
                        const std::string& body) {
  if (to.find_first_of("\r\n") != std::string::npos || subject.find_first_of("\r\n") != std::string::npos) {
    throw std::invalid_argument("outbox headers must be single lines");
  }
  std::filesystem::create_directories(directory);
  static std::atomic<unsigned> sequence{0};
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Fixed widths keep the names in the order the messages were written.
  char name[64];
  std::snprintf(name, sizeof name, "%015lld-%09u.eml", static_cast<long long>(millis), ++sequence);
  const std::string message =
      "To: " + to + "\nSubject: " + subject + "\nContent-Type: text/plain; charset=utf-8\n\n" + body;
  const auto path = (std::filesystem::path(directory) / name).string();
  // Messages hold sign-in codes: readable by this user only.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write outbox message: " + std::string(std::strerror(errno)));
  const char* data = message.data();
  std::size_t left = message.size();
  while (left > 0) {
    const auto written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw std::runtime_error("cannot write outbox message: " + std::string(std::strerror(error)));
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  ::close(fd);
}

}  // namespace tarvik::devcloud
