#include "app/toolchain/policy_proxy_server.hpp"

#include "app/toolchain/egress_address_check.hpp"
#include "app/toolchain/proxy_dialer.hpp"
#include "app/toolchain/proxy_request_head.hpp"
#include "app/toolchain/request_body_framer.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/generic/stream_protocol.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <tuple>
#include <variant>

namespace tarvik {

namespace asio = boost::asio;
using asio::ip::tcp;
using Local = asio::local::stream_protocol;
// A client reaches the proxy over TCP on loopback or over its Unix socket; upstreams are
// TCP. Both are handled as one kind of stream.
using Stream = asio::generic::stream_protocol::socket;

namespace {

constexpr std::size_t kHeadLimit = 65'536;
constexpr std::size_t kRelayChunk = 64 * 1024;
constexpr std::size_t kPipeSize = 1024 * 1024;
constexpr std::size_t kMaxAddressesTried = 4;
// Each connection holds its client and upstream sockets and a pipe per relay direction.
constexpr std::size_t kDescriptorsPerConnection = 6;
constexpr std::size_t kReservedDescriptors = 256;
constexpr std::size_t kMinConnectionLimit = 16;
constexpr std::size_t kMaxConnectionLimit = 4096;
constexpr auto kAcceptRetryPause = std::chrono::milliseconds(100);
constexpr const char* kLogger = "tarvik.toolchain.proxy";

constexpr auto asTuple = asio::as_tuple(asio::use_awaitable);

std::string portList() { return "80, 443"; }

// A tunnel carries whatever the client sends, so it is opened to 443 only: plain HTTP
// goes through the forwarding path, where the head is checked and rewritten.
bool allowedPort(const ProxyTarget& target) {
  return target.tunnel ? target.port == 443 : (target.port == 80 || target.port == 443);
}

std::string refusalText(BlockedHostReason reason, const ProxyTarget& target) {
  const std::string q = "\"";
  switch (reason) {
    case BlockedHostReason::notAllowed:
      return "tarvik ADE sandbox: host " + q + target.host + q + " is not in allowed_hosts.";
    case BlockedHostReason::port:
      if (target.tunnel && target.port == 80) {
        return "tarvik ADE sandbox: port 80 is not allowed for a tunnel to " + q + target.host + q +
               " - send plain HTTP as an absolute-form request (allowed_hosts tunnels only to port 443).";
      }
      return "tarvik ADE sandbox: port " + std::to_string(target.port) + " is not allowed for " + q + target.host + q +
             " (allowed_hosts permits only ports " + portList() + ").";
    case BlockedHostReason::ipLiteral:
      return "tarvik ADE sandbox: connecting to the IP address " + q + target.host + q +
             " is not allowed - use a host name from allowed_hosts.";
    case BlockedHostReason::nonPublicAddress:
      return "tarvik ADE sandbox: host " + q + target.host + q +
             " resolves to a private, loopback, link-local or metadata address (allowed_hosts).";
  }
  return {};
}

std::vector<std::uint8_t> bytesOf(const asio::ip::address& address) {
  if (address.is_v4()) {
    auto b = address.to_v4().to_bytes();
    return {b.begin(), b.end()};
  }
  auto b = address.to_v6().to_bytes();
  return {b.begin(), b.end()};
}

}  // namespace

struct PolicyProxyServer::Core {
  explicit Core(asio::io_context& context, const asio::any_io_executor& executor)
      : acceptor(executor), systemClock(context), acceptLoops(executor, std::string(kLogger)) {}

