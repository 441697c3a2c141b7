// The update archive's preflight and the check of its decoded entries: any input is passed
// or refused with a format error; an archive the preflight passes is read by the ZIP
// reader, its decoded entry list can only be refused for a reserved
// stage file name, and decoding its entries fails, if at all, with a format error about
// the data itself (never an encrypted entry or an unknown method).
#include "app/updater/ferrow/io/zip_preflight.hpp"
#include "fuzz/fuzz_check.hpp"
#include "platform/base/errors.hpp"
#include "platform/zip/zip_reader.hpp"
#include "platform/zip/zip_source.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr std::int64_t kFuzzEntryLimit = 4294967296;
constexpr std::int64_t kFuzzTotalLimit = 8589934592;
constexpr std::size_t kFuzzDecodeBudget = 1 << 20;

struct DecodeBudgetSpent {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const bool rejectSymlinks : {true, false}) {
    try {
      tarvik::preflightZipArchive(tarvik::platform::MemoryZipSource(bytes), kFuzzEntryLimit, kFuzzTotalLimit,
                                  rejectSymlinks);
    } catch (const tarvik::platform::FormatError&) {
      continue;
    }
    if (!rejectSymlinks) continue;
    const tarvik::platform::ZipReader reader(std::make_unique<tarvik::platform::MemoryZipSource>(bytes));
    FUZZ_CHECK(static_cast<std::int64_t>(reader.entries().size()) <= tarvik::kZipMaxEntries);
    try {
      tarvik::validateDecodedArchive(reader.entries(), "/stage", kFuzzEntryLimit, kFuzzTotalLimit);
    } catch (const tarvik::platform::FormatError& error) {
      FUZZ_CHECK(error.message().starts_with("ZIP entry uses a reserved updater control-plane file: "));
    }
    std::size_t decoded = 0;
    for (const auto& entry : reader.entries()) {
      FUZZ_CHECK(entry.linkTarget.empty());
      try {
        reader.decode(entry, [&](std::string_view slice) {
          decoded += slice.size();
          if (decoded > kFuzzDecodeBudget) throw DecodeBudgetSpent{};
        });
      } catch (const tarvik::platform::FormatError& error) {
        // What the reader cannot decode at all was the preflight's to refuse.
        FUZZ_CHECK(!error.message().starts_with("Encrypted ZIP entries"));
        FUZZ_CHECK(!error.message().starts_with("Unsupported ZIP compression method"));
      } catch (const DecodeBudgetSpent&) {
        break;
      }
    }
  }
  return 0;
}
