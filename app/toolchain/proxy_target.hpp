#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// A target as the request named it.
struct ProxyTarget {
  std::string host;
  std::int64_t port = 0;
  bool tunnel = false;
  /// The absolute URL's scheme in lower case; empty for a tunnel.
  std::string scheme;
  bool operator==(const ProxyTarget&) const = default;

  /// The target of a request's first line, or nothing when it names none. A tunnel names
  /// "host:port"; any other request an absolute URL whose authority is exactly one host
  /// (no user information, an optional port of digits) and whose path is empty or begins
  /// with a single "/", so that nothing after the checked host can be read as another
  /// site. Both forms read their host with `parseTargetHost`.
  static std::optional<ProxyTarget> parse(std::string_view firstLine);
};

/// The host of a request target, read the same way for a tunnel and an absolute URL: a
/// name of ASCII letters, digits, "-", "_" and "." (which may look like a dotted quad or
/// end in a number: `EgressAddressCheck` judges those), or an IPv6 address in brackets.
/// Nothing for anything else, such as a bracketed name or a name with "@" or "%" in it.
std::optional<std::string> parseTargetHost(std::string_view text);

/// The parts of an absolute request target that go upstream.
struct AbsoluteTarget {
  /// In lower case.
  std::string scheme;
  std::string host;
  std::optional<std::int64_t> port;
  /// The path and query in origin form: "/" when the URL has no path.
  std::string originForm;

  /// Nothing unless `text` is an absolute URL as `ProxyTarget::parse` accepts it.
  static std::optional<AbsoluteTarget> parse(std::string_view text);
};

/// The first line split on runs of white space.
std::vector<std::string_view> splitRequestLine(std::string_view line);

}  // namespace tarvik