  tcp::acceptor acceptor;
  int port = 0;
  // Unix sockets by path; a list of unique pointers, so an accept loop's acceptor never moves.
  std::vector<std::pair<std::string, std::unique_ptr<Local::acceptor>>> localAcceptors;
  HostAllowList allowList;
  std::string label;
  std::shared_ptr<BlockedHostLog> log;
  std::shared_ptr<ProxyResolver> resolver;
  std::shared_ptr<ProxyDialer> dialer;
  platform::SystemClock systemClock;
  platform::Clock* clock = nullptr;
  std::size_t connectionLimit = 0;
  std::size_t connections = 0;
  bool limitReported = false;
  /// Connections still reading their head, the one that moved least recently first.
  struct HeadWaiter {
    Stream* socket = nullptr;
    bool evicted = false;
  };
  std::list<HeadWaiter> waitingHeads;
  /// One accept loop per acceptor. Each holds this core and ends once its acceptor closes.
  platform::TaskSet acceptLoops;

  /// Closes the connection whose head has moved least recently, to make room for a new
  /// one; false when every connection is past its head.
  bool evictIdlestHead() {
    for (auto it = waitingHeads.begin(); it != waitingHeads.end(); ++it) {
      if (it->evicted) continue;
      it->evicted = true;
      boost::system::error_code ignored;
      it->socket->close(ignored);
      waitingHeads.splice(waitingHeads.end(), waitingHeads, it);
      return true;
    }
    return false;
  }

  void record(const ProxyTarget& target, BlockedHostReason reason) {
    BlockedHostEvent event{HostAllowList::normalizeHost(target.host), clock->wallNow(), label, reason, target.port};
    log->record(std::move(event));
  }
};

namespace {

using Core = PolicyProxyServer::Core;

/// Counts a connection for as long as it is served.
class ConnectionSlot {
 public:
  explicit ConnectionSlot(std::shared_ptr<Core> core) : core_(std::move(core)) { ++core_->connections; }
  ~ConnectionSlot() {
    if (--core_->connections < core_->connectionLimit) core_->limitReported = false;
  }
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

 private:
  std::shared_ptr<Core> core_;
};

/// Lets the process open as many descriptors as the system allows it: a proxy's
/// connections take six each, and the soft limit is often far below the hard one.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  const auto previous = limit.rlim_cur;
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    platform::log(platform::LogLevel::info, kLogger,
                  "the descriptor limit stays at " + std::to_string(previous) + ": " + std::strerror(errno));
  }
}

std::size_t defaultConnectionLimit() {
  rlimit limit{};
  std::size_t descriptors = 1024;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    descriptors = static_cast<std::size_t>(limit.rlim_cur);
  } else if (limit.rlim_cur == RLIM_INFINITY) {
    descriptors = kMaxConnectionLimit * kDescriptorsPerConnection;
  }
  const auto room = descriptors > kReservedDescriptors ? (descriptors - kReservedDescriptors) : 0;
  return std::clamp(room / kDescriptorsPerConnection, kMinConnectionLimit, kMaxConnectionLimit);
}

struct RequestHead {
  std::string head;
  std::string rest;
  std::string firstLine;
};

/// A head, or why there is none: the client closed or took too long (`tooLarge` false),
/// or sent more than the head limit without ending it.
struct HeadRead {
  std::optional<RequestHead> head;
  bool tooLarge = false;
};

/// Keeps a connection in the queue of those reading their head while it is one, moving
/// it to the back whenever its head moves.
class HeadWaiting {
 public:
  HeadWaiting(Core& core, Stream& client)
      : core_(core), entry_(core.waitingHeads.insert(core.waitingHeads.end(), Core::HeadWaiter{&client, false})) {}
  ~HeadWaiting() { core_.waitingHeads.erase(entry_); }
  HeadWaiting(const HeadWaiting&) = delete;
  HeadWaiting& operator=(const HeadWaiting&) = delete;

  void progressed() {
    if (!entry_->evicted) core_.waitingHeads.splice(core_.waitingHeads.end(), core_.waitingHeads, entry_);
  }

 private:
  Core& core_;
  std::list<Core::HeadWaiter>::iterator entry_;
};

