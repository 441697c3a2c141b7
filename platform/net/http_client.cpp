#include "platform/net/http_client.hpp"

#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/net/secret_string.hpp"
#include "platform/net/wire_body.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/url/parse.hpp>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <cerrno>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace tarvik::platform {

// Named rather than anonymous: the streamed reply's state, declared in the header, holds
// these types.
namespace http_client_detail {

namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using boost::asio::use_awaitable;

using WireBody = platform::detail::WireBody;
using WireFields = http::basic_fields<WipingAllocator<char>>;
using WireRequest = http::request<WireBody, WireFields>;
using WireBuffer = beast::basic_flat_buffer<WipingAllocator<char>>;

struct Target {
  bool tls = false;
  std::string host;
  std::string port;
  std::string hostHeader;
  std::string pathAndQuery;
  std::string label;  // host:port, for error texts
};

Target parseTarget(const std::string& url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) throw ArgumentError("url", "not an absolute URL");
  Target target;
  std::string scheme(parsed->scheme());
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme == "https") {
    target.tls = true;
  } else if (scheme != "http") {
    throw ArgumentError("url", "only http and https are supported", scheme);
  }
  if (parsed->has_userinfo()) throw ArgumentError("url", "user information is not allowed");
  target.host = parsed->host_address();
  if (target.host.empty()) throw ArgumentError("url", "no host");
  target.port = parsed->has_port() ? std::string(parsed->port()) : (target.tls ? "443" : "80");
  target.hostHeader = std::string(parsed->encoded_host_and_port());
  target.pathAndQuery = std::string(parsed->encoded_target());
  if (target.pathAndQuery.empty() || target.pathAndQuery.front() != '/') target.pathAndQuery.insert(0, "/");
  target.label = std::string(parsed->encoded_host()) + ":" + target.port;
  return target;
}

bool isIpAddress(const std::string& host) {
  boost::system::error_code ec;
  boost::asio::ip::make_address(host, ec);
  return !ec;
}

enum class StopReason { none, timeout, abort, closed };

struct Connection {
  Connection(boost::asio::any_io_executor executor, ssl::context& context)
      : resolver(executor), stream(executor, context) {}

  void stop(StopReason why) {
    if (reason == StopReason::none) reason = why;
    resolver.cancel();
    beast::get_lowest_layer(stream).close();
  }

  tcp::resolver resolver;
  beast::ssl_stream<beast::tcp_stream> stream;
  StopReason reason = StopReason::none;
  const char* step = "connect";
  /// Some byte of the reply has arrived.
  bool replyStarted = false;
  /// The exchange ended with the reply whole, framed by its length, and neither side
  /// asked to close: the connection may carry the next request.
  bool reusable = false;
};

boost::asio::ssl::context clientContext() {
  ssl::context context(ssl::context::tls_client);
  context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                      ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  context.set_verify_mode(ssl::verify_peer);
  return context;
}

/// A plain connection's stream still wants a context, which never handshakes: no client's
/// trust settings reach it, so one context, made once, serves every client of the process.
/// Never destroyed, as streams of clients still ending at exit may hold it.
ssl::context& plainConnectionContext() {
  static ssl::context* const context = new ssl::context(clientContext());
  return *context;
}

/// Where a kept connection may serve again: the same scheme, host and port. A client's
/// trust settings are its own, so connections are never shared between clients.
using PoolKey = std::tuple<bool, std::string, std::string>;

PoolKey poolKeyOf(const Target& target) { return {target.tls, target.host, target.port}; }

/// Requests that may be sent twice with the effect of once.
bool isIdempotent(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "PUT" || method == "DELETE" || method == "OPTIONS" ||
         method == "TRACE";
}

/// What a peer that closed a kept connection makes the next exchange on it fail with.
bool isStaleConnectionFailure(const boost::system::error_code& failure) {
  return failure == boost::asio::error::eof || failure == http::error::end_of_stream ||
         failure == boost::asio::error::connection_reset || failure == boost::asio::error::broken_pipe ||
         failure == boost::asio::error::connection_aborted || failure == boost::asio::error::not_connected;
}

