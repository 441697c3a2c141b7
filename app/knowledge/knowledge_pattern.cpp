#include "app/knowledge/knowledge_pattern.hpp"

#include "platform/base/errors.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace tarvik {

namespace {

constexpr std::string_view kEcmaSpace =
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";

// Rewrites "\s" and "\S" into explicit classes of ECMAScript's white space; everything else
// is passed through, as PCRE2 reads ECMAScript's syntax otherwise.
std::string translateEcma(std::string_view source) {
  std::string out;
  bool inClass = false;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (c == '\\' && i + 1 < source.size()) {
      const char n = source[i + 1];
      ++i;
      if (n == 's') {
        if (inClass) {
          out += kEcmaSpace;
        } else {
          out += '[';
          out += kEcmaSpace;
          out += ']';
        }
      } else if (n == 'S' && !inClass) {
        out += "[^";
        out += kEcmaSpace;
        out += ']';
      } else {
        out += c;
        out += n;
      }
      continue;
    }
    if (c == '[' && !inClass) {
      inClass = true;
      out += c;
      if (i + 1 < source.size() && source[i + 1] == '^') out += source[++i];
      // A "]" right after the opening is a literal in PCRE2 but closes an empty class in
      // ECMAScript; the patterns here never start a class with one.
      continue;
    }
    if (c == ']' && inClass) inClass = false;
    out += c;
  }
  return out;
}

}  // namespace

struct KnowledgePattern::Impl {
  pcre2_code* code = nullptr;
  ~Impl() { pcre2_code_free(code); }
};

KnowledgePattern::KnowledgePattern(std::string_view ecmaSource, bool multiline) : impl_(std::make_unique<Impl>()) {
  const std::string source = translateEcma(ecmaSource);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  // Line terminators as ECMAScript knows them, CR and the Unicode separators included.
  pcre2_set_newline(context, PCRE2_NEWLINE_ANY);
  const std::uint32_t options =
      PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | (multiline ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY);
  impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), options, &error, &offset,
                              context);
  pcre2_compile_context_free(context);
  if (impl_->code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    throw platform::ArgumentError("ecmaSource", std::string(reinterpret_cast<const char*>(message)) + " at " +
                                          std::to_string(offset) + " in " + std::string(ecmaSource));
  }
}

KnowledgePattern::~KnowledgePattern() = default;

std::optional<KnowledgeMatch> KnowledgePattern::find(std::string_view subject, std::size_t from) const {
  if (from > subject.size()) return std::nullopt;
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(impl_->code, nullptr);
  const int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from, 0,
                             data, nullptr);
  std::optional<KnowledgeMatch> result;
  if (rc > 0) {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    const std::uint32_t pairs = pcre2_get_ovector_count(data);
    KnowledgeMatch match;
    match.start = ovector[0];
    match.end = ovector[1];
    for (std::uint32_t i = 0; i < pairs; ++i) {
      if (i >= static_cast<std::uint32_t>(rc) || ovector[2 * i] == PCRE2_UNSET) {
        match.groups.emplace_back(std::nullopt);
      } else {
        match.groups.emplace_back(subject.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]));
      }
    }
    result = std::move(match);
  }
  pcre2_match_data_free(data);
  if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) {
    throw platform::StateError("PATTERN_MATCH_FAILED", "regular expression failed with code " + std::to_string(rc));
  }
  return result;
}

std::vector<KnowledgeMatch> KnowledgePattern::findAll(std::string_view subject) const {
  std::vector<KnowledgeMatch> out;
  std::size_t from = 0;
  while (from <= subject.size()) {
    auto match = find(subject, from);
    if (!match) break;
    if (match->end == match->start) {
      // Step over one whole character after an empty match.
      std::size_t next = match->end + 1;
      while (next < subject.size() && (static_cast<unsigned char>(subject[next]) & 0xC0) == 0x80) ++next;
      from = next;
    } else {
      from = match->end;
    }
    out.push_back(std::move(*match));
  }
  return out;
}

}  // namespace tarvik