awaitable<HeadRead> readHead(Stream& client, HeadWaiting& waiting) {
  std::string buffer;
  std::vector<char> chunk(16 * 1024);
  for (;;) {
    // Never more than one byte past the limit: a head is judged by the bytes searched,
    // however the client's bytes arrive.
    const auto room = std::min(chunk.size(), kHeadLimit + 1 - buffer.size());
    auto [ec, n] = co_await client.async_read_some(asio::buffer(chunk.data(), room), asTuple);
    if (ec) co_return HeadRead{};
    waiting.progressed();
    const auto searchFrom = buffer.size();
    buffer.append(chunk.data(), n);
    if (const auto end = ProxyRequestHead::findEnd(buffer, searchFrom)) {
      if (*end > kHeadLimit) co_return HeadRead{std::nullopt, true};
      RequestHead head;
      head.head = buffer.substr(0, *end);
      head.rest = buffer.substr(*end);
      std::string_view first(buffer.data(), buffer.find('\n'));
      while (!first.empty() && std::isspace(static_cast<unsigned char>(first.back()))) first.remove_suffix(1);
      head.firstLine = std::string(first);
      co_return HeadRead{std::move(head), false};
    }
    if (buffer.size() > kHeadLimit) co_return HeadRead{std::nullopt, true};
  }
}

/// The head, or why there is none (a head that takes too long counts as the client's close).
awaitable<HeadRead> readHeadInTime(std::shared_ptr<Core> core, Stream& client) {
  using namespace asio::experimental::awaitable_operators;
  HeadWaiting waiting(*core, client);
  auto raced = co_await (readHead(client, waiting) || core->clock->sleepFor(PolicyProxyServer::kHeadTimeLimit));
  if (raced.index() == 1) {
    platform::log(platform::LogLevel::debug, kLogger, "request head not complete in time; connection closed");
    co_return HeadRead{};
  }
  co_return std::get<0>(std::move(raced));
}

std::string reasonPhrase(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 431:
      return "Request Header Fields Too Large";
    case 505:
      return "HTTP Version Not Supported";
    case 503:
      return "Service Unavailable";
    default:
      return "Bad Gateway";
  }
}

awaitable<void> respond(Stream& client, int status, const std::string& body) {
  std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
                         "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  co_await asio::async_write(client, asio::buffer(response), asTuple);
  boost::system::error_code ignored;
  client.shutdown(Stream::shutdown_send, ignored);
  client.close(ignored);
}

/// Answers, then reads and drops what the client still sends until it closes (within the
/// head time limit): closing with its bytes unread would reset the connection, and the
/// client might never see the answer.
awaitable<void> respondAndDrain(Stream& client, platform::Clock& clock, int status, const std::string& body) {
  std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
                         "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  auto [writeError, written] = co_await asio::async_write(client, asio::buffer(response), asTuple);
  boost::system::error_code ignored;
  if (!writeError) {
    client.shutdown(Stream::shutdown_send, ignored);
    auto drain = [&client]() -> awaitable<void> {
      std::vector<char> chunk(16 * 1024);
      for (std::size_t dropped = 0; dropped < 16 * kHeadLimit;) {
        auto [ec, n] = co_await client.async_read_some(asio::buffer(chunk), asTuple);
        if (ec) co_return;
        dropped += n;
      }
    };
    using namespace asio::experimental::awaitable_operators;
    co_await (drain() || clock.sleepFor(PolicyProxyServer::kHeadTimeLimit));
  }
  client.close(ignored);
}

/// When either direction of a relay last moved bytes.
struct Activity {
  platform::Clock& clock;
  platform::TimePoint last;
  /// Whether any of the upstream's answer has reached the client.
  bool answered = false;
  void touch() { last = clock.now(); }
};

/// Ends when the relay has been quiet for the idle limit.
awaitable<void> idleWatch(Activity& activity) {
  for (;;) {
    const auto deadline = activity.last + PolicyProxyServer::kIdleLimit;
    if (activity.clock.now() >= deadline) co_return;
    co_await activity.clock.sleepUntil(deadline);
  }
}