/// A kept connection is fit to serve when its peer has neither closed it nor sent
/// anything unasked (which no request of ours could frame).
bool isStillOpen(Connection& conn) {
  auto& socket = beast::get_lowest_layer(conn.stream).socket();
  if (!socket.is_open()) return false;
  char byte = 0;
  const auto got = ::recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

/// Takes the body over from `request`. `keepAlive` false asks the server to close the
/// connection after its reply.
WireRequest wireRequestOf(const Target& target, HttpRequest& request, bool keepAlive) {
  WireRequest wire;
  wire.method_string(request.method);
  wire.target(target.pathAndQuery);
  wire.version(11);
  wire.set(http::field::host, target.hostHeader);
  wire.set(http::field::user_agent, "Tarvik");
  for (const auto& header : request.headers) wire.set(header.name, header.value.view());
  // A caller's own "Connection: close" holds.
  wire.keep_alive(keepAlive && wire.keep_alive());
  wire.body() = request.body.release();
  wire.prepare_payload();
  return wire;
}

/// Sends `wire` and reads the reply. The body stays in `wire` while `keepBody` (the
/// request may still go again on another connection), else it goes once sent.
template <class Stream>
awaitable<HttpResponse> exchangeOver(Stream& stream, Connection& conn, WireRequest& wire, bool keepBody,
                                     std::size_t maxBody) {
  conn.step = "send";
  conn.replyStarted = false;
  conn.reusable = false;
  co_await http::async_write(stream, wire, use_awaitable);
  // The body goes (wiped, unless plain) as soon as it is sent, not when the reply is in:
  // a relay's next buffer then takes its block while it is still in the cache.
  if (!keepBody) WireBody::value_type().swap(wire.body());

  conn.step = "receive";
  // Room for large reads: with none, Beast reads a long body 512 bytes at a time.
  WireBuffer buffer;
  buffer.reserve(64 * 1024);
  http::response_parser<WireBody, WipingAllocator<char>> parser;
  parser.header_limit(64 * 1024);
  parser.body_limit(maxBody);
  // A reply to HEAD declares the length of a body it does not carry.
  parser.skip(wire.method() == http::verb::head);
  try {
    co_await http::async_read(stream, buffer, parser, use_awaitable);
  } catch (const boost::system::system_error&) {
    conn.replyStarted = parser.got_some() || buffer.size() > 0;
    throw;
  }
  conn.replyStarted = true;

  auto& reply = parser.get();
  // A body that ends only with the connection, a close asked by either side, or bytes
  // past the reply leave nothing to reuse.
  conn.reusable = wire.keep_alive() && reply.keep_alive() && !parser.need_eof() && buffer.size() == 0;
  HttpResponse response;
  response.status = static_cast<int>(reply.result_int());
  for (const auto& field : reply) {
    response.headers.push_back(HttpHeader{std::string(field.name_string()), SecretString(std::string_view(field.value().data(), field.value().size()))});
  }
  response.body = SecretString(std::move(reply.body()));
  co_return response;
}

/// The one endpoint the opener chose for the target; its refusal fails the connection.
awaitable<tcp::endpoint> openedEndpoint(Connection& conn, const Target& target, const HttpConnectionOpener& opener) {
  conn.step = "open";
  const auto port = static_cast<std::uint16_t>(std::stoul(target.port));
  std::optional<HttpConnectTarget> chosen;
  HttpConnectTarget asked{target.host, port};
  try {
    chosen = co_await opener(std::move(asked));
  } catch (...) {
    ignoreFailure("tarvik.net.http", "the opener's failure refuses the connection");
  }
  boost::system::error_code invalid;
  const auto ip = chosen ? boost::asio::ip::make_address(chosen->host, invalid) : boost::asio::ip::address();
  if (!chosen || invalid || chosen->port == 0) throw boost::system::system_error(boost::asio::error::connection_refused);
  if (conn.reason != StopReason::none) throw boost::system::system_error(boost::asio::error::operation_aborted);
  co_return tcp::endpoint(ip, chosen->port);
}

awaitable<void> connectTo(Connection& conn, const Target& target, const HttpConnectionOpener& opener) {
  if (conn.reason != StopReason::none) throw boost::system::system_error(boost::asio::error::operation_aborted);
  if (opener) {
    const auto endpoint = co_await openedEndpoint(conn, target, opener);
    conn.step = "connect";
    co_await beast::get_lowest_layer(conn.stream).async_connect(endpoint, use_awaitable);
  } else {
    conn.step = "resolve";
    auto endpoints = co_await conn.resolver.async_resolve(target.host, target.port, use_awaitable);
    conn.step = "connect";
    co_await beast::get_lowest_layer(conn.stream).async_connect(endpoints, use_awaitable);
  }
  if (target.tls) {
    conn.step = "TLS handshake";
    if (!isIpAddress(target.host)) SSL_set_tlsext_host_name(conn.stream.native_handle(), target.host.c_str());
    conn.stream.set_verify_mode(ssl::verify_peer);
    conn.stream.set_verify_callback(ssl::host_name_verification(target.host));
    co_await conn.stream.async_handshake(ssl::stream_base::client, use_awaitable);
  }
}

/// The error a failed exchange ends with: why it was stopped, else what failed at which step.
[[noreturn]] void throwFailure(Connection& conn, const Target& target, const boost::system::error_code& failure) {
  switch (conn.reason) {
    case StopReason::timeout:
      throw HttpTimeoutError("Request to " + target.label + " timed out");
    case StopReason::abort:
      throw HttpAbortedError("Request to " + target.label + " was aborted");
    case StopReason::closed:
      throw HttpClientError("HTTP client closed during the request to " + target.label);
    case StopReason::none:
      break;
  }
  std::string detail = failure.message();
  if (failure == http::error::body_limit) detail = "reply body too large";
  if (target.tls && std::string_view(conn.step) == "TLS handshake") {
    const long verify = SSL_get_verify_result(conn.stream.native_handle());
    if (verify != X509_V_OK) detail = std::string("certificate verify failed: ") + X509_verify_cert_error_string(verify);
  }
  throw HttpClientError(std::string(conn.step) + " with " + target.label + " failed: " + detail);
}

void closeSocket(Connection& conn) {
  boost::system::error_code ignored;
  beast::get_lowest_layer(conn.stream).socket().close(ignored);
}

using StreamParser = http::response_parser<http::buffer_body>;
template <class Stream>
awaitable<void> sendAndReadHead(Stream& stream, Connection& conn, const WireRequest& wire,
                                beast::flat_buffer& buffer, StreamParser& parser) {
  conn.step = "send";
  co_await http::async_write(stream, wire, use_awaitable);
  conn.step = "receive";
  co_await http::async_read_header(stream, buffer, parser, use_awaitable);
}

template <class Stream>
awaitable<std::size_t> readBodyPiece(Stream& stream, beast::flat_buffer& buffer, StreamParser& parser, char* out,
                                     std::size_t capacity) {
  parser.get().body().data = out;
  parser.get().body().size = capacity;
  boost::system::error_code ec;
  co_await http::async_read_some(stream, buffer, parser, boost::asio::redirect_error(use_awaitable, ec));
  if (ec == http::error::need_buffer) ec = {};
  if (ec) throw boost::system::system_error(ec);
  co_return capacity - parser.get().body().size;
}

constexpr std::size_t kStreamChunkBytes = 64 * 1024;

}  // namespace http_client_detail

