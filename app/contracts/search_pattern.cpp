#include "app/contracts/search_pattern.hpp"

#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <utf8proc.h>

namespace tarvik {
namespace {

// Enough for any sensible expression over a source line or file, small enough that a
// catastrophically backtracking one fails within milliseconds.
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 10'000;

/// Where the deadline is checked: a callout at the start of the expression runs once for
/// every position a match is tried at. Checking the clock at every 16th keeps its cost
/// out of sight.
struct DeadlineCheck {
  SearchDeadline deadline;
  std::uint32_t calls = 0;
};

int checkDeadline(pcre2_callout_block*, void* data) {
  auto* check = static_cast<DeadlineCheck*>(data);
  if (++check->calls % 16 != 0) return 0;
  return std::chrono::steady_clock::now() > check->deadline ? PCRE2_ERROR_CALLOUT : 0;
}

/// `expression` with the deadline callout in front, after any leading "(*...)" options,
/// which must stay first.
std::string withStartCallout(std::string_view expression) {
  std::size_t at = 0;
  while (expression.substr(at, 2) == "(*") {
    const auto close = expression.find(')', at);
    if (close == std::string_view::npos) break;
    at = close + 1;
  }
  return std::string(expression.substr(0, at)) + "(?C1)(?:" + std::string(expression.substr(at)) + ")";
}

std::string pcreMessage(int code) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  return length < 0 ? "error " + std::to_string(code) : std::string(reinterpret_cast<const char*>(buffer), length);
}

// The separators of whole-word search, written for a character class: backslash, "]",
// "[", "^" and "-" escaped, control characters as escapes.
constexpr std::string_view kSeparatorClass = R"(`~!@#$%\^&*()\-=+\[{\]}\\|;:'",.<>/? \t\r\n)";

std::string escapeLiteral(std::string_view query) {
  std::string out;
  out.reserve(query.size() * 2);
  for (const char c : query) {
    if (std::string_view(R"(\^$.|?*+()[]{}/-)").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

SearchPatternLimitError::SearchPatternLimitError()
    : std::runtime_error("검색식이 너무 복잡해 검사를 끝낼 수 없습니다. 반복이 겹친 부분을 줄여 주세요.") {}

struct SearchPattern::Compiled {
  pcre2_code* code = nullptr;
  /// `code` with a callout before each attempt; absent when the expression does not allow
  /// one in front (then only the step limits apply).
  pcre2_code* timed = nullptr;
  pcre2_match_context* context = nullptr;
  ~Compiled() {
    pcre2_match_context_free(context);
    pcre2_code_free(timed);
    pcre2_code_free(code);
  }
};

SearchPattern::SearchPattern(std::string expression, bool caseSensitive)
    : expression_(std::move(expression)), caseSensitive_(caseSensitive) {
  // Close to the expression language users know from editors: "$" only at the very end,
  // "[]" and "[^]" as empty classes, \uHHHH escapes, a back-reference to an unset group
  // matches empty, and "." stops at every kind of line end.
  // Unicode properties for \w, \d, \b and the POSIX classes, so that \w+ takes "Müller"
  // whole.
  std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_ALT_BSUX |
                          PCRE2_MATCH_UNSET_BACKREF;
  if (!caseSensitive_) options |= PCRE2_CASELESS;
  pcre2_compile_context* compileContext = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(compileContext, PCRE2_NEWLINE_ANY);
  int error = 0;
  PCRE2_SIZE offset = 0;
  auto compiled = std::make_shared<Compiled>();
  compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression_.data()), expression_.size(), options,
                                 &error, &offset, compileContext);
  if (!compiled->code) {
    pcre2_compile_context_free(compileContext);
    throw platform::FormatError(pcreMessage(error) + " (at offset " + std::to_string(offset) + ")");
  }
  // The same expression with the deadline's callout; the user's own text compiled above,
  // so that errors and their offsets are about what they typed.
  const std::string timed = withStartCallout(expression_);
  compiled->timed = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(timed.data()), timed.size(), options, &error, &offset,
                                  compileContext);
  pcre2_compile_context_free(compileContext);
  compiled->context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(compiled->context, kMatchLimit);
  pcre2_set_depth_limit(compiled->context, kDepthLimit);
  compiled_ = std::move(compiled);
}

