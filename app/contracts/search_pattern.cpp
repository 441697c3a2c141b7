#include "app/contracts/search_pattern.hpp"

#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <utf8proc.h>

#include <cstring>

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

/// True when the expression holds none of the constructs that see a line's end differently
/// once the text goes on past it: subject anchors (\A \Z \z \G), \K, look-behind, negative
/// look-ahead, atomic and possessive parts (and \R and \X, which are atomic), and
/// backtracking verbs. Such an expression matches a line wherever it matches the same
/// place of the whole text in multi-line mode, so a search of the whole text finds every
/// line that may hold a match. The test is on the text and errs on the side of "no".
bool seesLinesAsText(std::string_view expression) {
  for (const std::string_view construct : {"\\A", "\\Z", "\\z", "\\G", "\\K", "\\R", "\\X", "(?<=", "(?<!", "(?!",
                                           "(?>", "*+", "++", "?+", "}+", "(*"}) {
    if (expression.find(construct) != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

SearchPatternLimitError::SearchPatternLimitError()
    : std::runtime_error("검색식이 너무 복잡해 검사를 끝낼 수 없습니다. 반복이 겹친 부분을 줄여 주세요.") {}

struct SearchPattern::Compiled {
  pcre2_code* code = nullptr;
  /// `code` with a callout before each attempt; absent when the expression does not allow
  /// one in front (then only the step limits apply).
  pcre2_code* timed = nullptr;
  /// `timed` in multi-line mode, for finding the lines of a text that may hold a match;
  /// absent unless the expression `seesLinesAsText`.
  pcre2_code* lines = nullptr;
  pcre2_match_context* context = nullptr;
  ~Compiled() {
    pcre2_match_context_free(context);
    pcre2_code_free(lines);
    pcre2_code_free(timed);
    pcre2_code_free(code);
  }
};

namespace {

/// One matching session: the match data and the deadline's context, made once for all the
/// attempts of one call.
class Matching {
 public:
  Matching(pcre2_code* code, pcre2_match_context* limits, std::optional<SearchDeadline> deadline)
      : data_(pcre2_match_data_create_from_pattern(code, nullptr)) {
    if (deadline) {
      check_.deadline = *deadline;
      context_ = pcre2_match_context_copy(limits);
      pcre2_set_callout(context_, checkDeadline, &check_);
    }
    limits_ = context_ ? context_ : limits;
  }
  ~Matching() {
    pcre2_match_context_free(context_);
    pcre2_match_data_free(data_);
  }
  Matching(const Matching&) = delete;
  Matching& operator=(const Matching&) = delete;

  /// The first match in `text` from `from`, or nothing; throws as `firstMatch` does.
  std::optional<SearchMatch> next(pcre2_code* code, std::string_view text, std::size_t from, std::uint32_t options) {
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    int rc = pcre2_match(code, subject, text.size(), from, options, data_, limits_);
    // The compiled form's stack is smaller than the interpreter's limits allow for.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
      rc = pcre2_match(code, subject, text.size(), from, options | PCRE2_NO_JIT, data_, limits_);
    }
    if (rc >= 0) {
      const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_);
      return SearchMatch{ovector[0], ovector[1] - ovector[0]};
    }
    if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
        rc == PCRE2_ERROR_CALLOUT) {
      throw SearchPatternLimitError();
    }
    if (rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21) {
      throw platform::ArgumentError("text", "UTF-8 텍스트가 아닙니다: " + pcreMessage(rc));
    }
    throw platform::StateError("SEARCH_MATCH_FAILED", pcreMessage(rc));
  }

  /// Every non-overlapping match of `text`, after an empty one moving on by a character.
  void all(pcre2_code* code, std::string_view text, std::uint32_t options, std::vector<SearchMatch>& out) {
    std::size_t from = 0;
    while (auto match = next(code, text, from, options)) {
      out.push_back(*match);
      // The text was checked by the first attempt.
      options |= PCRE2_NO_UTF_CHECK;
      from = match->start + match->length;
      if (match->length == 0) {
        if (from >= text.size()) break;
        ++from;
        while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
      }
    }
  }

 private:
  pcre2_match_data* data_;
  pcre2_match_context* context_ = nullptr;
  pcre2_match_context* limits_ = nullptr;
  DeadlineCheck check_;
};

}  // namespace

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
  if (compiled->timed && seesLinesAsText(expression_)) {
    compiled->lines = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(timed.data()), timed.size(),
                                    options | PCRE2_MULTILINE, &error, &offset, compileContext);
  }
  pcre2_compile_context_free(compileContext);
  // Compiled to machine code where the platform allows; where it does not, the interpreter
  // runs the same expression.
  for (auto* code : {compiled->code, compiled->timed, compiled->lines}) {
    if (code) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  }
  compiled->context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(compiled->context, kMatchLimit);
  pcre2_set_depth_limit(compiled->context, kDepthLimit);
  compiled_ = std::move(compiled);
}

