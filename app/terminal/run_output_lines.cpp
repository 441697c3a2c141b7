#include "app/terminal/run_output_lines.hpp"

#include "platform/base/errors.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

namespace tarvik {

std::vector<std::string> RunOutputLines::add(std::string_view chunk) {
  std::vector<std::string> lines;
  std::string text = std::move(pending_);
  text.append(chunk);
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  pending_ = text.substr(start);
  return lines;
}

void RunOutputLines::trimPending(std::size_t limit) {
  if (pending_.size() <= limit) return;  // no more characters than bytes
  // Counted in characters: walk back over that many UTF-8 lead bytes.
  std::size_t count = 0;
  std::size_t i = pending_.size();
  while (i > 0) {
    --i;
    if ((static_cast<unsigned char>(pending_[i]) & 0xC0) != 0x80 && ++count == limit) {
      pending_.erase(0, i);
      return;
    }
  }
}

std::string withoutAnsi(std::string_view line) {
  // ESC "[", parameter bytes 0x30–0x3F, intermediate bytes 0x20–0x2F, a final byte 0x40–0x7E.
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < line.size() && line[j] >= 0x30 && line[j] <= 0x3F) ++j;
      while (j < line.size() && line[j] >= 0x20 && line[j] <= 0x2F) ++j;
      if (j < line.size() && line[j] >= 0x40 && line[j] <= 0x7E) {
        i = j + 1;
        continue;
      }
    }
    out += line[i++];
  }
  return out;
}

struct RunOutputPattern::Compiled {
  pcre2_code* code = nullptr;
  ~Compiled() { pcre2_code_free(code); }
};

RunOutputPattern::RunOutputPattern(std::string_view expression) : compiled_(std::make_unique<Compiled>()) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  compiled_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(),
                                  PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
  if (compiled_->code == nullptr) throw platform::ArgumentError("expression", "does not compile: " + std::string(expression));
}

RunOutputPattern::~RunOutputPattern() = default;
RunOutputPattern::RunOutputPattern(RunOutputPattern&&) noexcept = default;
RunOutputPattern& RunOutputPattern::operator=(RunOutputPattern&&) noexcept = default;

std::optional<std::vector<std::string>> RunOutputPattern::match(std::string_view line) const {
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(compiled_->code, nullptr);
  const int rc = pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), 0, 0, data, nullptr);
  std::optional<std::vector<std::string>> groups;
  if (rc > 0) {
    groups.emplace();
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    std::uint32_t count = 0;
    pcre2_pattern_info(compiled_->code, PCRE2_INFO_CAPTURECOUNT, &count);
    for (std::uint32_t g = 0; g <= count; ++g) {
      const PCRE2_SIZE from = ovector[2 * g];
      const PCRE2_SIZE to = ovector[2 * g + 1];
      groups->push_back(int(g) < rc && from != PCRE2_UNSET ? std::string(line.substr(from, to - from)) : std::string());
    }
  }
  pcre2_match_data_free(data);
  return groups;
}

LoopbackAddressParser::LoopbackAddressParser(std::string_view pattern, std::vector<std::string> schemes)
    : pattern_(pattern), schemes_(std::move(schemes)) {}

std::optional<std::string> LoopbackAddressParser::add(std::string_view chunk) {
  std::optional<std::string> found;
  for (const std::string& raw : lines_.add(chunk)) {
    const auto groups = pattern_.match(withoutAnsi(raw));
    if (!groups || groups->size() < 2) continue;
    const auto parsed = boost::urls::parse_uri((*groups)[1]);
    if (!parsed) continue;
    const boost::urls::url_view& uri = *parsed;
    if (std::find(schemes_.begin(), schemes_.end(), uri.scheme()) == schemes_.end()) continue;
    const std::string host = uri.host_address();
    if (host != "localhost" && host != "127.0.0.1" && host != "::1") continue;
    const std::string_view port = uri.port();
    if (!uri.has_port() || port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string_view::npos) {
      continue;
    }
    const int number = std::stoi(std::string(port));
    if (number < 1 || number > 65535 || uri.has_userinfo()) continue;
    found = std::string(uri.buffer());
  }
  lines_.trimPending();
  return found;
}

}  // namespace tarvik
