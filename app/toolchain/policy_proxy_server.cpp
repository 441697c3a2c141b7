#include "app/toolchain/policy_proxy_server.hpp"

#include "app/toolchain/egress_address_check.hpp"
#include "app/toolchain/proxy_dialer.hpp"
#include "platform/base/log.hpp"
#include "platform/text/utf8.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/url/parse.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>

namespace tarvik {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr std::size_t kHeadLimit = 65'536;
constexpr std::size_t kRelayChunk = 64 * 1024;
constexpr std::size_t kPipeSize = 1024 * 1024;
constexpr std::size_t kMaxAddressesTried = 4;
constexpr auto kAcceptRetryPause = std::chrono::milliseconds(100);
constexpr const char* kLogger = "tarvik.toolchain.proxy";

constexpr auto asTuple = asio::as_tuple(asio::use_awaitable);

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::vector<std::string_view> splitOnBlanks(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isBlank(text[i])) ++i;
    const auto start = i;
    while (i < text.size() && !isBlank(text[i])) ++i;
    if (i > start) parts.push_back(text.substr(start, i - start));
  }
  return parts;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

/// An integer as a lenient parser reads it: an optional sign, then digits.
std::optional<std::int64_t> parseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

/// An absolute URL with a host: the host as written, its explicit port, path and query.
struct AbsoluteUrl {
  std::string host;
  std::optional<std::int64_t> port;
  std::string path;
  std::optional<std::string> query;
};

std::optional<AbsoluteUrl> parseAbsoluteUrl(std::string_view text) {
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed || !parsed->has_authority()) return std::nullopt;
  AbsoluteUrl url;
  url.host = std::string(parsed->encoded_host());
  if (url.host.empty()) return std::nullopt;
  if (parsed->has_port()) {
    url.port = parseInteger(parsed->port());
    if (!url.port) return std::nullopt;
  }
  url.path = std::string(parsed->encoded_path());
  if (parsed->has_query()) url.query = std::string(parsed->encoded_query());
  return url;
}

std::string portList() { return "80, 443"; }

