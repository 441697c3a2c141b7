// The restage's ZIP rules and extraction: any archive is refused or judged, and a judged one
// is extracted into a fresh root without writing outside it; every inventoried path names
// what was written, and the inventory's seal is that of the tree on disk.
#include "fuzz/fuzz_check.hpp"
#include "install_helper/transactions/os/relative_files.hpp"
#include "install_helper/transactions/payload_seal.hpp"
#include "install_helper/transactions/restage_zip.hpp"
#include "install_helper/transactions/windows_transaction_journal_error.hpp"
#include "platform/base/errors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::filesystem::path fuzzBase() {
  static const std::filesystem::path base = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "ferrow-zip-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ferrow::transactions;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<tarvik::platform::ZipReader> reader;
  try {
    reader = std::make_unique<tarvik::platform::ZipReader>(std::make_unique<tarvik::platform::MemoryZipSource>(bytes));
  } catch (const tarvik::platform::FormatError&) {
    return 0;
  }
  ArchiveRestageLimits limits;
  limits.maxEntries = 64;
  limits.maxTotalExpansion = 1 << 20;
  limits.maxEntryExpansion = 1 << 20;
  RestageZipNamespace names;
  std::vector<RestageZipPlanItem> plan;
  try {
    plan = checkZipArchiveLimits(*reader, limits, names);
  } catch (const WindowsArchiveRestageError&) {
    return 0;
  }
  for (const RestageZipPlanItem& item : plan) {
    FUZZ_CHECK(!item.entry.components.empty() && item.entry.components.size() <= 256);
    FUZZ_CHECK(item.entry.path.find("..") == std::string::npos || item.entry.path.find("../") == std::string::npos);
  }

  const std::filesystem::path base = fuzzBase();
  std::filesystem::remove_all(base / "root");
  std::filesystem::create_directory(base / "root");
  const UniqueHandle root(::open((base / "root").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const RestageCaller caller{::getuid(), ::getgid()};
  try {
    RestageExtraction extraction =
        extractRestagedArchive(*reader, plan, names, root.get(), RestageAuthority::portableExactCaller, caller, [](int) {});
    extraction.handles.clear();
    for (const auto& entry : extraction.inventory) {
      FUZZ_CHECK(relativeEntryExists(root.get(), entry.path));
    }
    const std::string descriptor(64, 'd');
    const std::string artifact(64, 'a');
    const PayloadSeal inventory =
        sealInventoryEntries(extraction.inventory, "fuzz", descriptor, artifact, kMaxSealLimit);
    std::vector<UniqueHandle> handles;
    const PayloadSeal walked = computePayloadSeal(root.get(), "fuzz", descriptor, artifact, &handles, kMaxSealLimit, kMaxSealLimit);
    FUZZ_CHECK(walked.sealSha256 == inventory.sealSha256);
  } catch (const WindowsArchiveRestageError&) {
  } catch (const WindowsTransactionJournalError&) {
  }
  // Nothing beside the root: extraction only writes below it.
  for (const auto& entry : std::filesystem::directory_iterator(base)) FUZZ_CHECK(entry.path().filename() == "root");
  return 0;
}
