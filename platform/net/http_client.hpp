#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/cancel_signal.hpp"
#include "platform/async/clock.hpp"
#include "platform/net/http_errors.hpp"
#include "platform/net/http_message.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace tarvik::platform {

struct HttpClientOptions {
  /// Trust the system's certificate authorities (on by default).
  bool useSystemTrust = true;
  /// Further trusted authorities, PEM text (tests add their own authority here).
  std::string extraCertificateAuthorities;
  /// Replies with a larger body fail.
  std::size_t maxResponseBytes = 32 * 1024 * 1024;
};

/// The HTTP(S) client of the program. One connection per request. HTTPS verifies the
/// certificate chain and the host name; redirects are never followed; every request has
/// a time-out and may be aborted. Bodies, header values and tokens never reach the log or
/// an error's text, and the buffers that held them are wiped.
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

  /// Aborts every request in flight and refuses new ones. Idempotent.
  void close();
  bool isClosed() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tarvik::platform
