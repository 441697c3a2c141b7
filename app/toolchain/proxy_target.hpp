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
  bool operator==(const ProxyTarget&) const = default;

  /// The target of a request's first line, or nothing when it names none. A tunnel names
  /// "host:port"; any other request an absolute URL whose authority is exactly one host
  /// (an optional port of digits) and whose path is empty or begins with a single "/", so
  /// that nothing after the checked host can be read as another site.
  static std::optional<ProxyTarget> parse(std::string_view firstLine);
};

/// The parts of an absolute request target that go upstream.
struct AbsoluteTarget {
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