awaitable<void> copyPump(Stream& from, Stream& to, Activity& activity, bool* delivered) {
  std::vector<char> buffer(kRelayChunk);
  for (;;) {
    auto [readError, n] = co_await from.async_read_some(asio::buffer(buffer), asTuple);
    if (readError) break;
    activity.touch();
    auto [writeError, written] = co_await asio::async_write(to, asio::buffer(buffer.data(), n), asTuple);
    if (written > 0 && delivered != nullptr) *delivered = true;
    if (writeError) break;
  }
}

/// Moves bytes from one socket to the other through a pipe with splice(2), so the relay
/// never copies them into user space. Reading and writing overlap: each round takes what
/// the source has (up to a full pipe), then gives the sink what it takes, and the pump
/// waits only when neither side moved, then for whichever is ready first. Large rounds
/// keep the calls per byte few, which is what counts when the cores are busy.
awaitable<void> splicePump(Stream& from, Stream& to, int pipeRead, int pipeWrite, Activity& activity,
                           bool* delivered) {
  using namespace asio::experimental::awaitable_operators;
  constexpr unsigned kFlags = SPLICE_F_MOVE | SPLICE_F_NONBLOCK;
  std::size_t buffered = 0;
  bool ended = false;
  for (;;) {
    bool moved = false;
    bool readBlocked = false;
    bool writeBlocked = false;
    while (!ended) {
      const auto n = ::splice(from.native_handle(), nullptr, pipeWrite, nullptr, kPipeSize, kFlags);
      if (n > 0) {
        buffered += static_cast<std::size_t>(n);
        moved = true;
        activity.touch();
      } else if (n == 0) {
        ended = true;
      } else if (errno == EAGAIN) {
        readBlocked = true;
        break;
      } else if (errno != EINTR) {
        // What was read before the failure still goes through.
        ended = true;
      }
    }
    while (buffered > 0) {
      const auto m = ::splice(pipeRead, nullptr, to.native_handle(), nullptr, buffered, kFlags);
      if (m > 0) {
        buffered -= static_cast<std::size_t>(m);
        moved = true;
        if (delivered != nullptr) *delivered = true;
      } else if (m < 0 && errno == EAGAIN) {
        writeBlocked = true;
        break;
      } else if (!(m < 0 && errno == EINTR)) {
        co_return;
      }
    }
    if (ended && buffered == 0) co_return;
    if (moved) continue;
    // A read refused while the source holds bytes means the pipe is full: only the sink
    // can move then.
    int waiting = 0;
    const bool pipeFull =
        buffered > 0 && ::ioctl(from.native_handle(), FIONREAD, &waiting) == 0 && waiting > 0;
    const bool wantRead = readBlocked && !pipeFull;
    boost::system::error_code ec;
    if (wantRead && writeBlocked) {
      auto ready = co_await (from.async_wait(Stream::wait_read, asTuple) || to.async_wait(Stream::wait_write, asTuple));
      std::visit([&](const auto& result) { ec = std::get<0>(result); }, ready);
    } else if (wantRead) {
      std::tie(ec) = co_await from.async_wait(Stream::wait_read, asTuple);
    } else {
      std::tie(ec) = co_await to.async_wait(Stream::wait_write, asTuple);
    }
    if (ec) co_return;
  }
}

/// Relays one direction until its source ends, then ends the other socket's sending side.
/// Sets `*delivered` once bytes have reached `to`.
awaitable<void> pump(Stream& from, Stream& to, Activity& activity, bool* delivered = nullptr) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) == 0) {
    ::fcntl(pipeFds[1], F_SETPIPE_SZ, static_cast<int>(kPipeSize));
    boost::system::error_code ec;
    from.non_blocking(true, ec);
    to.non_blocking(true, ec);
    co_await splicePump(from, to, pipeFds[0], pipeFds[1], activity, delivered);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
  } else {
    co_await copyPump(from, to, activity, delivered);
  }
  // A relay cut short by its sibling leaves the sink to whoever cut it: it may still
  // have something to say there.
  const auto state = co_await asio::this_coro::cancellation_state;
  if (state.cancelled() != asio::cancellation_type::none) co_return;
  boost::system::error_code ignored;
  to.shutdown(Stream::shutdown_send, ignored);
}