void prepareHttpClients() { http_client_detail::plainConnectionContext(); }

struct HttpClient::State {
  State(boost::asio::any_io_executor ex, Clock& c, HttpClientOptions o)
      : executor(std::move(ex)), clock(c), options(std::move(o)) {}

  /// The TLS context of a connection to `target`, made on first use: loading the system's
  /// certificate store takes tens of milliseconds, and most clients of the program talk
  /// plain HTTP to loopback, or nothing at all, for a long time after start.
  boost::asio::ssl::context& contextFor(const http_client_detail::Target& target) {
    if (!target.tls) return http_client_detail::plainConnectionContext();
    if (!trusting) {
      // Kept only once complete, so that a half-set context never serves a request.
      boost::asio::ssl::context context = http_client_detail::clientContext();
      if (options.useSystemTrust) context.set_default_verify_paths();
      if (!options.extraCertificateAuthorities.empty()) {
        context.add_certificate_authority(boost::asio::buffer(options.extraCertificateAuthorities));
      }
      trusting.emplace(std::move(context));
    }
    return *trusting;
  }

  /// A kept connection to `key` that is still open, taken out of the pool; none when
  /// there is none.
  std::shared_ptr<http_client_detail::Connection> takeIdle(const http_client_detail::PoolKey& key) {
    auto it = idle.find(key);
    if (it == idle.end()) return nullptr;
    auto conn = std::move(it->second.conn);
    idle.erase(it);
    if (!http_client_detail::isStillOpen(*conn)) {
      http_client_detail::closeSocket(*conn);
      return nullptr;
    }
    return conn;
  }

