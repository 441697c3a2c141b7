#pragma once

#include <stdexcept>
#include <string>

namespace tarvik::platform {

/// A transport failure of the HTTP client: no connection, a refused or failed TLS
/// handshake, a broken or oversized reply, a closed client, an aborted request. The text
/// names the host and the step, never a body, a header value or a token.
class HttpClientError : public std::runtime_error {
 public:
  explicit HttpClientError(const std::string& message) : std::runtime_error(message) {}
};

/// The request was aborted by its caller's abort signal.
class HttpAbortedError : public HttpClientError {
 public:
  explicit HttpAbortedError(const std::string& message) : HttpClientError(message) {}
};

/// The request did not finish within its time-out.
class HttpTimeoutError : public std::runtime_error {
 public:
  explicit HttpTimeoutError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tarvik::platform