std::string refusalText(BlockedHostReason reason, const ProxyTarget& target) {
  const std::string q = "\"";
  switch (reason) {
    case BlockedHostReason::notAllowed:
      return "tarvik ADE sandbox: host " + q + target.host + q + " is not in allowed_hosts.";
    case BlockedHostReason::port:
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
  explicit Core(const asio::any_io_executor& executor) : acceptor(executor) {}

  tcp::acceptor acceptor;
  int port = 0;
  HostAllowList allowList;
  std::string label;
  std::shared_ptr<BlockedHostLog> log;
  std::shared_ptr<ProxyResolver> resolver;
  std::shared_ptr<ProxyDialer> dialer;
  platform::Clock* clock = nullptr;

  void record(const ProxyTarget& target, BlockedHostReason reason) {
    const auto at = clock != nullptr ? clock->wallNow() : std::chrono::system_clock::now();
    BlockedHostEvent event{HostAllowList::normalizeHost(target.host), at, label, reason, target.port};
    log->record(std::move(event));
  }
};

namespace {

using Core = PolicyProxyServer::Core;

struct RequestHead {
  std::string head;
  std::string rest;
  std::string firstLine;
};

awaitable<std::optional<RequestHead>> readHead(tcp::socket& client) {
  std::string buffer;
  std::vector<char> chunk(16 * 1024);
  for (;;) {
    auto [ec, n] = co_await client.async_read_some(asio::buffer(chunk), asTuple);
    if (ec) co_return std::nullopt;
    const auto searchFrom = buffer.size() >= 3 ? buffer.size() - 3 : 0;
    buffer.append(chunk.data(), n);
    const auto end = buffer.find("\r\n\r\n", searchFrom);
    if (end != std::string::npos) {
      RequestHead head;
      head.head = buffer.substr(0, end + 4);
      head.rest = buffer.substr(end + 4);
      std::string_view first(buffer.data(), buffer.find('\n'));
      while (!first.empty() && isBlank(first.back())) first.remove_suffix(1);
      head.firstLine = std::string(first);
      co_return head;
    }
    if (buffer.size() > kHeadLimit) co_return std::nullopt;
  }
}

awaitable<void> respond(tcp::socket& client, int status, const std::string& body) {
  std::string response = "HTTP/1.1 " + std::to_string(status) + " " + (status == 403 ? "Forbidden" : "Bad Gateway") +
                         "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  co_await asio::async_write(client, asio::buffer(response), asTuple);
  boost::system::error_code ignored;
  client.shutdown(tcp::socket::shutdown_send, ignored);
  client.close(ignored);
}

/// The head sent upstream for an absolute-form request: the request line in origin form,
/// the hop-by-hop connection headers dropped, the Host header set to the target that the
/// policy checked (a client's own Host could name another site), and "Connection: close".
/// Lines end at every line feed, as lenient servers read them, so that no header can hide
/// behind a bare one; each goes out with CRLF.
std::string rewriteHead(const std::string& head, const ProxyTarget& target) {
  const auto text = platform::decodeUtf8Tolerant(head);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const auto lf = text.find('\n', start);
    auto line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  std::vector<std::string> out;
  auto requestLine = lines.empty() ? std::string() : lines[0];
  const auto parts = splitOnBlanks(requestLine);
  if (parts.size() >= 3) {
    if (auto url = parseAbsoluteUrl(parts[1])) {
      requestLine = std::string(parts[0]) + " " + (url->path.empty() ? "/" : url->path) +
                    (url->query ? "?" + *url->query : "") + " " + std::string(parts[2]);
    }
  }
  out.push_back(requestLine);
  std::string authority = HostAllowList::normalizeHost(target.host);
  if (target.port != 80) authority += ":" + std::to_string(target.port);
  out.push_back("Host: " + authority);
  for (std::size_t i = 1; i < lines.size() && !lines[i].empty(); ++i) {
    const auto name = lower(lines[i]);
    if (name.starts_with("connection:") || name.starts_with("proxy-connection:") || name.starts_with("host:")) continue;
    out.push_back(lines[i]);
  }
  out.push_back("Connection: close");
  std::string joined;
  for (const auto& line : out) joined += line + "\r\n";
  return joined + "\r\n";
}

awaitable<void> copyPump(tcp::socket& from, tcp::socket& to) {
  std::vector<char> buffer(kRelayChunk);
  for (;;) {
    auto [readError, n] = co_await from.async_read_some(asio::buffer(buffer), asTuple);
    if (readError) break;
    auto [writeError, written] = co_await asio::async_write(to, asio::buffer(buffer.data(), n), asTuple);
    if (writeError) break;
  }
}

/// Moves bytes from one socket to the other through a pipe with splice(2), so the relay
/// never copies them into user space.
awaitable<void> splicePump(tcp::socket& from, tcp::socket& to, int pipeRead, int pipeWrite) {
  constexpr unsigned kFlags = SPLICE_F_MOVE | SPLICE_F_NONBLOCK;
  std::size_t buffered = 0;
  bool ended = false;
  while (!ended) {
    const auto n = ::splice(from.native_handle(), nullptr, pipeWrite, nullptr, kPipeSize, kFlags);
    if (n == 0) {
      ended = true;
    } else if (n > 0) {
      buffered += static_cast<std::size_t>(n);
    } else if (errno == EAGAIN) {
      auto [ec] = co_await from.async_wait(tcp::socket::wait_read, asTuple);
      if (ec) break;
      continue;
    } else if (errno != EINTR) {
      break;
    }
    while (buffered > 0) {
      const auto m = ::splice(pipeRead, nullptr, to.native_handle(), nullptr, buffered, kFlags);
      if (m > 0) {
        buffered -= static_cast<std::size_t>(m);
      } else if (m < 0 && errno == EAGAIN) {
        auto [ec] = co_await to.async_wait(tcp::socket::wait_write, asTuple);
        if (ec) co_return;
      } else if (m < 0 && errno == EINTR) {
        continue;
      } else {
        co_return;
      }
    }
  }
}

/// Relays one direction until its source ends, then ends the other socket's sending side.
awaitable<void> pump(tcp::socket& from, tcp::socket& to) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) == 0) {
    ::fcntl(pipeFds[1], F_SETPIPE_SZ, static_cast<int>(kPipeSize));
    boost::system::error_code ec;
    from.non_blocking(true, ec);
    to.non_blocking(true, ec);
    co_await splicePump(from, to, pipeFds[0], pipeFds[1]);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
  } else {
    co_await copyPump(from, to);
  }
  boost::system::error_code ignored;
  to.shutdown(tcp::socket::shutdown_send, ignored);
}

