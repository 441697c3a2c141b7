#include "install_helper/runtime/contract_patterns.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdlib>
#include <memory>

namespace ferrow::runtime::internal {

class ContractPattern {
 public:
  explicit ContractPattern(const char* source) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // Byte mode, case-sensitive; "$" only at the very end, never before a final line feed.
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source), PCRE2_ZERO_TERMINATED, PCRE2_DOLLAR_ENDONLY, &errorCode,
                          &errorOffset, nullptr);
    if (!code_) std::abort();                      // the sources are fixed; a failure is a build fault
    pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);  // the interpreter serves where JIT is missing
  }
  ~ContractPattern() { pcre2_code_free(code_); }
  ContractPattern(const ContractPattern&) = delete;
  ContractPattern& operator=(const ContractPattern&) = delete;

  bool match(std::string_view text, std::uint32_t options) const {
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code_, nullptr), &pcre2_match_data_free);
    if (!data) return false;
    const int rc =
        pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, options, data.get(), nullptr);
    return rc >= 0;
  }

 private:
  pcre2_code* code_ = nullptr;
};

namespace contract_patterns_detail {

struct Patterns {
  ContractPattern contractIdentifier{"^[a-z0-9](?:[a-z0-9._-]{0,126}[a-z0-9])?$"};
  ContractPattern policyIdentifier{"^[a-z0-9](?:[a-z0-9._-]{1,126}[a-z0-9])?$"};
  ContractPattern sha256Hex{"^[0-9a-f]{64}$"};
  ContractPattern uuidV4{"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"};
  ContractPattern releaseKeyId{"^[A-Za-z0-9._-]{1,128}$"};
  ContractPattern driveRoot{"^[A-Za-z]:[\\\\/]?$"};
  ContractPattern drivePrefix{"^[A-Za-z]:[\\\\/]"};
};

const Patterns& patterns() {
  static const Patterns compiled;
  return compiled;
}

// Compiles every pattern during static initialisation, before main and before any thread.
[[maybe_unused]] const Patterns& compiledAtStart = patterns();

}  // namespace contract_patterns_detail

const ContractPattern& contractIdentifierPattern() { return contract_patterns_detail::patterns().contractIdentifier; }
const ContractPattern& policyIdentifierPattern() { return contract_patterns_detail::patterns().policyIdentifier; }
const ContractPattern& sha256HexPattern() { return contract_patterns_detail::patterns().sha256Hex; }
const ContractPattern& uuidV4Pattern() { return contract_patterns_detail::patterns().uuidV4; }
const ContractPattern& releaseKeyIdPattern() { return contract_patterns_detail::patterns().releaseKeyId; }
const ContractPattern& driveRootPattern() { return contract_patterns_detail::patterns().driveRoot; }
const ContractPattern& drivePrefixPattern() { return contract_patterns_detail::patterns().drivePrefix; }

bool matchesWhole(std::string_view text, const ContractPattern& pattern) {
  return pattern.match(text, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
}

bool matchesPrefix(std::string_view text, const ContractPattern& pattern) {
  return pattern.match(text, PCRE2_ANCHORED);
}

}  // namespace ferrow::runtime::internal
