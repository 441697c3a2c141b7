#pragma once

#include "install_helper/runtime/stage_provenance_reader.hpp"
#include "install_helper/transactions/os/restage_security.hpp"
#include "install_helper/transactions/os/unique_handle.hpp"
#include "install_helper/transactions/restage_types.hpp"
#include "platform/stage_names/reserved_stage_names.hpp"
#include "platform/zip/zip_reader.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::transactions {

/// One checked archive path. `windowsPath` joins the segments with "\" (which no segment
/// may hold), `foldedKey` is its lower-cased form that decides collisions.
struct RestageZipEntry {
  std::string path;
  std::string windowsPath;
  std::vector<std::string> components;
  std::string foldedKey;

  /// What the entry is charged against the path-storage limit: its texts in both forms,
  /// counted as UTF-16 units where Windows would hold them, and a fixed overhead.
  std::uint64_t storageSize() const;
  static RestageZipEntry prefix(const RestageZipEntry& entry, std::size_t count);
  bool operator==(const RestageZipEntry&) const = default;
};

struct RestageZipPlanItem {
  std::uint32_t fileIndex = 0;
  RestageZipEntry entry;
  bool isDirectory = false;
  std::uint64_t uncompressedSize = 0;
  bool executable = false;
};

struct RestageZipNamespaceMember {
  RestageZipEntry entry;
  bool isDirectory = false;
  bool explicitEntry = false;
};

/// The archive's case-insensitive namespace, by folded key.
using RestageZipNamespace = std::map<std::string, RestageZipNamespaceMember>;

/// The names an archive may not carry at its top level, the updater's list.
inline constexpr auto kStageControlNames = tarvik::platform::kReservedStageFileNames;

RestageZipEntry applyZipPathRules(std::string_view name, bool isDirectory, bool checkRootControlNames);
bool isReservedWindowsDeviceName(std::string_view segment);
/// One of the names an archive may not carry at its top (letter case ignored).
bool isRootControlPlaneName(std::string_view segment);
/// One of the stage's own control files (letter case ignored); the identity marker, which
/// an installed tree holds, is not one.
bool isStageControlFileName(std::string_view segment);
/// Lower-cases every code point by its simple mapping.
std::string foldWindowsCase(std::string_view text);
/// The UTF-16 length of strict UTF-8 text; refuses empty, overlong and malformed text.
std::size_t zipPathUtf16Length(std::string_view text);

/// Judges every entry before anything is written and fills `names`; returns the plan in
/// central-directory order.
std::vector<RestageZipPlanItem> checkZipArchiveLimits(const tarvik::platform::ZipReader& reader,
                                                      const ArchiveRestageLimits& limits, RestageZipNamespace& names);

struct RestageExtraction {
  helper::StagedInventory inventory;
  std::vector<UniqueHandle> handles;
};

using RestageCheckpoint = std::function<void(int)>;

/// Creates every directory (parents first) and then every file below `root`, each through
/// its parent's descriptor and with the authority's owner and mode, and inventories what
/// it wrote, each file's digest read back from disk. The created directories' descriptors
/// are kept open; each file is closed once its digest is read back.
RestageExtraction extractRestagedArchive(const tarvik::platform::ZipReader& reader,
                                         const std::vector<RestageZipPlanItem>& plan, const RestageZipNamespace& names,
                                         int root, RestageAuthority authority, const RestageCaller& caller,
                                         const RestageCheckpoint& checkpoint);

/// The archive read through an open descriptor, never by name.
class DescriptorZipSource final : public tarvik::platform::ZipSource {
 public:
  explicit DescriptorZipSource(int fd);
  std::int64_t size() const override { return size_; }
  std::size_t readAt(std::int64_t offset, char* out, std::size_t length) const override;

 private:
  int fd_;
  std::int64_t size_ = 0;
};

}  // namespace ferrow::transactions
