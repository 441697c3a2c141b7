// The egress proxy's request head: a head that is accepted goes upstream with the
// request line in origin form, exactly one Host line naming the checked target, only
// well-formed header lines, and a body framing that never takes more than it is given.
#include "app/toolchain/host_allow_list.hpp"
#include "app/toolchain/proxy_request_head.hpp"
#include "app/toolchain/request_body_framer.hpp"
#include "fuzz/fuzz_check.hpp"
#include "platform/base/errors.hpp"

#include <optional>
#include <string>
#include <variant>

namespace {

void checkUpstreamHead(const std::string& head, const tarvik::ProxyTarget& target) {
  FUZZ_CHECK(head.ends_with("\r\n\r\n"));
  FUZZ_CHECK(head.find('\0') == std::string::npos);
  std::size_t start = 0;
  std::size_t hosts = 0;
  std::size_t lengths = 0;
  bool first = true;
  while (start < head.size()) {
    const auto crlf = head.find("\r\n", start);
    FUZZ_CHECK(crlf != std::string::npos);
    const auto line = std::string_view(head).substr(start, crlf - start);
    FUZZ_CHECK(line.find('\r') == std::string_view::npos && line.find('\n') == std::string_view::npos);
    start = crlf + 2;
    if (line.empty()) {
      FUZZ_CHECK(start == head.size());
      break;
    }
    if (first) {
      const auto parts = tarvik::splitRequestLine(line);
      FUZZ_CHECK(parts.size() == 3);
      FUZZ_CHECK(parts[1].starts_with("/") && !parts[1].starts_with("//"));
      first = false;
      continue;
    }
    FUZZ_CHECK(line[0] != ' ' && line[0] != '\t');
    const auto colon = line.find(':');
    FUZZ_CHECK(colon != std::string_view::npos && colon > 0);
    FUZZ_CHECK(line.substr(0, colon).find_first_of(" \t") == std::string_view::npos);
    std::string name(line.substr(0, colon));
    for (auto& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (name == "content-length") ++lengths;
    if (name == "host") {
      ++hosts;
      std::string expected = "Host: " + tarvik::HostAllowList::normalizeHost(target.host);
      if (target.port != 80) expected += ":" + std::to_string(target.port);
      FUZZ_CHECK(line == expected);
    }
  }
  FUZZ_CHECK(hosts == 1);
  FUZZ_CHECK(lengths <= 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Found at once and found over bytes that arrive one by one: the same end.
  const auto end = tarvik::ProxyRequestHead::findEnd(input);
  std::optional<std::size_t> trickled;
  for (std::size_t size = 1; size <= input.size() && !trickled && size <= 4096; ++size) {
    trickled = tarvik::ProxyRequestHead::findEnd(input.substr(0, size), size - 1);
  }
  if (input.size() <= 4096) FUZZ_CHECK(end == trickled);
  if (!end) return 0;
  const auto head = input.substr(0, *end);
  const auto rest = input.substr(*end);
  auto firstLine = head.substr(0, head.find('\n'));
  while (!firstLine.empty() && std::isspace(static_cast<unsigned char>(firstLine.back()))) firstLine.remove_suffix(1);

  const auto target = tarvik::ProxyTarget::parse(firstLine);
  if (!target) return 0;
  const auto checked = tarvik::ProxyRequestHead::check(head, *target);
  const auto* accepted = std::get_if<tarvik::AcceptedRequestHead>(&checked);
  if (accepted == nullptr) return 0;
  if (target->tunnel) {
    FUZZ_CHECK(accepted->upstreamHead.empty());
    return 0;
  }
  checkUpstreamHead(accepted->upstreamHead, *target);

  // The body as one piece and byte by byte: the framing ends at the same place.
  tarvik::RequestBodyFramer whole(accepted->body);
  tarvik::RequestBodyFramer bytewise(accepted->body);
  std::size_t wholeTaken = 0;
  bool wholeFailed = false;
  try {
    wholeTaken = whole.take(rest);
  } catch (const tarvik::platform::FormatError&) {
    wholeFailed = true;
  }
  FUZZ_CHECK(wholeTaken <= rest.size());
  std::size_t bytewiseTaken = 0;
  bool bytewiseFailed = false;
  for (std::size_t i = 0; i < rest.size() && !bytewise.finished(); ++i) {
    try {
      bytewiseTaken += bytewise.take(rest.substr(i, 1));
    } catch (const tarvik::platform::FormatError&) {
      bytewiseFailed = true;
      break;
    }
  }
  FUZZ_CHECK(wholeFailed == bytewiseFailed);
  if (!wholeFailed) {
    FUZZ_CHECK(wholeTaken == bytewiseTaken);
    FUZZ_CHECK(whole.finished() == bytewise.finished());
  }
  return 0;
}
