// The gitignore rules: any file text parses (a bad line is skipped), any line either
// parses or is refused with FormatError, and matching any path is safe.
#include "app/workspace/gitignore_rules.hpp"
#include "platform/base/errors.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const auto text = provider.ConsumeRandomLengthString(1024);
  std::vector<std::string> paths;
  while (provider.remaining_bytes() > 0 && paths.size() < 8) paths.push_back(provider.ConsumeRandomLengthString(128));

  const auto rules = tarvik::GitignoreRules::parse(text);
  for (const auto& path : paths) {
    (void)rules.isIgnored(path, false);
    (void)rules.isIgnored(path, true);
  }
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto end = std::min(text.find('\n', start), text.size());
    try {
      const auto rule = tarvik::GitignoreRule::parse(std::string_view(text).substr(start, end - start));
      for (const auto& path : paths) (void)rule.matches(path, true);
    } catch (const tarvik::platform::FormatError&) {
    }
    start = end + 1;
  }
  return 0;
}
