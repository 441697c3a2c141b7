#pragma once

#include "app/toolchain/proxy_target.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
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

/// A well-formed request line naming an HTTP version other than 1.0 and 1.1.
struct UnsupportedHttpVersion {
  std::string version;
  bool operator==(const UnsupportedHttpVersion&) const = default;
};

using RequestHeadCheck = std::variant<AcceptedRequestHead, MalformedRequestHead, UnsupportedHttpVersion>;

/// The checks the egress proxy makes on a complete request head (through the blank line)
/// before anything of it goes upstream. Lines end at a line feed with or without a carriage
/// return before it. Refused: a carriage return or zero byte anywhere else, a header line
/// folded onto the one before, a header name that is not a token (white space before the
/// colon), a request line other than method, target and HTTP version, a version other
/// than HTTP/1.0 and HTTP/1.1, and for a plain request a target other than an absolute
/// URL, Transfer-Encoding beside Content-Length, a transfer coding other than "chunked"
/// alone, and Content-Length values that are not one decimal number. Content-Length
/// lines that repeat one number ("5, 5", or two lines) go upstream as one line.
struct ProxyRequestHead {
  static RequestHeadCheck check(std::string_view head, const ProxyTarget& target);

  /// Where the head that starts `buffer` ends (just past its empty line), or nothing while
  /// no empty line has arrived. A line ends at a line feed with or without a carriage
  /// return before it, as `check` reads lines. `searchFrom` lets a caller that appends to
  /// the buffer resume where it left off: pass the size the buffer had before the append.
  static std::optional<std::size_t> findEnd(std::string_view buffer, std::size_t searchFrom = 0);
};

}  // namespace tarvik
