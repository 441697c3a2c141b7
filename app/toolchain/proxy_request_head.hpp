#pragma once

#include "app/toolchain/proxy_target.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tarvik {

/// How the body of a plain request ends.
struct RequestBodyFraming {
  enum class Kind { none, length, chunked };
  Kind kind = Kind::none;
  std::uint64_t length = 0;
  bool operator==(const RequestBodyFraming&) const = default;
};

/// A head the proxy may pass on.
struct AcceptedRequestHead {
  /// For a plain request, the head that goes upstream: the request line in origin form, a
  /// Host line naming the checked target, the client's other header lines byte for byte
  /// without its Host and connection headers, and "Connection: close". Empty for a tunnel.
  std::string upstreamHead;
  RequestBodyFraming body;
  bool operator==(const AcceptedRequestHead&) const = default;
};

/// A head that two readers could understand differently; `problem` says why.
struct MalformedRequestHead {
  std::string problem;
  bool operator==(const MalformedRequestHead&) const = default;
};

using RequestHeadCheck = std::variant<AcceptedRequestHead, MalformedRequestHead>;

/// The checks the egress proxy makes on a complete request head (through the blank line)
/// before anything of it goes upstream. Lines end at a line feed with or without a carriage
/// return before it. Refused: a carriage return or zero byte anywhere else, a header line
/// folded onto the one before, a header name that is not a token (white space before the
/// colon), and for a plain request a request line other than method, absolute URL and
/// HTTP version, Transfer-Encoding beside Content-Length, a transfer coding other than
/// "chunked" alone, and Content-Length values that are not one decimal number.
struct ProxyRequestHead {
  static RequestHeadCheck check(std::string_view head, const ProxyTarget& target);
};

}  // namespace tarvik
