#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/cancel_signal.hpp"
#include "platform/async/clock.hpp"
#include "platform/net/http_errors.hpp"
#include "platform/net/http_message.hpp"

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

/// The host and port of a request's URL, as a connection opener is asked for them.
struct HttpConnectTarget {
  std::string host;
  std::uint16_t port = 0;
};

/// Decides the one endpoint a connection for `target` goes to, in place of the system's
/// name resolution: it answers an IP address (as text, in `host`) and a port, the client
/// connects to exactly that and does no lookup of its own; TLS still sends and verifies
/// the URL's host name. Any exception refuses the connection and the request fails with
/// `HttpClientError`.
using HttpConnectionOpener = std::function<awaitable<HttpConnectTarget>(HttpConnectTarget target)>;

struct HttpClientOptions {
  /// Trust the system's certificate authorities (on by default).
  bool useSystemTrust = true;
  /// Further trusted authorities, PEM text (tests add their own authority here).
  std::string extraCertificateAuthorities;
  /// Replies with a larger body fail.
  std::size_t maxResponseBytes = 32 * 1024 * 1024;
  /// Where connections go when set; the system's name resolution otherwise.
  HttpConnectionOpener connectionOpener{};
};

class HttpStreamedResponse;

/// Time limits of a streamed exchange. There is no limit on the whole exchange: a long
/// download that keeps delivering bytes runs as long as it needs.
struct HttpStreamLimits {
  /// Resolving, connecting and the TLS handshake together.
  Duration connectTimeout = std::chrono::seconds(30);
  /// The longest wait for the next byte while sending the request and reading the reply.
  Duration idleTimeout = std::chrono::seconds(30);
};

/// The HTTP(S) client of the program. HTTPS verifies the certificate chain and the host
/// name; redirects are never followed; every request has a time-out and may be aborted.
/// Bodies, header values and tokens never reach the log or an error's text, and the
/// buffers that held them are wiped.
///
/// `send` keeps a connection whose reply was framed by its length (and that neither side
/// asked to close) for the next request to the same scheme, host and port, for a few
/// seconds; one the peer has closed meanwhile is not used. A request that fails on a
/// kept connection before any byte of the reply goes once more on a new connection only
/// when it cannot act twice: when its sending failed, or when its method is idempotent.
/// A client with a `connectionOpener` keeps no connection, and streams never share one.
class HttpClient {
 public:
  HttpClient(boost::asio::any_io_executor executor, Clock& clock, HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  /// Sends `request` and returns the reply, whatever its status. Fails with
  /// `HttpTimeoutError` after the request's time-out, `HttpAbortedError` when `abort` is
  /// cancelled first, and `HttpClientError` on any other transport failure.
  awaitable<HttpResponse> send(HttpRequest request, std::optional<CancelSignal> abort = std::nullopt);

  /// Sends `request` (its `timeout` is not used) and completes once the reply's head has
  /// arrived; the body is then read chunk by chunk from the returned reply, never held as
  /// a whole. Fails like `send`; `HttpTimeoutError` when connecting or a wait for the next
  /// byte passes its limit, also later while the body is read.
  awaitable<std::unique_ptr<HttpStreamedResponse>> openStream(HttpRequest request, HttpStreamLimits limits = {});

  /// Aborts every request in flight and refuses new ones. Idempotent.
  void close();
  bool isClosed() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

/// Sets up, once per process, what the first plain-HTTP request of any client needs: the TLS
/// library (plain connections ride the same stream type) and the one context of plain
/// connections. Safe on any thread; a start runs it off the loop, so its first request does not.
void prepareHttpClients();

/// A reply whose body arrives in chunks. Destroying it (or `cancel`) closes the
/// connection; nothing else may be pending on it then.
class HttpStreamedResponse {
 public:
  struct Impl;
  explicit HttpStreamedResponse(std::unique_ptr<Impl> impl);
  ~HttpStreamedResponse();
  HttpStreamedResponse(const HttpStreamedResponse&) = delete;
  HttpStreamedResponse& operator=(const HttpStreamedResponse&) = delete;

  int status() const;
  const HttpHeaders& headers() const;
  std::optional<std::string_view> header(std::string_view name) const { return findHeader(headers(), name); }
  /// The declared body length, none for a chunked or close-delimited body.
  std::optional<std::uint64_t> contentLength() const;

  /// The next piece of the body; an empty string once the body has ended. Fails with
  /// `HttpTimeoutError` when no byte arrives within the idle limit, `HttpClientError` for
  /// a broken connection or reply.
  awaitable<std::string> read();
  /// Reads the rest of the body and discards it.
  awaitable<void> drain();
  /// Closes the connection at once. Idempotent.
  void cancel();

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvik::platform
