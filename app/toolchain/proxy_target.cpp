#include "app/toolchain/proxy_target.hpp"

#include <boost/asio/ip/address_v6.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tarvik {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isNameChar(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '_' || c == '.'; }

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

struct HostAndPort {
  std::string host;
  /// Empty when the authority has no ":".
  std::optional<std::string_view> port;
};

/// An authority "host[:port]" without user information; the port is left as written.
std::optional<HostAndPort> splitAuthority(std::string_view authority) {
  std::size_t hostEnd = 0;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    hostEnd = close + 1;
  } else {
    hostEnd = std::min(authority.find(':'), authority.size());
  }
  auto host = parseTargetHost(authority.substr(0, hostEnd));
  if (!host) return std::nullopt;
  HostAndPort out{std::move(*host), std::nullopt};
  if (hostEnd < authority.size()) {
    if (authority[hostEnd] != ':') return std::nullopt;
    out.port = authority.substr(hostEnd + 1);
  }
  return out;
}

}  // namespace

std::optional<std::string> parseTargetHost(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '[') {
    if (text.size() < 3 || text.back() != ']') return std::nullopt;
    const auto inside = text.substr(1, text.size() - 2);
    // Zone identifiers name an interface of this machine, not a host.
    if (inside.find('%') != std::string_view::npos) return std::nullopt;
    boost::system::error_code ec;
    boost::asio::ip::make_address_v6(std::string(inside), ec);
    if (ec) return std::nullopt;
    return std::string(text);
  }
  if (!std::all_of(text.begin(), text.end(), isNameChar)) return std::nullopt;
  return std::string(text);
}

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
  const auto schemeEnd = text.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0 || !isAlpha(text[0])) return std::nullopt;
  AbsoluteTarget target;
  for (const char c : text.substr(0, schemeEnd)) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    target.scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  text.remove_prefix(schemeEnd + 3);
  const auto authorityEnd = std::min(text.find_first_of("/?#"), text.size());
  // User information would put a second name before the host ("a.example@b.example"),
  // which readers of the URL take differently.
  const auto authority = splitAuthority(text.substr(0, authorityEnd));
  if (!authority) return std::nullopt;
  target.host = authority->host;
  if (authority->port) {
    const auto port = *authority->port;
    if (port.empty() || !std::all_of(port.begin(), port.end(), isDigit)) return std::nullopt;
    target.port = parseInteger(port);
    if (!target.port) return std::nullopt;
  }
  // The rest is path, query and fragment, checked as a relative reference; a path "//b/x"
  // names another host to a server that reads it as a network-path reference.
  const auto rest = text.substr(authorityEnd);
  if (rest.starts_with("//")) return std::nullopt;
  auto parsed = boost::urls::parse_relative_ref(rest);
  if (!parsed || parsed->has_authority()) return std::nullopt;
  const std::string_view path = parsed->encoded_path();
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
    const auto authority = splitAuthority(parts[1]);
    if (!authority || !authority->port) return std::nullopt;
    auto port = parseInteger(*authority->port);
    if (!port) return std::nullopt;
    return ProxyTarget{authority->host, *port, true, {}};
  }
  auto url = AbsoluteTarget::parse(parts[1]);
  if (!url) return std::nullopt;
  return ProxyTarget{url->host, url->port.value_or(80), false, url->scheme};
}

}  // namespace tarvik
