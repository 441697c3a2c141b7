#include "app/toolchain/proxy_target.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tarvik {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// An integer as a lenient parser reads it: an optional sign, then digits.
std::optional<std::int64_t> parseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace

std::vector<std::string_view> splitRequestLine(std::string_view line) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    const auto start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    if (i > start) parts.push_back(line.substr(start, i - start));
  }
  return parts;
}

std::optional<AbsoluteTarget> AbsoluteTarget::parse(std::string_view text) {
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed || !parsed->has_authority()) return std::nullopt;
  AbsoluteTarget target;
  target.host = std::string(parsed->encoded_host());
  if (target.host.empty()) return std::nullopt;
  if (parsed->has_port()) {
    const auto port = parsed->port();
    if (port.empty() || !std::all_of(port.begin(), port.end(), isDigit)) return std::nullopt;
    target.port = parseInteger(port);
    if (!target.port) return std::nullopt;
  }
  const std::string_view path = parsed->encoded_path();
  // The URL reader takes a port followed by text that does not begin with "/" as the path
  // ("a.example:80http://b.example/x"), and a path "//b.example/x" names another host to a
  // server that reads it as a network-path reference: neither may go upstream.
  if (!path.empty() && (path[0] != '/' || path.starts_with("//"))) return std::nullopt;
  target.originForm = path.empty() ? "/" : std::string(path);
  if (parsed->has_query()) target.originForm += "?" + std::string(parsed->encoded_query());
  return target;
}

std::optional<ProxyTarget> ProxyTarget::parse(std::string_view firstLine) {
  const auto parts = splitRequestLine(firstLine);
  if (parts.size() < 2) return std::nullopt;
  std::string method(parts[0]);
  std::transform(method.begin(), method.end(), method.begin(), [](unsigned char c) { return std::toupper(c); });
  if (method == "CONNECT") {
    const auto authority = parts[1];
    const auto colon = authority.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    auto port = parseInteger(authority.substr(colon + 1));
    if (!port) return std::nullopt;
    return ProxyTarget{std::string(authority.substr(0, colon)), *port, true};
  }
  auto url = AbsoluteTarget::parse(parts[1]);
  if (!url) return std::nullopt;
  return ProxyTarget{url->host, url->port.value_or(80), false};
}

}  // namespace tarvik