std::optional<SearchMatch> SearchPattern::firstMatch(std::string_view text, std::size_t from,
                                                    std::optional<SearchDeadline> deadline) const {
  if (from > text.size()) return std::nullopt;
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(compiled_->code, nullptr);
  int rc = 0;
  if (deadline && compiled_->timed) {
    if (std::chrono::steady_clock::now() > *deadline) {
      pcre2_match_data_free(data);
      throw SearchPatternLimitError();
    }
    DeadlineCheck check{*deadline};
    pcre2_match_context* context = pcre2_match_context_copy(compiled_->context);
    pcre2_set_callout(context, checkDeadline, &check);
    rc = pcre2_match(compiled_->timed, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0, data, context);
    pcre2_match_context_free(context);
  } else {
    rc = pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0, data,
                     compiled_->context);
  }
  std::optional<SearchMatch> match;
  if (rc >= 0) {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    match = SearchMatch{ovector[0], ovector[1] - ovector[0]};
  }
  pcre2_match_data_free(data);
  if (rc == PCRE2_ERROR_NOMATCH || rc >= 0) return match;
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
      rc == PCRE2_ERROR_CALLOUT) {
    throw SearchPatternLimitError();
  }
  if (rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21) {
    throw platform::ArgumentError("text", "UTF-8 텍스트가 아닙니다: " + pcreMessage(rc));
  }
  throw platform::StateError("SEARCH_MATCH_FAILED", pcreMessage(rc));
}

std::vector<SearchMatch> SearchPattern::allMatches(std::string_view text,
                                                   std::optional<SearchDeadline> deadline) const {
  std::vector<SearchMatch> matches;
  std::size_t from = 0;
  while (auto match = firstMatch(text, from, deadline)) {
    matches.push_back(*match);
    from = match->start + match->length;
    if (match->length == 0) {
      if (from >= text.size()) break;
      ++from;
      while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
    }
  }
  return matches;
}

SearchPattern searchPatternOf(bool isRegex, bool matchCase, std::string_view query, bool wholeWord) {
  std::string body = isRegex ? std::string(query) : escapeLiteral(query);
  if (!wholeWord) return SearchPattern(std::move(body), matchCase);
  const std::string s(kSeparatorClass);
  return SearchPattern("(?:(?<![^" + s + "])|(?=[" + s + "]))(?:" + body + ")(?:(?![^" + s + "])|(?<=[" + s + "]))",
                       matchCase);
}

namespace {

/// The character at byte `i`: its code point and byte length, or nothing for a byte that
/// does not start a valid sequence (it then stands alone, one unit without case).
std::optional<std::pair<char32_t, std::size_t>> characterAt(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
  if (length == 0 || i + length > text.size()) return std::nullopt;
  const auto sequence = text.substr(i, length);
  if (!platform::isValidUtf8(sequence)) return std::nullopt;
  return std::pair{platform::toCodePoints(sequence).front(), length};
}

std::string mapCodePoints(std::string_view text, utf8proc_int32_t (*map)(utf8proc_int32_t)) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto character = characterAt(text, i);
    if (!character) {
      out += text[i++];
      continue;
    }
    platform::appendUtf8(out, static_cast<char32_t>(map(static_cast<utf8proc_int32_t>(character->first))));
    i += character->second;
  }
  return out;
}

std::string upper(std::string_view text) { return mapCodePoints(text, utf8proc_toupper); }
std::string lower(std::string_view text) { return mapCodePoints(text, utf8proc_tolower); }

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

bool splitsAlike(std::string_view a, std::string_view b, char separator) {
  return a.find(separator) != std::string_view::npos && b.find(separator) != std::string_view::npos &&
         split(a, separator).size() == split(b, separator).size();
}

std::string pieceByPiece(std::string_view matched, std::string_view replacement, char separator) {
  const auto from = split(matched, separator);
  const auto to = split(replacement, separator);
  std::string out;
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (i > 0) out += separator;
    out += preserveCaseOf(from[i], to[i]);
  }
  return out;
}

/// The first character when it is one UTF-16 code unit; characters beyond the basic plane
/// start with a surrogate, and a malformed byte is a unit of its own: neither has case.
std::optional<char32_t> firstUnit(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto first = characterAt(text, 0);
  if (!first || first->first > 0xFFFF) return std::nullopt;
  return first->first;
}

}  // namespace

std::string preserveCaseOf(std::string_view matched, std::string_view replacement) {
  if (matched.empty()) return std::string(replacement);
  const bool dash = splitsAlike(matched, replacement, '-');
  const bool underscore = splitsAlike(matched, replacement, '_');
  if (dash && !underscore) return pieceByPiece(matched, replacement, '-');
  if (underscore && !dash) return pieceByPiece(matched, replacement, '_');
  if (matched == upper(matched)) return upper(replacement);
  if (matched == lower(matched)) return lower(replacement);
  if (replacement.empty()) return std::string(replacement);

  const auto m = firstUnit(matched);
  const auto r = firstUnit(replacement);
  if (!m || !r) return std::string(replacement);
  const auto mc = static_cast<utf8proc_int32_t>(*m);
  std::string head;
  if (utf8proc_tolower(mc) != mc) {
    platform::appendUtf8(head, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(*r))));
  } else if (utf8proc_toupper(mc) != mc) {
    platform::appendUtf8(head, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(*r))));
  } else {
    return std::string(replacement);
  }
  std::string rest;
  platform::appendUtf8(rest, *r);
  return head + std::string(replacement.substr(rest.size()));
}

}  // namespace tarvik
