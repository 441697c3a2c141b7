#pragma once

#include "app/cloud/cloud_json.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/cancel_signal.hpp"
#include "platform/async/clock.hpp"
#include "platform/net/http_client.hpp"
#include "platform/net/http_message.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// The time-out of a call by endpoint and method.
platform::Duration customerRequestTimeout(std::string_view endpoint, std::string_view method);

/// Whether a refused token refresh reply means the session is gone (401, 403, or 400 with
/// one of the server's refresh-token or user exceptions).
bool customerRefreshRefusesSession(const platform::HttpResponse& reply);

/// The maker's web site for an API base address: for a loopback API the same host on port
/// 8082; otherwise the host's leading "api" label replaced by "web". None when nothing
/// matches.
std::optional<std::string> customerWebOriginOf(const std::string& apiBaseAddress);

/// Whether the client takes `apiBaseAddress`: an absolute "https" address, or "http" on a
/// loopback host.
bool customerApiAddressAllowed(std::string_view apiBaseAddress);

/// A configured address as it may be shown to the user: without user name, password,
/// query or fragment, and at most 120 characters.
std::string customerAddressForDisplay(std::string_view address);

/// `text` as JSON, or none when it does not parse.
std::optional<Json> parseCustomerJson(std::string_view text);

/// Whether `host` names this machine's loopback ("127.0.0.1", "localhost"; any case).
bool isCustomerLoopbackHost(std::string_view host);

/// Whether a failed call is worth repeating: a time-out, a transport or socket failure
/// (the offline refusal included), or status 408, 429 or 500 and above.
bool isCustomerTransientFailure(const std::exception_ptr& error);

/// A reply body as UTF-8 text: UTF-8 for JSON without a charset, the named charset when
/// one is given (a name iconv does not know falls back to ISO-8859-1), ISO-8859-1
/// otherwise. Throws `FormatError` on bytes that are not text in the named charset.
platform::SecretString customerReplyText(std::string_view contentType, std::string_view body);

/// `text` in ASCII lower case.
std::string lowerAscii(std::string_view text);

/// The HTTP side of the cloud API: the URL shape, headers, JSON bodies, time-outs, the
/// reply's charset and the mapping of error replies to typed errors. It knows nothing of
/// sessions; the caller passes the bearer header. Loop thread only.
class CustomerApiClient {
 public:
  /// Throws `ArgumentError` unless `apiBaseAddress` is HTTPS (plain HTTP only on loopback).
  CustomerApiClient(boost::asio::any_io_executor executor, platform::Clock& clock, platform::HttpClientOptions http,
                    std::string apiBaseAddress, std::function<void()> aiLimitCallback);
  ~CustomerApiClient();

  /// The base address, ending in "/".
  const std::string& apiBase() const { return apiBase_; }
  bool isLoopback() const { return loopback_; }

  /// POSTs `body` to `endpoint`/`method` and returns the reply, whatever its status. An
  /// aborted request throws `CustomerIdeAiException("IDE_AI_CANCELLED")`.
  awaitable<platform::HttpResponse> send(const std::string& endpoint, const std::string& method, const Json& body,
                                         std::optional<platform::HttpHeader> authorization,
                                         std::optional<platform::CancelSignal> abort);
  /// The reply object of a 2xx reply (an empty or "null" body is an empty object); any
  /// other status throws the typed error its body names.
  Json decode(const std::string& endpoint, const platform::HttpResponse& reply);
  /// Asks for new tokens with `refreshToken` and returns the reply, whatever its status.
  awaitable<platform::HttpResponse> refreshAccessToken(std::string refreshToken);
  /// The reply body as UTF-8 JSON, or none.
  static std::optional<Json> replyJson(const platform::HttpResponse& reply);

  /// Ends every request in flight; later ones fail.
  void close();

  /// Tells the AI-limit callback, if any; its failures are swallowed.
  void reportAiLimit();

 private:
  [[noreturn]] void throwMappedError(const std::string& endpoint, int status, std::string_view body);

  std::string apiBase_;
  bool loopback_ = false;
  std::function<void()> aiLimitCallback_;
  std::unique_ptr<platform::HttpClient> http_;
};

}  // namespace tarvik