std::optional<SearchMatch> SearchPattern::firstMatch(std::string_view text, std::size_t from,
                                                    std::optional<SearchDeadline> deadline) const {
  if (from > text.size()) return std::nullopt;
  const bool timed = deadline && compiled_->timed;
  if (timed && std::chrono::steady_clock::now() > *deadline) throw SearchPatternLimitError();
  pcre2_code* code = timed ? compiled_->timed : compiled_->code;
  Matching matching(code, compiled_->context, timed ? deadline : std::nullopt);
  return matching.next(code, text, from, 0);
}

std::vector<SearchMatch> SearchPattern::allMatches(std::string_view text,
                                                   std::optional<SearchDeadline> deadline) const {
  std::vector<SearchMatch> matches;
  const bool timed = deadline && compiled_->timed;
  if (timed && std::chrono::steady_clock::now() > *deadline) throw SearchPatternLimitError();
  pcre2_code* code = timed ? compiled_->timed : compiled_->code;
  Matching matching(code, compiled_->context, timed ? deadline : std::nullopt);
  matching.all(code, text, 0, matches);
  return matches;
}

void SearchPattern::forEachLineMatch(std::string_view text, SearchDeadline deadline, const LineMatchVisitor& visit) const {
  if (std::chrono::steady_clock::now() > deadline) throw SearchPatternLimitError();
  pcre2_code* perLine = compiled_->timed ? compiled_->timed : compiled_->code;
  Matching matching(perLine, compiled_->context, compiled_->timed ? std::optional(deadline) : std::nullopt);
  std::vector<SearchMatch> matches;
  int line = 1;
  std::size_t lineStart = 0;
  // The caller has checked the text; each line of it is UTF-8 as well.
  const auto matchLine = [&](std::size_t start) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const auto lineText = text.substr(start, end - start);
    matches.clear();
    matching.all(perLine, lineText, PCRE2_NO_UTF_CHECK, matches);
    for (const auto& match : matches) visit(line, lineText, match);
    return end;
  };
  // Moves `line` and `lineStart` on to the line that holds byte `at`.
  const auto advanceTo = [&](std::size_t at) {
    while (true) {
      const void* found = std::memchr(text.data() + lineStart, '\n', at - lineStart);
      if (!found) return;
      lineStart = static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) + 1;
      ++line;
    }
  };
  std::optional<Matching> whole;
  if (compiled_->lines) whole.emplace(compiled_->lines, compiled_->context, deadline);
  if (whole) {
    // Only the lines where a search of the whole text finds a match may hold one; the
    // search starts again at the next line, and each of those lines is searched alone.
    std::vector<std::pair<int, std::size_t>> candidates;
    bool complete = true;
    try {
      for (std::size_t from = 0; from <= text.size();) {
        const auto found = whole->next(compiled_->lines, text, from, PCRE2_NO_UTF_CHECK);
        if (!found) break;
        advanceTo(found->start);
        candidates.emplace_back(line, lineStart);
        const auto end = text.find('\n', found->start);
        if (end == std::string_view::npos) break;
        from = end + 1;
      }
    } catch (const SearchPatternLimitError&) {
      // Too costly over the whole text: each line is searched instead.
      complete = false;
    }
    if (complete) {
      for (const auto& [number, start] : candidates) {
        line = number;
        matchLine(start);
      }
      return;
    }
    line = 1;
  }
  for (std::size_t start = 0;;) {
    const auto end = matchLine(start);
    if (end == text.size()) break;
    start = end + 1;
    ++line;
  }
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
