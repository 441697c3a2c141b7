#pragma once

#include "install_helper/runtime/stage_provenance_reader.hpp"
#include "install_helper/transactions/os/relative_files.hpp"
#include "install_helper/transactions/os/restage_security.hpp"
#include "install_helper/transactions/os/unique_handle.hpp"
#include "install_helper/transactions/restage_types.hpp"
#include "install_helper/transactions/windows_transaction_journal.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::transactions {

/// The durable note, written before anything else is created, that lets a later restage of
/// the same transaction remove what an interrupted one left.
struct RestageControlRecord {
  std::string transactionId;
  std::string nonce;
  std::string packageId;
  std::string descriptorSha256;
  std::string artifactSha256;
  std::string authority;

  std::string toCanonicalJson() const;
  bool operator==(const RestageControlRecord&) const = default;
};

inline constexpr std::size_t kMaxRestageControlBytes = 65'536;

RestageControlRecord parseRestageControlRecord(std::string_view text);
std::string restageControlName(std::string_view transactionId);

/// The request facts a restage is bound to.
struct ArchiveRestageBinding {
  std::string transactionId;
  std::string packageId;
  std::string descriptorSha256;
  std::string artifactSha256;
  std::int64_t artifactLength = 0;
  std::string descriptorBytes;
  ArchiveRestageLimits limits;

  void validate() const;
};

/// The single owner of one restage. While armed, destroying it removes the extracted root,
/// the copy and the control record (the record last); once released, the root belongs to
/// the directory transaction and is left alone.
class ArchiveRestageResult {
 public:
  ArchiveRestageResult() = default;
  ~ArchiveRestageResult();
  ArchiveRestageResult(const ArchiveRestageResult&) = delete;
  ArchiveRestageResult& operator=(const ArchiveRestageResult&) = delete;

  std::string rootPath;
  std::string rootName;
  std::string nonce;
  std::string packageId;
  std::string descriptorSha256;
  std::string artifactSha256;
  helper::StagedInventory entries;
  std::string sealSha256;
  UniqueHandle parent;
  UniqueHandle root;
  UniqueHandle stageParent;
  std::string stageName;
  WindowsFileIdentity stageIdentity;
  UniqueHandle restageArchive;
  UniqueHandle control;
  WindowsFileIdentity rootIdentity;
  std::vector<UniqueHandle> retainedHandles;
  WindowsTransactionFaultInjector* faultInjector = nullptr;
  bool armed = true;
  std::string controlName;
  std::string restageArchiveName;
};

/// Copies the stage's signed ZIP beside the target under the authority's owner and mode,
/// checks it against the binding, extracts and seals it. Points 0 to 11 of `injector` are
/// reached along the way (a throwing point leaves the disk as a crash there would).
std::unique_ptr<ArchiveRestageResult> restageSignedArchive(std::string_view stagePath, std::string_view targetParentPath,
                                                           const ArchiveRestageBinding& binding,
                                                           RestageAuthority authority, const RestageCaller& caller,
                                                           WindowsTransactionFaultInjector* injector = nullptr);

/// Hands the root over: the record and the application's stage directory are removed.
void releaseArchiveRestage(std::unique_ptr<ArchiveRestageResult>& result);

}  // namespace ferrow::transactions
