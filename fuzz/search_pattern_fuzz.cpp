// The search patterns: an expression compiles or is refused with FormatError; matches
// lie inside the text, in order, without overlapping; a literal query matches exactly
// its own bytes (a literal is refused only when it is not UTF-8); case-preserving
// replacement takes any bytes.
#include "app/contracts/search_pattern.hpp"
#include "fuzz/fuzz_check.hpp"
#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

namespace {

void checkMatches(const tarvik::SearchPattern& pattern, std::string_view text, std::string_view literal) {
  std::vector<tarvik::SearchMatch> matches;
  try {
    matches = pattern.allMatches(text);
  } catch (const tarvik::SearchPatternLimitError&) {
    return;
  } catch (const tarvik::platform::ArgumentError&) {
    return;  // not UTF-8
  }
  std::size_t end = 0;
  for (const auto& match : matches) {
    FUZZ_CHECK(match.start >= end);
    FUZZ_CHECK(match.start + match.length <= text.size());
    if (!literal.empty()) FUZZ_CHECK(text.substr(match.start, match.length) == literal);
    end = match.start + match.length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const bool isRegex = provider.ConsumeBool();
  const bool matchCase = provider.ConsumeBool();
  const bool wholeWord = provider.ConsumeBool();
  const auto query = provider.ConsumeRandomLengthString(64);
  const auto replacement = provider.ConsumeRandomLengthString(64);
  const auto text = provider.ConsumeRemainingBytesAsString();

  try {
    const auto pattern = tarvik::searchPatternOf(isRegex, matchCase, query, wholeWord);
    checkMatches(pattern, text, !isRegex && matchCase ? std::string_view(query) : std::string_view());
    try {
      if (auto first = pattern.firstMatch(text)) (void)tarvik::preserveCaseOf(text.substr(first->start, first->length), replacement);
    } catch (const tarvik::SearchPatternLimitError&) {
    } catch (const tarvik::platform::ArgumentError&) {
    }
  } catch (const tarvik::platform::FormatError&) {
    FUZZ_CHECK(isRegex || !tarvik::platform::isValidUtf8(query));
  }
  (void)tarvik::preserveCaseOf(query, replacement);
  return 0;
}