  /// Keeps `conn` for the next request to `key`, for a while: servers close connections
  /// that stay idle, often after a few seconds, and one closed just as a request goes
  /// out fails that request.
  void keepIdle(const http_client_detail::PoolKey& key, std::shared_ptr<http_client_detail::Connection> conn) {
    if (auto it = idle.find(key); it != idle.end()) {
      http_client_detail::closeSocket(*it->second.conn);
      idle.erase(it);
    }
    if (idle.size() >= kMaxIdleConnections) {
      http_client_detail::closeSocket(*idle.begin()->second.conn);
      idle.erase(idle.begin());
    }
    std::weak_ptr<http_client_detail::Connection> weakConn = conn;
    auto expiry = clock.callAfter(kIdleLifetime, [this, key, weakConn] {
      auto it = idle.find(key);
      if (it == idle.end() || it->second.conn != weakConn.lock()) return;
      http_client_detail::closeSocket(*it->second.conn);
      idle.erase(it);
    });
    idle.insert_or_assign(key, Idle{std::move(conn), std::move(expiry)});
  }

  void dropIdle() {
    for (auto& [key, kept] : idle) http_client_detail::closeSocket(*kept.conn);
    idle.clear();
  }

  static constexpr Duration kIdleLifetime = std::chrono::seconds(4);
  static constexpr std::size_t kMaxIdleConnections = 16;

  struct Idle {
    std::shared_ptr<http_client_detail::Connection> conn;
    Subscription expiry;
  };

  boost::asio::any_io_executor executor;
  Clock& clock;
  HttpClientOptions options;
  std::optional<boost::asio::ssl::context> trusting;
  bool closed = false;
  std::uint64_t nextId = 1;
  std::map<std::uint64_t, std::weak_ptr<http_client_detail::Connection>> active;
  std::map<http_client_detail::PoolKey, Idle> idle;
};

HttpClient::HttpClient(boost::asio::any_io_executor executor, Clock& clock, HttpClientOptions options)
    : state_(std::make_shared<State>(std::move(executor), clock, std::move(options))) {}

HttpClient::~HttpClient() { close(); }

void HttpClient::close() {
  using namespace http_client_detail;
  if (state_->closed) return;
  state_->closed = true;
  state_->dropIdle();
  auto active = std::move(state_->active);
  state_->active.clear();
  for (auto& [id, weak] : active) {
    if (auto conn = weak.lock()) conn->stop(StopReason::closed);
  }
}

bool HttpClient::isClosed() const { return state_->closed; }

