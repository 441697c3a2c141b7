// The unified diff: a strict patch reader applies the diff to the old text and must get
// the new text back, with the paths and rename lines read as git reads them.
#include "app/contracts/unified_diff.hpp"
#include "fuzz/fuzz_check.hpp"
#include "fuzz/strict_patch.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const bool created = provider.ConsumeBool();
  const bool deleted = provider.ConsumeBool();
  const bool renamed = provider.ConsumeBool();
  const auto path = provider.ConsumeRandomLengthString(32);
  const auto renameFrom = provider.ConsumeRandomLengthString(32);
  const auto oldText = provider.ConsumeRandomLengthString(2048);
  const auto newText = provider.ConsumeRemainingBytesAsString();
  if (path.empty() || (renamed && renameFrom.empty())) return 0;

  const std::optional<std::string_view> before = created ? std::nullopt : std::optional<std::string_view>(oldText);
  const std::optional<std::string_view> after = deleted ? std::nullopt : std::optional<std::string_view>(newText);
  const std::optional<std::string_view> from = renamed ? std::optional<std::string_view>(renameFrom) : std::nullopt;
  const auto diff = tarvik::UnifiedDiff::compute(before, path, from, after);

  std::string error;
  const auto patch = fuzz::applyStrictPatch(diff, before, error);
  if (!patch) std::fprintf(stderr, "strict reader: %s\n--- diff ---\n%s\n", error.c_str(), diff.c_str());
  FUZZ_CHECK(patch.has_value());
  FUZZ_CHECK(patch->newText == (after ? std::optional<std::string>(std::string(*after)) : std::nullopt));
  if (!created) FUZZ_CHECK(patch->oldName == std::string(renamed ? renameFrom : path));
  if (!deleted) FUZZ_CHECK(patch->newName == path);
  if (renamed) {
    FUZZ_CHECK(patch->renameFrom == renameFrom);
    FUZZ_CHECK(patch->renameTo == path);
  } else {
    FUZZ_CHECK(!patch->renameFrom);
  }
  return 0;
}