/// Relays the body of a plain request and drops whatever the client sends after it: a
/// second request on the connection never reaches the upstream unchecked. Runs until the
/// response has ended, which cancels it, or until the body's framing breaks: then it
/// returns at once, with the problem.
awaitable<std::string> requestPump(Stream& from, Stream& to, RequestBodyFramer& framer, Activity& activity) {
  std::vector<char> buffer(kRelayChunk);
  for (;;) {
    auto [readError, n] = co_await from.async_read_some(asio::buffer(buffer), asTuple);
    if (readError) break;
    activity.touch();
    if (framer.finished()) continue;
    std::size_t body = 0;
    try {
      body = framer.take(std::string_view(buffer.data(), n));
    } catch (const platform::FormatError& error) {
      co_return error.message();
    }
    auto [writeError, written] = co_await asio::async_write(to, asio::buffer(buffer.data(), body), asTuple);
    if (writeError) break;
  }
  boost::system::error_code ignored;
  to.shutdown(Stream::shutdown_send, ignored);
  asio::steady_timer response(from.get_executor(), asio::steady_timer::time_point::max());
  co_await response.async_wait(asTuple);
  co_return std::string();
}

std::string malformedText(const std::string& problem) {
  return "tarvik ADE sandbox: malformed request refused (" + problem + ").";
}

std::string describe(const ProxyTarget& target) {
  return HostAllowList::normalizeHost(target.host) + ":" + std::to_string(target.port);
}

/// Forwards a judged request. For a plain request, `framer` has read the bytes that came
/// with the head, of which the first `bodyInRest` belong to the body.
awaitable<void> forward(std::shared_ptr<Core> core, Stream& client, const RequestHead& head,
                        const ProxyTarget& target, const AcceptedRequestHead& accepted, RequestBodyFramer& framer,
                        std::size_t bodyInRest) {
  const auto host = HostAllowList::normalizeHost(target.host);
  std::vector<asio::ip::address> addresses;
  try {
    addresses = co_await core->resolver->resolve(host);
  } catch (const std::exception& error) {
    platform::log(platform::LogLevel::info, kLogger, "resolving " + host + " failed: " + platform::errorText(error));
    addresses.clear();
  }
  if (addresses.empty()) {
    co_await respond(client, 502, "upstream-unreachable");
    co_return;
  }
  for (const auto& address : addresses) {
    if (EgressAddressCheck::isNonPublic(bytesOf(address))) {
      core->record(target, BlockedHostReason::nonPublicAddress);
      co_await respond(client, 403, refusalText(BlockedHostReason::nonPublicAddress, target));
      co_return;
    }
  }
  std::optional<Stream> upstream;
  for (std::size_t i = 0; i < addresses.size() && i < kMaxAddressesTried && !upstream; ++i) {
    try {
      upstream.emplace(co_await core->dialer->connect(addresses[i], static_cast<std::uint16_t>(target.port)));
    } catch (const std::exception& error) {
      // Running out of descriptors shows here too: the log says which it was.
      platform::log(platform::LogLevel::warning, kLogger,
                    "connecting to " + describe(target) + " failed: " + platform::errorText(error));
      upstream.reset();
    }
  }
  if (!upstream) {
    co_await respond(client, 502, "upstream-unreachable");
    co_return;
  }
  Activity activity{*core->clock, core->clock->now()};
  using namespace asio::experimental::awaitable_operators;
  if (target.tunnel) {
    const std::string established = "HTTP/1.1 200 Connection Established\r\n\r\n";
    auto [ec, n] = co_await asio::async_write(client, asio::buffer(established), asTuple);
    if (ec) co_return;
    if (!head.rest.empty()) {
      auto [restError, written] = co_await asio::async_write(*upstream, asio::buffer(head.rest), asTuple);
      if (restError) co_return;
    }
    co_await ((pump(client, *upstream, activity) && pump(*upstream, client, activity)) || idleWatch(activity));
  } else {
    auto [ec, n] = co_await asio::async_write(*upstream, asio::buffer(accepted.upstreamHead), asTuple);
    if (ec) co_return;
    if (bodyInRest > 0) {
      auto [bodyError, written] =
          co_await asio::async_write(*upstream, asio::buffer(head.rest.data(), bodyInRest), asTuple);
      if (bodyError) co_return;
    }
    auto relayed = co_await (pump(*upstream, client, activity, &activity.answered) ||
                             requestPump(client, *upstream, framer, activity) || idleWatch(activity));
    if (const auto* problem = std::get_if<1>(&relayed); problem != nullptr && !problem->empty()) {
      // The upstream has seen only a body that stops short: it goes, and the client learns
      // why unless the upstream's answer has begun to reach it.
      platform::log(platform::LogLevel::info, kLogger, "request to " + describe(target) + " ended: " + *problem);
      boost::system::error_code ignored;
      upstream->close(ignored);
      if (!activity.answered) co_await respondAndDrain(client, *core->clock, 400, malformedText(*problem));
      co_return;
    }
  }
  boost::system::error_code ignored;
  upstream->close(ignored);
}

