#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/net/http_message.hpp"
#include "platform/net/local_certificate_authority.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik::platform {

struct HttpServerRequest {
  std::string method;
  /// The request target as received: path and query.
  std::string target;
  HttpHeaders headers;
  SecretString body;

  /// The decoded path of the target.
  std::string path() const;
  /// The first query parameter named `name`, decoded; none when absent.
  std::optional<std::string> queryParameter(std::string_view name) const;
  std::optional<std::string_view> header(std::string_view name) const { return findHeader(headers, name); }
};

struct HttpServerResponse {
  int status = 200;
  HttpHeaders headers;
  SecretString body;
  /// Sends the body in chunks, with no declared length.
  bool chunked = false;
  /// Declares the whole body's length but sends only its first `stallAfterBytes` bytes, then
  /// keeps the connection open without sending more until the peer or the server closes it:
  /// a stalled server, for tests of clients' time limits.
  std::optional<std::size_t> stallAfterBytes;
};

struct LoopbackHttpServerOptions {
  /// Requests whose head or body is larger are answered 413 and dropped.
  std::size_t maxRequestBytes = 64 * 1024;
  /// A connection that does not deliver its request (or take its reply) in this time is
  /// closed; so is one kept open that brings no further request in this time.
  std::chrono::milliseconds idleTimeout = std::chrono::seconds(10);
  /// Serves HTTPS with this certificate and key instead of plain HTTP; the TLS handshake
  /// counts towards the idle limit.
  std::optional<TlsServerIdentity> tls = std::nullopt;
  /// Names, by method and decoded path, the requests whose body holds no secret: theirs is
  /// read into a buffer that is not wiped. None: every body is wiped.
  std::function<bool(std::string_view method, std::string_view path)> plainBody = nullptr;
};

/// A small HTTP/1.1 server (or HTTPS, with a TLS identity) on 127.0.0.1 only: persistent
/// connections serve their requests one after another, until the client asks to close,
/// a request is refused, or the connection stays idle past the limit; request size is
/// capped. Each connection runs the handler as its own coroutine; `close` stops accepting
/// and cancels and drops every open connection.
class LoopbackHttpServer {
 public:
  using Handler = std::function<awaitable<HttpServerResponse>(HttpServerRequest)>;

  explicit LoopbackHttpServer(boost::asio::any_io_executor executor, LoopbackHttpServerOptions options = {});
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  /// Binds 127.0.0.1 on `port` (0: a free port the system picks). Throws
  /// `boost::system::system_error` when the port cannot be bound (for example
  /// `address_in_use`).
  void bind(std::uint16_t port);
  std::uint16_t port() const;

  /// Starts accepting connections; every request goes to `handler`.
  void start(Handler handler);

  /// Stops accepting, cancels running handlers and drops open connections. Idempotent.
  void close();
  bool isClosed() const;

  /// Completes when no connection is left (after `close`, once the handlers wound down).
  awaitable<void> drained();

  /// Completes when no connection is open (at once when none is).
  awaitable<void> idle();

  /// Connections open now.
  std::size_t openConnections() const;

  struct State;  // shared with the connection coroutines

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tarvik::platform
