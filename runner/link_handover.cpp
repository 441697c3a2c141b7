#include "runner/link_handover.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/log.hpp"
#include "platform/paths/xdg.hpp"
#include "platform/text/utf8.hpp"
#include "runner/launch_arguments.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarvik::runner {

namespace {

constexpr const char* kLogger = "tarvik.runner.links";
constexpr const char* kSocketName = "app-links.sock";
constexpr std::string_view kAccepted = "ok";

namespace fs = std::filesystem;
namespace asio = boost::asio;
using Local = asio::local::stream_protocol;

/// A descriptor closed when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

std::optional<sockaddr_un> socketAddress(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string s = path.string();
  if (s.size() >= sizeof(addr.sun_path)) return std::nullopt;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return addr;
}

std::string errnoText() { return std::strerror(errno); }

void setTimeouts(int fd, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = timeout.count() / 1000;
  tv.tv_usec = (timeout.count() % 1000) * 1000;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

/// Connects to the socket at `path`; -1 with errno set when nobody listens there.
int connectTo(const sockaddr_un& addr, std::chrono::milliseconds timeout) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.fd < 0) return -1;
  setTimeouts(fd.fd, timeout);
  if (::connect(fd.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return -1;
  return fd.release();
}

bool sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(std::size_t(n));
  }
  return true;
}

}  // namespace

bool isHandoverLink(std::string_view link) {
  if (link.size() > kMaxHandoverLinkBytes || !hasAppLinkScheme(link) || !platform::isValidUtf8(link)) return false;
  return std::none_of(link.begin(), link.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

fs::path defaultHandoverFolder() {
  const fs::path runtime = platform::xdgRuntimeDir();
  return runtime.empty() ? fs::path() : runtime / "tarvik";
}

std::optional<std::string> checkHandoverFolder(const fs::path& folder, bool create) {
  if (create && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return "cannot make " + folder.string() + ": " + errnoText();
  }
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.fd < 0) return "cannot open " + folder.string() + " as a folder: " + errnoText();
  struct stat st {};
  if (::fstat(fd.fd, &st) != 0) return "cannot read " + folder.string() + ": " + errnoText();
  if (st.st_uid != ::geteuid()) return folder.string() + " belongs to another user";
  if ((st.st_mode & 07777) != 0700) return folder.string() + " is open to other users (its mode is not 0700)";
  return std::nullopt;
}

bool peerIsSameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  return cred.uid == ::geteuid();
}

HandoverResult handOverLink(const fs::path& folder, std::string_view link, std::chrono::milliseconds timeout) {
  if (!isHandoverLink(link)) {
    platform::logWarning(kLogger, "the launch link is not handed over: it is not a tarvik link of at most 8 KiB");
    return HandoverResult::refused;
  }
  if (folder.empty()) return HandoverResult::noInstance;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 && errno == ENOENT) return HandoverResult::noInstance;
  if (auto why = checkHandoverFolder(folder, false)) {
    platform::logWarning(kLogger, "the launch link is not handed over: " + *why);
    return HandoverResult::refused;
  }
  const auto addr = socketAddress(folder / kSocketName);
  if (!addr) return HandoverResult::refused;
  Fd fd(connectTo(*addr, timeout));
  if (fd.fd < 0) {
    return errno == ENOENT || errno == ECONNREFUSED ? HandoverResult::noInstance : HandoverResult::refused;
  }
  // The link may carry a sign-in token: it goes only to a listener of this user.
  if (!peerIsSameUser(fd.fd)) {
    platform::logWarning(kLogger, "the launch link is not handed over: the listener runs as another user");
    return HandoverResult::refused;
  }
  if (!sendAll(fd.fd, link) || ::shutdown(fd.fd, SHUT_WR) != 0) return HandoverResult::refused;
  char reply[8];
  std::size_t got = 0;
  for (;;) {
    const ssize_t n = ::recv(fd.fd, reply + got, sizeof reply - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += std::size_t(n);
    if (got == sizeof reply) break;
  }
  return std::string_view(reply, got) == kAccepted ? HandoverResult::handedOver : HandoverResult::refused;
}

// --- the listening end ---

class LinkHandoverServer::Impl {
 public:
  Impl(platform::EventLoop& loop, fs::path path, LinkHandler onLink, std::chrono::milliseconds readTimeout)
      : path_(std::move(path)),
        onLink_(std::move(onLink)),
        readTimeout_(readTimeout),
        acceptor_(loop.context()),
        tasks_(loop.executor(), kLogger) {}

  ~Impl() {
    boost::system::error_code ec;
    acceptor_.close(ec);
    tasks_.cancelAll();
    // Remove the socket only when it is still ours: a later instance may have replaced it.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) ::unlink(path_.c_str());
  }

