#include "app/run/jaspr_preview_launch.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace tarvik {
namespace {

/// A listening socket on 127.0.0.1 with a port the system picked; closed when destroyed.
class LoopbackPortReservation {
 public:
  LoopbackPortReservation() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    // Not shared: no SO_REUSEADDR, so the port is really ours until it is closed.
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 0) != 0) {
      const int error = errno;
      ::close(fd_);
      throw std::system_error(error, std::generic_category(), "bind 127.0.0.1:0");
    }
    socklen_t length = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      const int error = errno;
      ::close(fd_);
      throw std::system_error(error, std::generic_category(), "getsockname");
    }
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackPortReservation() { ::close(fd_); }
  LoopbackPortReservation(const LoopbackPortReservation&) = delete;
  LoopbackPortReservation& operator=(const LoopbackPortReservation&) = delete;

  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

}  // namespace

awaitable<PreviewLaunch> jasprPreviewLaunch(RunTarget target, DesktopPlatform platform) {
  PreviewLaunch launch;
  {
    LoopbackPortReservation server;
    LoopbackPortReservation proxy;
    auto arguments = target.previewArguments();
    arguments.insert(arguments.end(),
                     {"--port", std::to_string(server.port()), "--proxy-port", std::to_string(proxy.port())});
    launch = target.previewLaunchFor(platform, std::move(arguments));
  }
  co_return launch;
}

}  // namespace tarvik
