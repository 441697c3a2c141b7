#include "app/editor/grammars/grammar_regex.hpp"

#include "platform/base/errors.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <string>

namespace tarvik {
namespace {

// Ample for any grammar expression over a line of code; a pathological expression gives
// up within milliseconds instead of stalling the editor.
constexpr std::uint32_t kGrammarMatchLimit = 200'000;
constexpr std::uint32_t kGrammarDepthLimit = 20'000;
constexpr std::uint32_t kGrammarHeapLimitKiB = 8 * 1024;

pcre2_match_context* grammarMatchContext() {
  static pcre2_match_context* const context = [] {
    pcre2_match_context* created = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(created, kGrammarMatchLimit);
    pcre2_set_depth_limit(created, kGrammarDepthLimit);
    pcre2_set_heap_limit(created, kGrammarHeapLimitKiB);
    return created;
  }();
  return context;
}

}  // namespace

RegexScratch::RegexScratch() : data_(pcre2_match_data_create(RegexMatch::kGroups + 1, nullptr)) {}
RegexScratch::~RegexScratch() { pcre2_match_data_free(static_cast<pcre2_match_data*>(data_)); }

std::unique_ptr<CompiledRegex> CompiledRegex::compile(std::string_view pattern, bool caseInsensitive) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  const std::uint32_t options = PCRE2_UTF | PCRE2_NO_UTF_CHECK | (caseInsensitive ? PCRE2_CASELESS : 0u);
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                                   &offset, nullptr);
  if (code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    throw platform::StateError("GRAMMAR_REGEX", "expression \"" + std::string(pattern) + "\" at " +
                                                     std::to_string(offset) + ": " +
                                                     reinterpret_cast<const char*>(message));
  }
  return std::unique_ptr<CompiledRegex>(new CompiledRegex(code));
}

CompiledRegex::~CompiledRegex() { pcre2_code_free(static_cast<pcre2_code*>(code_)); }

bool CompiledRegex::find(std::string_view subject, std::size_t from, RegexScratch& scratch, RegexMatch& match,
                         bool nonEmpty) const {
  if (from > subject.size()) return false;
  auto* data = static_cast<pcre2_match_data*>(scratch.data());
  const int rc = pcre2_match(static_cast<const pcre2_code*>(code_), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                             subject.size(), from, PCRE2_NO_UTF_CHECK | (nonEmpty ? PCRE2_NOTEMPTY : 0u), data, grammarMatchContext());
  // No match, or a match or depth limit hit: either way this expression has nothing here.
  if (rc < 0) return false;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  match.start = ovector[0];
  match.end = ovector[1];
  // \K can report a match that ends before it starts; such a match is no match.
  if (match.end < match.start) return false;
  const auto pairs = static_cast<std::size_t>(rc == 0 ? RegexMatch::kGroups + 1 : rc);
  for (std::size_t i = 0; i < RegexMatch::kGroups; ++i) {
    if (i + 1 < pairs && ovector[2 * (i + 1)] != PCRE2_UNSET) {
      match.groups[i] = {ovector[2 * (i + 1)], ovector[2 * (i + 1) + 1]};
    } else {
      match.groups[i] = {std::string_view::npos, std::string_view::npos};
    }
  }
  return true;
}

}  // namespace tarvik
