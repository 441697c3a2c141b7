#pragma once

#include "platform/async/clock.hpp"
#include "platform/net/secret_string.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::platform {

/// One header line. Values may carry credentials ("Authorization"), so they are wiped.
struct HttpHeader {
  std::string name;
  SecretString value;
  bool operator==(const HttpHeader&) const = default;
};

using HttpHeaders = std::vector<HttpHeader>;

/// The first header named `name` (compared without regard to case).
std::optional<std::string_view> findHeader(const HttpHeaders& headers, std::string_view name);

/// A request of the HTTP client. Redirects are never followed: a 3xx reply is returned
/// as it is, so a credential never travels to another host.
struct HttpRequest {
  std::string method = "POST";
  /// Absolute "http" or "https" URL.
  std::string url;
  HttpHeaders headers;
  SecretString body;
  /// The whole exchange (connect, TLS, send, receive) must end within this time.
  Duration timeout = std::chrono::seconds(30);
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;
  SecretString body;

  std::optional<std::string_view> header(std::string_view name) const { return findHeader(headers, name); }
};

}  // namespace tarvik::platform