awaitable<void> handle(std::shared_ptr<Core> core, Stream client) {
  ConnectionSlot slot(core);
  boost::system::error_code noDelay;
  client.set_option(tcp::no_delay(true), noDelay);  // fails harmlessly on the Unix socket
  auto read = co_await readHeadInTime(core, client);
  if (read.tooLarge) {
    co_await respondAndDrain(client, *core->clock, 431,
                             "tarvik ADE sandbox: request head larger than " + std::to_string(kHeadLimit) +
                                 " bytes refused.");
    co_return;
  }
  if (!read.head) co_return;
  const auto head = std::move(read.head);
  const auto target = PolicyProxyServer::parseTarget(head->firstLine);
  if (!target) {
    co_await respond(client, 403, "tarvik ADE sandbox: unparsable request refused (allowed_hosts).");
    co_return;
  }
  std::optional<BlockedHostReason> reason;
  if (EgressAddressCheck::isIpLiteral(target->host)) {
    reason = BlockedHostReason::ipLiteral;
  } else if (!core->allowList.allows(target->host)) {
    reason = BlockedHostReason::notAllowed;
  } else if (!allowedPort(*target)) {
    reason = BlockedHostReason::port;
  }
  if (reason) {
    core->record(*target, *reason);
    co_await respond(client, 403, refusalText(*reason, *target));
    co_return;
  }
  if (target->scheme == "https" || target->scheme == "wss") {
    // Forwarded, it would go out as plain HTTP: what the client meant to send over TLS
    // would cross the network in the clear.
    co_await respond(client, 400,
                     "tarvik ADE sandbox: an " + target->scheme +
                         " URL must go through a CONNECT tunnel; it is not forwarded as plain HTTP.");
    co_return;
  }
  const auto checked = ProxyRequestHead::check(head->head, *target);
  if (const auto* bad = std::get_if<MalformedRequestHead>(&checked)) {
    platform::log(platform::LogLevel::info, kLogger, "request to " + describe(*target) + " refused: " + bad->problem);
    co_await respond(client, 400, malformedText(bad->problem));
    co_return;
  }
  if (const auto* version = std::get_if<UnsupportedHttpVersion>(&checked)) {
    co_await respond(client, 505,
                     "tarvik ADE sandbox: " + version->version + " is not supported (use HTTP/1.1 or HTTP/1.0).");
    co_return;
  }
  const auto& accepted = std::get<AcceptedRequestHead>(checked);
  // Bytes of the body that came with the head are checked before the head goes upstream,
  // so broken framing there is answered without the upstream seeing anything.
  RequestBodyFramer framer(accepted.body);
  std::size_t bodyInRest = 0;
  std::string framingProblem;
  if (!target->tunnel) {
    try {
      bodyInRest = framer.take(head->rest);
    } catch (const platform::FormatError& error) {
      framingProblem = error.message();
    }
  }
  if (!framingProblem.empty()) {
    platform::log(platform::LogLevel::info, kLogger, "request to " + describe(*target) + " refused: " + framingProblem);
    co_await respondAndDrain(client, *core->clock, 400, malformedText(framingProblem));
    co_return;
  }
  co_await forward(core, client, *head, *target, accepted, framer, bodyInRest);
}