  bool start(int listeningFd) {
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0) {
      dev_ = st.st_dev;
      ino_ = st.st_ino;
    }
    boost::system::error_code ec;
    acceptor_.assign(Local(), listeningFd, ec);
    if (ec) {
      ::close(listeningFd);
      platform::logError(kLogger, "cannot listen for app links: " + ec.message());
      return false;
    }
    tasks_.spawn(acceptLoop(weak_.weak()));
    return true;
  }

  const fs::path& path() const { return path_; }

 private:
  static awaitable<void> acceptLoop(platform::WeakPtr<Impl> self) {
    for (;;) {
      if (!self) co_return;
      auto [ec, socket] = co_await self->acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
      if (!self || ec == asio::error::operation_aborted) co_return;
      if (ec) {
        // Out of descriptors and the like: pause rather than spin.
        platform::logWarning(kLogger, "accepting an app-link connection failed: " + ec.message());
        asio::steady_timer pause(co_await asio::this_coro::executor, std::chrono::milliseconds(200));
        co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
        continue;
      }
      self->tasks_.spawn(serve(self, std::move(socket), self->readTimeout_));
    }
  }

  /// The link the peer sent before ending its side; none when it sent too much or failed.
  static awaitable<std::optional<std::string>> readLink(Local::socket& socket) {
    std::string link(kMaxHandoverLinkBytes + 1, '\0');
    std::size_t got = 0;
    for (;;) {
      auto [ec, n] = co_await socket.async_read_some(asio::buffer(link.data() + got, link.size() - got),
                                                     asio::as_tuple(asio::use_awaitable));
      got += n;
      if (ec == asio::error::eof) break;
      if (ec) co_return std::nullopt;
      if (got > kMaxHandoverLinkBytes) {
        platform::logWarning(kLogger, "refused an app link longer than 8 KiB");
        co_return std::nullopt;
      }
    }
    link.resize(got);
    co_return link;
  }

  static awaitable<void> serve(platform::WeakPtr<Impl> self, Local::socket socket, std::chrono::milliseconds timeout) {
    using namespace asio::experimental::awaitable_operators;
    if (!peerIsSameUser(socket.native_handle())) {
      platform::logWarning(kLogger, "refused an app link from a process of another user");
      co_return;
    }
    // A peer that stalls is cut off when the time is up.
    asio::steady_timer deadline(co_await asio::this_coro::executor, timeout);
    auto raced = co_await (readLink(socket) || deadline.async_wait(asio::use_awaitable));
    if (raced.index() == 1) {
      platform::logWarning(kLogger, "refused an app link: the sender did not finish in time");
      co_return;
    }
    std::optional<std::string> link = std::move(std::get<0>(raced));
    // Nothing sent: a starting instance looking for a listener.
    if (!link || link->empty()) co_return;
    if (!isHandoverLink(*link)) {
      platform::logWarning(kLogger, "refused a handed-over text that is not a tarvik link");
      co_return;
    }
    auto [ec, written] = co_await asio::async_write(socket, asio::buffer(kAccepted), asio::as_tuple(asio::use_awaitable));
    (void)written;
    if (ec || !self) co_return;
    self->onLink_(std::move(*link));
  }

  fs::path path_;
  LinkHandler onLink_;
  std::chrono::milliseconds readTimeout_;
  Local::acceptor acceptor_;
  platform::TaskSet tasks_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  platform::WeakPtrFactory<Impl> weak_{this};
};

std::unique_ptr<LinkHandoverServer> LinkHandoverServer::listen(platform::EventLoop& loop, const fs::path& folder,
                                                               LinkHandler onLink, std::chrono::milliseconds readTimeout) {
  if (auto why = checkHandoverFolder(folder, true)) {
    platform::logWarning(kLogger, "not listening for app links: " + *why);
    return nullptr;
  }
  const fs::path path = folder / kSocketName;
  const auto addr = socketAddress(path);
  if (!addr) {
    platform::logWarning(kLogger, "not listening for app links: the socket path " + path.string() + " is too long");
    return nullptr;
  }
  // A live listener belongs to an instance that already runs; a dead one is left over.
  if (Fd probe(connectTo(*addr, std::chrono::milliseconds(500))); probe.fd >= 0) {
    platform::logInfo(kLogger, "another instance already listens for app links");
    return nullptr;
  }
  ::unlink(path.c_str());
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.fd < 0 || ::bind(fd.fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 ||
      ::listen(fd.fd, 8) != 0) {
    platform::logWarning(kLogger, "not listening for app links: " + errnoText());
    return nullptr;
  }
  auto impl = std::make_unique<Impl>(loop, path, std::move(onLink), readTimeout);
  if (!impl->start(fd.release())) return nullptr;
  return std::unique_ptr<LinkHandoverServer>(new LinkHandoverServer(std::move(impl)));
}

LinkHandoverServer::LinkHandoverServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LinkHandoverServer::~LinkHandoverServer() = default;

const fs::path& LinkHandoverServer::socketPath() const { return impl_->path(); }

}  // namespace tarvik::runner