awaitable<HttpResponse> HttpClient::send(HttpRequest request, std::optional<CancelSignal> abort) {
  using namespace http_client_detail;
  auto state = state_;
  const Target target = parseTarget(request.url);
  if (state->closed) throw HttpClientError("HTTP client is closed (" + target.label + ")");
  if (request.timeout <= Duration::zero()) throw ArgumentError("timeout", "must be positive");

  // An opener decides each connection anew (it may refuse the next one): none is kept.
  const bool pooling = !state->options.connectionOpener;
  const auto key = poolKeyOf(target);
  std::shared_ptr<Connection> conn = pooling ? state->takeIdle(key) : nullptr;
  bool reused = conn != nullptr;
  if (!conn) conn = std::make_shared<Connection>(state->executor, state->contextFor(target));
  const bool idempotent = isIdempotent(request.method);
  WireRequest wire = wireRequestOf(target, request, pooling);

  const auto id = state->nextId++;
  // Stops whichever connection the request is on when the time is up or it is aborted.
  auto current = std::make_shared<std::weak_ptr<Connection>>(conn);
  const auto stopCurrent = [current](StopReason why) {
    if (auto c = current->lock()) c->stop(why);
  };
  state->active.emplace(id, conn);
  auto timer = state->clock.callAfter(request.timeout, [stopCurrent] { stopCurrent(StopReason::timeout); });
  Subscription abortSubscription;
  if (abort) abortSubscription = abort->onCancel([stopCurrent] { stopCurrent(StopReason::abort); });

  std::optional<HttpResponse> response;
  std::optional<boost::system::error_code> failure;
  for (;;) {
    failure.reset();
    try {
      if (!reused) co_await connectTo(*conn, target, state->options.connectionOpener);
      // On a kept connection an idempotent request may go again, and needs its body for that.
      const bool keepBody = reused && idempotent;
      if (target.tls) {
        response = co_await exchangeOver(conn->stream, *conn, wire, keepBody, state->options.maxResponseBytes);
      } else {
        response = co_await exchangeOver(conn->stream.next_layer(), *conn, wire, keepBody,
                                         state->options.maxResponseBytes);
      }
    } catch (const boost::system::system_error& error) {
      failure = error.code();
    }
    // A kept connection the peer had closed fails before any byte of the reply. The
    // request goes once more, on a fresh connection, only where that cannot act twice:
    // a send that failed never delivered the whole request, and an idempotent request
    // may arrive twice. A request whose send went through may have been acted on.
    const bool stale = failure && reused && conn->reason == StopReason::none && !state->closed &&
                       !conn->replyStarted && isStaleConnectionFailure(*failure);
    const bool sentWhole = std::string_view(conn->step) != "send";
    if (!stale || (sentWhole && !idempotent)) break;
    closeSocket(*conn);
    conn = std::make_shared<Connection>(state->executor, state->contextFor(target));
    *current = conn;
    state->active[id] = conn;
    reused = false;
  }
  timer.cancel();
  abortSubscription.cancel();
  state->active.erase(id);
  if (conn->reason != StopReason::none || failure) {
    closeSocket(*conn);
    throwFailure(*conn, target, failure.value_or(boost::system::error_code{}));
  }
  if (pooling && conn->reusable && !state->closed) {
    state->keepIdle(key, std::move(conn));
  } else {
    closeSocket(*conn);
  }
  co_return std::move(*response);
}

}  // namespace tarvik::platform

namespace tarvik::platform {

struct HttpStreamedResponse::Impl {
  using Connection = http_client_detail::Connection;
  using StopReason = http_client_detail::StopReason;
  std::shared_ptr<Connection> conn;
  http_client_detail::Target target;
  Clock* clock = nullptr;
  Duration idleTimeout{};
  std::function<void()> unregister;
  Subscription timer;
  boost::beast::flat_buffer buffer;
  http_client_detail::StreamParser parser;
  HttpHeaders headers;
  std::string chunk;

  void armTimer(Duration limit) {
    timer.cancel();
    std::weak_ptr<Connection> weak = conn;
    timer = clock->callAfter(limit, [weak] {
      if (auto c = weak.lock()) c->stop(StopReason::timeout);
    });
  }

  void finish() {
    timer.cancel();
    if (unregister) std::exchange(unregister, nullptr)();
    http_client_detail::closeSocket(*conn);
  }