// Serves one connection. A broken connection ends quietly; only its own socket is affected.
void spawnConnection(asio::any_io_executor executor, awaitable<void> task) {
  platform::spawnWithCompletion(executor, std::move(task), [](std::exception_ptr error) {
    if (error) platform::log(platform::LogLevel::debug, kLogger, "connection ended: " + platform::errorText(error));
  });
}

void spawnHandler(const std::shared_ptr<Core>& core, Stream socket) {
  auto executor = socket.get_executor();
  spawnConnection(executor, handle(core, std::move(socket)));
}

awaitable<void> refuse(Stream socket, std::string body) { co_await respond(socket, 503, body); }

void spawnRefusal(const std::shared_ptr<Core>& core, Stream socket) {
  if (!core->limitReported) {
    core->limitReported = true;
    platform::log(platform::LogLevel::warning, kLogger,
                  "proxy " + core->label + " serves " + std::to_string(core->connections) +
                      " connections, its limit: refusing new ones until some end");
  }
  auto executor = socket.get_executor();
  auto body = "tarvik ADE sandbox: too many open connections through the proxy (limit " +
              std::to_string(core->connectionLimit) + "); try again later.";
  spawnConnection(executor, refuse(std::move(socket), std::move(body)));
}

/// Only processes of our own user may use the Unix socket (its folder is private too).
bool isOwnUser(Stream& socket) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(socket.native_handle(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  return peer.uid == ::geteuid();
}

template <class Acceptor>
awaitable<void> acceptLoop(std::shared_ptr<Core> core, Acceptor& acceptor, bool local) {
  asio::steady_timer pause(acceptor.get_executor());
  bool failing = false;
  for (;;) {
    auto [ec, accepted] = co_await acceptor.async_accept(asTuple);
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
    if (ec) {
      if (!failing) {
        failing = true;
        platform::log(platform::LogLevel::warning, kLogger, "accepting a connection failed: " + ec.message());
      }
      // Out of descriptors, the waiting connection stays queued and accepting again fails
      // at once: give the system a moment instead of spinning.
      pause.expires_after(kAcceptRetryPause);
      co_await pause.async_wait(asTuple);
      continue;
    }
    failing = false;
    Stream socket(std::move(accepted));
    if (local && !isOwnUser(socket)) {
      platform::log(platform::LogLevel::warning, kLogger, "refused a Unix-socket connection of another user");
      continue;
    }
    // When full, a connection still waiting for its head makes room: idle half-sent heads
    // cannot keep out requests that are sent whole. Only relays in progress hold their slots.
    if (core->connections >= core->connectionLimit && !core->evictIdlestHead()) {
      spawnRefusal(core, std::move(socket));
    } else {
      spawnHandler(core, std::move(socket));
    }
  }
}

}  // namespace

PolicyProxyServer::PolicyProxyServer(std::shared_ptr<Core> core) : core_(std::move(core)) {}

