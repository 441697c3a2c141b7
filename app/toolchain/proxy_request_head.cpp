#include "app/toolchain/proxy_request_head.hpp"

#include "app/toolchain/host_allow_list.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

namespace tarvik {
namespace {

bool isTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

std::string_view trimmedSpaceAndTab(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

/// The comma-separated members of a header value, trimmed.
std::vector<std::string_view> listMembers(std::string_view value) {
  std::vector<std::string_view> members;
  for (;;) {
    const auto comma = value.find(',');
    members.push_back(trimmedSpaceAndTab(value.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return members;
}

bool isHttpVersion(std::string_view text) {
  return text.size() == 8 && text.starts_with("HTTP/") && text[5] >= '0' && text[5] <= '9' && text[6] == '.' &&
         text[7] >= '0' && text[7] <= '9';
}

struct Header {
  std::string_view line;
  std::string name;  // lower case
  std::string_view value;
};

RequestHeadCheck malformed(std::string problem) { return MalformedRequestHead{std::move(problem)}; }

}  // namespace

std::optional<std::size_t> ProxyRequestHead::findEnd(std::string_view buffer, std::size_t searchFrom) {
  // The empty line's terminator is "\n\n" or "\n\r\n": resume two bytes back, where such
  // a terminator may have begun before the append.
  std::size_t from = searchFrom >= 2 ? searchFrom - 2 : 0;
  for (;;) {
    const auto lf = buffer.find('\n', from);
    if (lf == std::string_view::npos) return std::nullopt;
    if (lf + 1 < buffer.size() && buffer[lf + 1] == '\n') return lf + 2;
    if (lf + 2 < buffer.size() && buffer[lf + 1] == '\r' && buffer[lf + 2] == '\n') return lf + 3;
    from = lf + 1;
  }
}

RequestHeadCheck ProxyRequestHead::check(std::string_view head, const ProxyTarget& target) {
  if (head.find('\0') != std::string_view::npos) return malformed("zero byte in the head");
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < head.size();) {
    const auto lf = head.find('\n', start);
    if (lf == std::string_view::npos) return malformed("head does not end with an empty line");
    auto line = head.substr(start, lf - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.find('\r') != std::string_view::npos) return malformed("carriage return inside a line");
    start = lf + 1;
    if (line.empty()) {
      // Readers that end a head at a bare line feed would take what follows as the body.
      if (start != head.size()) return malformed("empty line inside the head");
      break;
    }
    lines.push_back(line);
  }
  if (lines.empty()) return malformed("no request line");

  std::vector<Header> headers;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto line = lines[i];
    if (line.front() == ' ' || line.front() == '\t') return malformed("folded header line");
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return malformed("header line without a name");
    const auto name = line.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), [](unsigned char c) { return isTokenChar(c); })) {
      return malformed("invalid header name");
    }
    headers.push_back({line, lower(name), trimmedSpaceAndTab(line.substr(colon + 1))});
  }
  const auto parts = splitRequestLine(lines[0]);
  if (parts.size() != 3 || !isHttpVersion(parts[2])) return malformed("invalid request line");
  if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0") return UnsupportedHttpVersion{std::string(parts[2])};
  if (target.tunnel) return AcceptedRequestHead{};

  const auto url = AbsoluteTarget::parse(parts[1]);
  if (!url) return malformed("invalid request target");

  RequestBodyFraming body;
  std::optional<std::uint64_t> contentLength;
  std::vector<std::string_view> codings;
  for (const auto& header : headers) {
    if (header.name == "transfer-encoding") {
      for (const auto coding : listMembers(header.value)) codings.push_back(coding);
    } else if (header.name == "content-length") {
      for (const auto member : listMembers(header.value)) {
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(member.data(), member.data() + member.size(), value);
        if (member.empty() || ec != std::errc() || end != member.data() + member.size() ||
            (contentLength && *contentLength != value)) {
          return malformed("invalid Content-Length");
        }
        contentLength = value;
      }
    }
  }
  if (!codings.empty()) {
    if (contentLength) return malformed("both Transfer-Encoding and Content-Length");
    if (codings.size() != 1 || lower(codings[0]) != "chunked") return malformed("unsupported Transfer-Encoding");
    body.kind = RequestBodyFraming::Kind::chunked;
  } else if (contentLength && *contentLength > 0) {
    body.kind = RequestBodyFraming::Kind::length;
    body.length = *contentLength;
  }

  std::string authority = HostAllowList::normalizeHost(target.host);
  if (target.port != 80) authority += ":" + std::to_string(target.port);
  std::string out;
  out.reserve(head.size() + authority.size() + 32);
  out.append(parts[0]).append(" ").append(url->originForm).append(" ").append(parts[2]).append("\r\n");
  out.append("Host: ").append(authority).append("\r\n");
  bool lengthWritten = false;
  for (const auto& header : headers) {
    if (header.name == "connection" || header.name == "proxy-connection" || header.name == "host") continue;
    if (header.name == "content-length") {
      // Readers that take the first or the last of several lines, or a list as one
      // number, all read this one line alike.
      if (!lengthWritten) out.append("Content-Length: ").append(std::to_string(*contentLength)).append("\r\n");
      lengthWritten = true;
      continue;
    }
    out.append(header.line).append("\r\n");
  }
  out.append("Connection: close\r\n\r\n");
  return AcceptedRequestHead{std::move(out), body};
}

}  // namespace tarvik
