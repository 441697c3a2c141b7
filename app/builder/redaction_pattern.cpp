#include "app/builder/redaction_pattern.hpp"

#include "platform/base/errors.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace tarvik {

struct RedactionPattern::Impl {
  pcre2_code* code = nullptr;
};

RedactionPattern::RedactionPattern(std::string_view pattern, bool ignoreCase) : impl_(std::make_unique<Impl>()) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
  if (ignoreCase) options |= PCRE2_CASELESS;
  impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error, &offset,
                              nullptr);
  if (!impl_->code) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(error, buffer, sizeof buffer);
    throw platform::StateError("REDACTION_PATTERN", std::string(reinterpret_cast<char*>(buffer)) + " at " +
                                                        std::to_string(offset) + " in " + std::string(pattern));
  }
  pcre2_jit_compile(impl_->code, PCRE2_JIT_COMPLETE);
}

RedactionPattern::~RedactionPattern() { pcre2_code_free(impl_->code); }

void RedactionPattern::forEach(std::string_view text, const std::function<void(const Match&)>& onMatch) const {
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(impl_->code, nullptr);
  std::size_t start = 0;
  while (start <= text.size()) {
    const int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, 0, data,
                               nullptr);
    if (rc < 0) break;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    Match match{ovector[0], ovector[1]};
    if (rc >= 2 && ovector[2] != PCRE2_UNSET) {
      match.hasGroup = true;
      match.groupBegin = ovector[2];
      match.groupEnd = ovector[3];
    }
    onMatch(match);
    if (match.end > match.begin) {
      start = match.end;
    } else {
      // Step over one whole UTF-8 character.
      start = match.end + 1;
      while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
    }
  }
  pcre2_match_data_free(data);
}

std::string RedactionPattern::replace(
    std::string_view text, const std::function<std::string(std::string_view, const Match&)>& replacement) const {
  std::string out;
  std::size_t copied = 0;
  forEach(text, [&](const Match& m) {
    if (m.begin < copied) return;
    out.append(text.substr(copied, m.begin - copied));
    out += replacement(text.substr(m.begin, m.end - m.begin), m);
    copied = m.end;
  });
  out.append(text.substr(copied));
  return out;
}

std::string RedactionPattern::replace(std::string_view text, std::string_view with) const {
  return replace(text, [&](std::string_view, const Match&) { return std::string(with); });
}

bool RedactionPattern::matches(std::string_view text) const {
  bool found = false;
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(impl_->code, nullptr);
  found = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data, nullptr) >= 0;
  pcre2_match_data_free(data);
  return found;
}

const std::array<const RedactionPattern*, 7>& credentialPrefixPatterns() {
  static const RedactionPattern provider(R"(\bsk-[A-Za-z0-9_\-]{16,})");
  static const RedactionPattern payment(R"(\b(?:sk|rk)_(?:live|test)_[A-Za-z0-9]{10,})");
  static const RedactionPattern github(R"(\bgh[pousr]_[A-Za-z0-9]{20,})");
  static const RedactionPattern githubFineGrained(R"(\bgithub_pat_[A-Za-z0-9_]{20,})");
  static const RedactionPattern slack(R"(\bxox[bpars]-[A-Za-z0-9\-]{10,})");
  static const RedactionPattern aws(R"(\b(?:AKIA|ASIA)[A-Z0-9]{16}\b)");
  static const RedactionPattern google(R"(\bAIza[A-Za-z0-9_\-]{30,})");
  static const std::array<const RedactionPattern*, 7> patterns{&provider, &payment, &github, &githubFineGrained,
                                                               &slack,    &aws,     &google};
  return patterns;
}

}  // namespace tarvik
