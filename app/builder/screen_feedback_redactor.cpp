#include "app/builder/screen_feedback_redactor.hpp"

#include "app/builder/redaction_pattern.hpp"
#include "platform/text/utf8.hpp"

#include <utf8proc.h>

#include <array>
#include <vector>

namespace tarvik {
namespace {

// Characters that end a path or URL: white space, quotes, backticks, brackets and
// typographic quotes.
#define TARVIK_STOP R"([^\s"'`<>()\[\]{}\x{201C}\x{201D}\x{2018}\x{2019}])"
#define TARVIK_LEAD_PATH R"((?<![A-Za-z0-9_.~/\\\-]))"
#define TARVIK_LEAD_URL R"((?<![A-Za-z0-9+.\-]))"

const std::vector<const RedactionPattern*>& scrubRules() {
  static const RedactionPattern fileUrl(TARVIK_LEAD_URL R"((?i:file|wss?)://)" TARVIK_STOP "*");
  static const RedactionPattern loopbackUrl(
      TARVIK_LEAD_URL R"((?i:https?://(?:127(?:\.[0-9]{1,3}){3}|localhost|\[[0-9A-Fa-f:]+\])(?::[0-9]+)?/))" TARVIK_STOP
                      "+");
  static const RedactionPattern drivePath(R"((?<![A-Za-z0-9])[A-Za-z]:[\\/])" TARVIK_STOP "*");
  static const RedactionPattern uncPath(R"(\\\\[^\s\\/]+[\\/])" TARVIK_STOP "*");
  static const RedactionPattern posixPath(TARVIK_LEAD_PATH
                                          R"(/(?:Users|Volumes|private|var|tmp|opt|root)(?=/|[\s"'`<>()\[\]{}\x{201C}\x{201D}\x{2018}\x{2019}]|\z))" TARVIK_STOP
                                          "*");
  static const RedactionPattern homePath(TARVIK_LEAD_PATH R"(/home/[^\s/"'`<>()\[\]{}]+/[^\s/"'`<>()\[\]{}]+/)" TARVIK_STOP
                                         "*");
  static const RedactionPattern tildePath(TARVIK_LEAD_PATH "~/" TARVIK_STOP "*");
  static const RedactionPattern jwt(R"(\beyJ[A-Za-z0-9_\-]{8,4000}\.[A-Za-z0-9_\-]{8,4000}\.[A-Za-z0-9_\-]{0,4000})");
  static const RedactionPattern bearer(R"(\b(?i:bearer)\s+[A-Za-z0-9._~+/=\-]{12,})");
  static const RedactionPattern pem(
      R"(-----BEGIN [A-Z0-9 ]*PRIVATE KEY-----[\s\S]*?(?:-----END [A-Z0-9 ]*PRIVATE KEY-----|\z))");
  static const std::vector<const RedactionPattern*> rules = [] {
    std::vector<const RedactionPattern*> all{&fileUrl, &loopbackUrl, &drivePath, &uncPath, &posixPath, &homePath, &tildePath};
    const auto& credentials = credentialPrefixPatterns();
    all.insert(all.end(), credentials.begin(), credentials.end());
    all.insert(all.end(), {&jwt, &bearer, &pem});
    return all;
  }();
  return rules;
}

#undef TARVIK_STOP
#undef TARVIK_LEAD_PATH
#undef TARVIK_LEAD_URL

bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

/// Control characters that are not white space, format characters other than ZWNJ and
/// ZWJ, and surrogates.
bool isDropped(char32_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return true;
  const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  if (category == UTF8PROC_CATEGORY_CC) return !isWhiteSpace(c);
  if (category == UTF8PROC_CATEGORY_CF) return c != 0x200C && c != 0x200D;
  return category == UTF8PROC_CATEGORY_CS;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\n\r\f\v");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string ScreenFeedbackRedactor::scrub(std::string_view text, bool opaque) {
  std::string out(text);
  for (const auto* rule : scrubRules()) out = rule->replace(out, kMarker);
  static const RedactionPattern keyed(R"((?i:api[_\-]?key|secret|token|password|passwd|authorization)\s*[:=]\s*)"
                                      R"([^\s"',;]{6,})");
  static const RedactionPattern keyOnly(R"((?i:api[_\-]?key|secret|token|password|passwd|authorization)\s*[:=]\s*)");
  out = keyed.replace(out, [](std::string_view whole, const RedactionPattern::Match&) {
    std::string head;
    keyOnly.forEach(whole, [&](const RedactionPattern::Match& m) {
      if (head.empty() && m.begin == 0) head = std::string(whole.substr(0, m.end));
    });
    return head + std::string(kMarker);
  });
  if (opaque) {
    static const RedactionPattern run(R"((?<![A-Za-z0-9_+=/\-])[A-Za-z0-9_+=\-]{40,}(?![A-Za-z0-9_+=/\-]))");
    out = run.replace(out, [](std::string_view whole, const RedactionPattern::Match&) {
      bool digit = false;
      bool letter = false;
      for (const char c : whole) {
        digit = digit || (c >= '0' && c <= '9');
        letter = letter || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      }
      return digit && letter ? std::string(kMarker) : std::string(whole);
    });
  }
  return out;
}

std::string ScreenFeedbackRedactor::line(std::string_view text, bool opaque, std::size_t max) {
  std::string cleaned;
  bool pendingSpace = false;
  for (const char32_t c : platform::toCodePoints(platform::decodeUtf8Tolerant(text))) {
    if (isDropped(c)) continue;
    if (isWhiteSpace(c)) {
      pendingSpace = true;
      continue;
    }
    if (pendingSpace && !cleaned.empty()) cleaned += ' ';
    pendingSpace = false;
    platform::appendUtf8(cleaned, c);
  }
  std::string scrubbed = trimmed(scrub(cleaned, opaque));
  const auto points = platform::toCodePoints(scrubbed);
  if (points.size() <= max) return scrubbed;
  std::string clipped;
  for (std::size_t i = 0; i + 1 < max; ++i) platform::appendUtf8(clipped, points[i]);
  while (!clipped.empty() && clipped.back() == ' ') clipped.pop_back();
  return clipped + "…";
}

std::string ScreenFeedbackRedactor::block(std::string_view text) {
  std::string cleaned;
  const auto points = platform::toCodePoints(platform::decodeUtf8Tolerant(text));
  for (std::size_t i = 0; i < points.size(); ++i) {
    const char32_t c = points[i];
    if (c == '\r') {
      cleaned += '\n';
      if (i + 1 < points.size() && points[i + 1] == '\n') ++i;
    } else if (c == 0x2028 || c == 0x2029 || c == 0x85 || c == '\n') {
      cleaned += '\n';
    } else if (c == '\v' || c == '\f') {
      cleaned += ' ';
    } else if (!isDropped(c)) {
      platform::appendUtf8(cleaned, c);
    }
  }
  const std::string scrubbed = scrub(cleaned, true);
  std::string joined;
  std::size_t start = 0;
  while (start <= scrubbed.size()) {
    auto end = scrubbed.find('\n', start);
    if (end == std::string::npos) end = scrubbed.size();
    std::string lineText = scrubbed.substr(start, end - start);
    while (!lineText.empty() && (lineText.back() == ' ' || lineText.back() == '\t')) lineText.pop_back();
    if (start > 0) joined += '\n';
    joined += lineText;
    start = end + 1;
  }
  std::string collapsed;
  std::size_t breaks = 0;
  for (const char c : joined) {
    breaks = c == '\n' ? breaks + 1 : 0;
    if (breaks <= 2) collapsed += c;
  }
  return trimmed(collapsed);
}

std::optional<std::string> ScreenFeedbackRedactor::relativePath(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  std::string text = trimmed(*path);
  if (text.empty() || platform::codePointLength(text) > 300) return std::nullopt;
  for (const char32_t c : platform::toCodePoints(platform::decodeUtf8Tolerant(text))) {
    const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    if (category == UTF8PROC_CATEGORY_CC || category == UTF8PROC_CATEGORY_CF || category == UTF8PROC_CATEGORY_CS ||
        category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP || c == 0xFFFD) {
      return std::nullopt;
    }
  }
  for (auto& c : text) {
    if (c == '\\') c = '/';
  }
  static const RedactionPattern scheme(R"(^[A-Za-z][A-Za-z0-9+.\-]*:)");
  if (text.front() == '/' || text.front() == '~' || scheme.matches(text)) return std::nullopt;
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string segment = text.substr(start, end - start);
    if (segment == "..") return std::nullopt;
    if (!segment.empty() && segment != ".") segments.push_back(segment);
    start = end + 1;
  }
  if (segments.empty()) return std::nullopt;
  std::string joined;
  for (const auto& segment : segments) {
    if (!joined.empty()) joined += '/';
    joined += segment;
  }
  if (scrub(joined, false) != joined) return std::nullopt;
  return joined;
}

}  // namespace tarvik
