#pragma once

#include "install_helper/runtime/stage_provenance_reader.hpp"
#include "install_helper/transactions/os/unique_handle.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::transactions {

/// One digest for a whole tree: every directory and file below the root with its path,
/// kind, length and content digest, bound to the package and the signed release.
struct PayloadSeal {
  helper::StagedInventory entries;  // sorted by path, unsigned bytes
  std::string sealSha256;
  bool operator==(const PayloadSeal&) const = default;
};

inline constexpr std::size_t kMaxSealEntries = 100'000;
inline constexpr std::size_t kMaxSealDepth = 256;
inline constexpr std::uint64_t kMaxSealFileBytes = 4'294'967'296ULL;
inline constexpr std::uint64_t kMaxSealTotalBytes = 8'589'934'592ULL;
inline constexpr std::uint64_t kMaxSealLimit = 67'108'864;

/// Walks the tree below `root` through descriptors (every name must pass the archive's
/// segment rules; links and hard-linked files stop it), keeps the descriptor of every
/// directory it entered in `handles` (files are closed once hashed) and seals what it found.
PayloadSeal computePayloadSeal(int root, std::string_view packageId, std::string_view descriptorSha256,
                               std::string_view artifactSha256, std::vector<UniqueHandle>* handles,
                               std::uint64_t cumulativePathLimit, std::uint64_t sealByteLimit);
/// Seals the directory `name` of `parent`; its own descriptor goes last into `handles`.
PayloadSeal sealNamedPayloadDirectory(int parent, std::string_view name, std::string_view packageId,
                                      std::string_view descriptorSha256, std::string_view artifactSha256,
                                      std::vector<UniqueHandle>* handles);
PayloadSeal sealInventoryEntries(helper::StagedInventory entries, std::string_view packageId,
                                 std::string_view descriptorSha256, std::string_view artifactSha256,
                                 std::uint64_t sealByteLimit);
std::string encodePayloadSealDocument(std::string_view packageId, std::string_view descriptorSha256,
                                      std::string_view artifactSha256, const helper::StagedInventory& sortedEntries);
/// An upper estimate of the document's length, refused before the document is built.
void checkPayloadSealBudget(std::string_view packageId, std::string_view descriptorSha256,
                            std::string_view artifactSha256, const helper::StagedInventory& entries,
                            std::uint64_t sealByteLimit);

}  // namespace ferrow::transactions