  /// Runs one step of the exchange under the idle limit, turning its failure into the
  /// client's errors.
  template <class Step>
  awaitable<typename std::invoke_result_t<Step>::value_type> guarded(Duration limit, Step step) {
    boost::system::error_code failure;
    armTimer(limit);
    try {
      if (conn->reason == StopReason::none) {
        auto result = co_await step();
        timer.cancel();
        if (conn->reason == StopReason::none) co_return result;
      }
    } catch (const boost::system::system_error& error) {
      failure = error.code();
    }
    finish();
    http_client_detail::throwFailure(*conn, target, failure);
  }
};

HttpStreamedResponse::HttpStreamedResponse(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpStreamedResponse::~HttpStreamedResponse() { cancel(); }


int HttpStreamedResponse::status() const { return static_cast<int>(impl_->parser.get().result_int()); }

const HttpHeaders& HttpStreamedResponse::headers() const { return impl_->headers; }

std::optional<std::uint64_t> HttpStreamedResponse::contentLength() const {
  const auto length = impl_->parser.content_length();
  if (!length) return std::nullopt;
  return *length;
}

awaitable<std::string> HttpStreamedResponse::read() {
  using namespace http_client_detail;
  auto& impl = *impl_;
  while (!impl.parser.is_done()) {
    impl.chunk.resize(kStreamChunkBytes);
    const auto count = co_await impl.guarded(impl.idleTimeout, [&]() -> awaitable<std::size_t> {
      if (impl.target.tls) {
        co_return co_await readBodyPiece(impl.conn->stream, impl.buffer, impl.parser, impl.chunk.data(), impl.chunk.size());
      }
      co_return co_await readBodyPiece(impl.conn->stream.next_layer(), impl.buffer, impl.parser, impl.chunk.data(),
                                       impl.chunk.size());
    });
    if (count > 0) {
      std::string piece(impl.chunk.data(), count);
      co_return piece;
    }
  }
  impl.finish();
  co_return std::string();
}

awaitable<void> HttpStreamedResponse::drain() {
  for (;;) {
    const std::string piece = co_await read();
    if (piece.empty()) break;
  }
}

void HttpStreamedResponse::cancel() {
  using namespace http_client_detail;
  if (impl_->conn->reason == StopReason::none) impl_->conn->stop(StopReason::closed);
  impl_->finish();
}

awaitable<std::unique_ptr<HttpStreamedResponse>> HttpClient::openStream(HttpRequest request, HttpStreamLimits limits) {
  using namespace http_client_detail;
  auto state = state_;
  const Target target = parseTarget(request.url);
  if (state->closed) throw HttpClientError("HTTP client is closed (" + target.label + ")");
  if (limits.connectTimeout <= Duration::zero()) throw ArgumentError("connectTimeout", "must be positive");
  if (limits.idleTimeout <= Duration::zero()) throw ArgumentError("idleTimeout", "must be positive");

  auto impl = std::make_unique<HttpStreamedResponse::Impl>();
  impl->conn = std::make_shared<Connection>(state->executor, state->contextFor(target));
  impl->target = target;
  impl->clock = &state->clock;
  impl->idleTimeout = limits.idleTimeout;
  const auto id = state->nextId++;
  state->active.emplace(id, impl->conn);
  impl->unregister = [weak = std::weak_ptr<State>(state), id] {
    if (auto s = weak.lock()) s->active.erase(id);
  };
  impl->parser.header_limit(64 * 1024);
  impl->parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  // The connection ends with the stream: the server may close it at once.
  const auto wire = wireRequestOf(target, request, false);

  auto& conn = *impl->conn;
  co_await impl->guarded(limits.connectTimeout, [&]() -> awaitable<bool> {
    co_await connectTo(conn, target, state->options.connectionOpener);
    co_return true;
  });
  co_await impl->guarded(limits.idleTimeout, [&]() -> awaitable<bool> {
    if (target.tls) {
      co_await sendAndReadHead(conn.stream, conn, wire, impl->buffer, impl->parser);
    } else {
      co_await sendAndReadHead(conn.stream.next_layer(), conn, wire, impl->buffer, impl->parser);
    }
    co_return true;
  });
  for (const auto& field : impl->parser.get()) {
    impl->headers.push_back(HttpHeader{std::string(field.name_string()),
                                       SecretString(std::string_view(field.value().data(), field.value().size()))});
  }
  co_return std::make_unique<HttpStreamedResponse>(std::move(impl));
}

}  // namespace tarvik::platform