PolicyProxyServer::~PolicyProxyServer() { closeAcceptors(); }

void PolicyProxyServer::closeAcceptors() {
  boost::system::error_code ignored;
  core_->acceptor.close(ignored);
  for (auto& [path, acceptor] : core_->localAcceptors) {
    if (!acceptor->is_open()) continue;
    acceptor->close(ignored);
    ::unlink(path.c_str());
  }
}

void PolicyProxyServer::listenOnUnixSocket(const std::string& path) {
  for (const auto& [listening, acceptor] : core_->localAcceptors) {
    if (listening == path) return;
  }
  auto acceptor = std::make_unique<Local::acceptor>(core_->acceptor.get_executor());
  const Local::endpoint endpoint(path);
  acceptor->open(endpoint.protocol());
  acceptor->bind(endpoint);
  acceptor->listen();
  auto& kept = *acceptor;
  core_->localAcceptors.emplace_back(path, std::move(acceptor));
  core_->acceptLoops.spawn(acceptLoop(core_, kept, true));
}

std::vector<std::string> PolicyProxyServer::unixSocketPaths() const {
  std::vector<std::string> out;
  for (const auto& entry : core_->localAcceptors) out.push_back(entry.first);
  return out;
}

awaitable<std::shared_ptr<PolicyProxyServer>> PolicyProxyServer::start(HostAllowList allowList, std::string label) {
  co_return co_await start(std::move(allowList), std::move(label), Options{});
}

awaitable<std::shared_ptr<PolicyProxyServer>> PolicyProxyServer::start(HostAllowList allowList, std::string label,
                                                                       Options options) {
  auto executor = co_await asio::this_coro::executor;
  auto& context = static_cast<asio::io_context&>(asio::query(executor, asio::execution::context));
  auto core = std::make_shared<Core>(context, executor);
  core->allowList = std::move(allowList);
  core->label = std::move(label);
  core->log = options.log ? std::move(options.log) : std::make_shared<BlockedHostLog>();
  core->resolver = options.resolver ? std::move(options.resolver) : std::make_shared<SystemProxyResolver>();
  core->dialer = options.dialer ? std::move(options.dialer) : std::make_shared<SystemProxyDialer>();
  core->clock = options.clock != nullptr ? options.clock : &core->systemClock;
  raiseDescriptorLimit();
  core->connectionLimit = options.connectionLimit > 0 ? options.connectionLimit : defaultConnectionLimit();
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  core->acceptor.open(loopback.protocol());
  core->acceptor.bind(loopback);
  core->acceptor.listen();
  core->port = core->acceptor.local_endpoint().port();
  core->acceptLoops.spawn(acceptLoop(core, core->acceptor, false));
  co_return std::shared_ptr<PolicyProxyServer>(new PolicyProxyServer(std::move(core)));
}

int PolicyProxyServer::port() const { return core_->port; }

std::string PolicyProxyServer::proxyUrl() const { return "http://127.0.0.1:" + std::to_string(core_->port); }

EnvironmentMap PolicyProxyServer::environmentOverrides() const {
  const auto url = proxyUrl();
  const std::string local = "localhost,127.0.0.1,::1";
  return {{"HTTP_PROXY", url}, {"HTTPS_PROXY", url}, {"NO_PROXY", local},
          {"http_proxy", url}, {"https_proxy", url}, {"no_proxy", local}};
}

const HostAllowList& PolicyProxyServer::allowList() const { return core_->allowList; }

const std::string& PolicyProxyServer::label() const { return core_->label; }

BlockedHostLog& PolicyProxyServer::log() { return *core_->log; }

awaitable<void> PolicyProxyServer::close() {
  closeAcceptors();
  co_return;
}

std::size_t PolicyProxyServer::connectionCount() const { return core_->connections; }

std::size_t PolicyProxyServer::connectionLimit() const { return core_->connectionLimit; }

}  // namespace tarvik
