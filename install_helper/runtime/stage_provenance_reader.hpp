#pragma once

#include "install_helper/runtime/canonical_json.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ferrow::helper {

inline constexpr std::string_view kStageNamePrefix = "ferrow_stage_";
inline constexpr std::string_view kStageProvenanceFileName = ".ferrow_stage_provenance.json";
/// Bounds of a stage the helper inventories; beyond them "Staged update exceeds inventory limits.".
inline constexpr std::size_t kMaxStageEntries = 100'000;
inline constexpr std::size_t kMaxStageDepth = 256;

/// One file or directory of a stage (or a link a marker lists), by its "/"-joined path.
struct StagedInventoryEntry {
  std::string path;
  std::string kind;  // "file", "directory" or "symlink"
  std::int64_t length = 0;
  std::string sha256;
  std::string target;
  bool operator==(const StagedInventoryEntry&) const = default;
};

using StagedInventory = std::vector<StagedInventoryEntry>;

struct StageProvenanceMarker {
  std::string nonce;
  std::string packageId;
  std::string descriptorSha256;
  std::string artifactSha256;
  StagedInventory entries;

  runtime::internal::JsonValue toJson() const;
  bool operator==(const StageProvenanceMarker&) const = default;
};

struct VerifiedStageProvenance {
  StageProvenanceMarker marker;
  std::string markerSha256;
  bool operator==(const VerifiedStageProvenance&) const = default;
};

using StageDigestFunction = std::function<std::array<std::uint8_t, 32>(std::string_view)>;

/// "Invalid <label>." unless the path is relative, "/"-separated, with no empty, "." or
/// ".." segment, no backslash and no drive prefix.
void validateProvenancePath(std::string_view path, std::string_view label);
bool isLowercaseUuidV4Text(std::string_view text);
bool isLowerHexSha256(std::string_view text);
bool sameInventory(const StagedInventory& a, const StagedInventory& b);

StageProvenanceMarker parseStageProvenanceMarker(const runtime::internal::JsonValue& value);

/// The stage root made absolute and lexically normal; a link, a missing or a non-directory
/// root is "<label> must be a real non-reparse directory.".
std::string canonicalizeRealDirectory(std::string_view path, std::string_view label);

/// The marker in the stage root and its bytes, checked for canonical form and for the
/// binding of the root's name to its nonce.
std::pair<StageProvenanceMarker, std::string> readStageProvenanceMarker(std::string_view stagePath);
VerifiedStageProvenance readBoundStageProvenance(std::string_view stagePath, const StageDigestFunction& digest);
/// Every file and directory below the stage root except the root's marker, sorted by path.
/// A link, a mount crossing or a hard-linked file anywhere fails.
StagedInventory buildStageInventory(std::string_view stagePath, const StageDigestFunction& digest);
/// The marker's digest must be `expectedMarkerSha256` and the live tree exactly its inventory.
/// The stage root is opened once; the marker and the tree are read through that descriptor.
VerifiedStageProvenance verifyStageProvenance(std::string_view stagePath, std::string_view expectedMarkerSha256,
                                              const StageDigestFunction& digest);

}  // namespace ferrow::helper