awaitable<void> forward(std::shared_ptr<Core> core, tcp::socket& client, const RequestHead& head,
                        const ProxyTarget& target) {
  const auto host = HostAllowList::normalizeHost(target.host);
  std::vector<asio::ip::address> addresses;
  try {
    addresses = co_await core->resolver->resolve(host);
  } catch (const std::exception&) {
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
  std::optional<tcp::socket> upstream;
  for (std::size_t i = 0; i < addresses.size() && i < kMaxAddressesTried && !upstream; ++i) {
    try {
      upstream.emplace(co_await core->dialer->connect(addresses[i], static_cast<std::uint16_t>(target.port)));
    } catch (const std::exception&) {
      upstream.reset();
    }
  }
  if (!upstream) {
    co_await respond(client, 502, "upstream-unreachable");
    co_return;
  }
  if (target.tunnel) {
    const std::string established = "HTTP/1.1 200 Connection Established\r\n\r\n";
    auto [ec, n] = co_await asio::async_write(client, asio::buffer(established), asTuple);
    if (ec) co_return;
  } else {
    const auto rewritten = rewriteHead(head.head, target);
    auto [ec, n] = co_await asio::async_write(*upstream, asio::buffer(rewritten), asTuple);
    if (ec) co_return;
  }
  if (!head.rest.empty()) {
    auto [ec, n] = co_await asio::async_write(*upstream, asio::buffer(head.rest), asTuple);
    if (ec) co_return;
  }
  using namespace asio::experimental::awaitable_operators;
  co_await (pump(client, *upstream) && pump(*upstream, client));
  boost::system::error_code ignored;
  upstream->close(ignored);
}

awaitable<void> handle(std::shared_ptr<Core> core, tcp::socket client) {
  client.set_option(tcp::no_delay(true));
  auto head = co_await readHead(client);
  if (!head) co_return;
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
  } else if (target->port != 80 && target->port != 443) {
    reason = BlockedHostReason::port;
  }
  if (reason) {
    core->record(*target, *reason);
    co_await respond(client, 403, refusalText(*reason, *target));
    co_return;
  }
  co_await forward(core, client, *head, *target);
}

void spawnHandler(const std::shared_ptr<Core>& core, tcp::socket socket) {
  auto executor = socket.get_executor();
  asio::co_spawn(executor, handle(core, std::move(socket)), [](std::exception_ptr error) {
    // A broken connection ends quietly; only its own socket is affected.
    if (error) platform::log(platform::LogLevel::debug, kLogger, "connection ended: " + platform::errorText(error));
  });
}

awaitable<void> acceptLoop(std::shared_ptr<Core> core) {
  asio::steady_timer pause(core->acceptor.get_executor());
  for (;;) {
    auto [ec, socket] = co_await core->acceptor.async_accept(asTuple);
    if (ec == asio::error::operation_aborted || !core->acceptor.is_open()) co_return;
    if (ec) {
      // Out of descriptors, the waiting connection stays queued and accepting again fails
      // at once: give the system a moment instead of spinning.
      pause.expires_after(kAcceptRetryPause);
      co_await pause.async_wait(asTuple);
      continue;
    }
    spawnHandler(core, std::move(socket));
  }
}

}  // namespace

PolicyProxyServer::PolicyProxyServer(std::shared_ptr<Core> core) : core_(std::move(core)) {}

PolicyProxyServer::~PolicyProxyServer() {
  boost::system::error_code ignored;
  core_->acceptor.close(ignored);
}

awaitable<std::shared_ptr<PolicyProxyServer>> PolicyProxyServer::start(HostAllowList allowList, std::string label) {
  co_return co_await start(std::move(allowList), std::move(label), Options{});
}

awaitable<std::shared_ptr<PolicyProxyServer>> PolicyProxyServer::start(HostAllowList allowList, std::string label,
                                                                       Options options) {
  auto executor = co_await asio::this_coro::executor;
  auto core = std::make_shared<Core>(executor);
  core->allowList = std::move(allowList);
  core->label = std::move(label);
  core->log = options.log ? std::move(options.log) : std::make_shared<BlockedHostLog>();
  core->resolver = options.resolver ? std::move(options.resolver) : std::make_shared<SystemProxyResolver>();
  core->dialer = options.dialer ? std::move(options.dialer) : std::make_shared<SystemProxyDialer>();
  core->clock = options.clock;
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  core->acceptor.open(loopback.protocol());
  core->acceptor.bind(loopback);
  core->acceptor.listen();
  core->port = core->acceptor.local_endpoint().port();
  asio::co_spawn(executor, acceptLoop(core), asio::detached);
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
  boost::system::error_code ignored;
  core_->acceptor.close(ignored);
  co_return;
}

std::optional<ProxyTarget> PolicyProxyServer::parseTarget(std::string_view firstLine) {
  const auto parts = splitOnBlanks(firstLine);
  if (parts.size() < 2) return std::nullopt;
  if (lower(parts[0]) == "connect") {
    const auto authority = parts[1];
    const auto colon = authority.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    auto port = parseInteger(authority.substr(colon + 1));
    if (!port) return std::nullopt;
    return ProxyTarget{std::string(authority.substr(0, colon)), *port, true};
  }
  auto url = parseAbsoluteUrl(parts[1]);
  if (!url) return std::nullopt;
  return ProxyTarget{url->host, url->port.value_or(80), false};
}

}  // namespace tarvik
