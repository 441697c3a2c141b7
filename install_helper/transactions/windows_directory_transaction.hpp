#pragma once

#include "install_helper/runtime/stage_provenance_reader.hpp"
#include "install_helper/transactions/os/relative_files.hpp"
#include "install_helper/transactions/os/unique_handle.hpp"
#include "install_helper/transactions/windows_file_transaction_error.hpp"
#include "install_helper/transactions/windows_install_payload_verifier.hpp"
#include "install_helper/transactions/windows_transaction_journal.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ferrow::transactions {

struct WindowsTransactionCompletionCallbacks {
  std::function<void()> beforeCommitLockRelease;
  std::function<void()> afterCommitLockRelease;
  std::function<void()> beforeCancelLockRelease;
  std::function<void()> afterCancelLockRelease;
};

/// Replaces one application directory (the target) by a verified sibling (the stage) so
/// that a crash at any moment leaves what the journal recovery can finish or undo.
///
/// Every object below the target's parent is reached through descriptors pinned at
/// construction and re-proved by identity before it is renamed or removed. The target is
/// guarded by one lock file, ".<target>.ferrow.lock", created as a candidate, locked with
/// flock and moved into place without replacing: only one transaction holds it, and a
/// process that dies lets go of the flock while the file itself stays for the recovery.
///
/// Fault points reached in order by a full prepare, acceptCommit and commit (the journal
/// adds 17 to 21 inside each of its writes): prepare 0, 17-21, 1 (journal), 2/3/4 (stage to
/// prepared: before, renamed, flushed); acceptCommit 0, 17-21, 1; commit 5/6/7 (target to
/// backup), 8, 17-21, 9, 10/11/12 (prepared to target), 13, 17-21, 14, 15, 17-21, 16.
class WindowsDirectoryTransaction {
 public:
  /// `parentAuthority` and `stageRootAuthority` stay the caller's; the transaction keeps
  /// duplicates. `faultInjector` may be null. Without `ownerProcessStartIdentity` the
  /// owner's is read from the running process.
  WindowsDirectoryTransaction(std::string_view targetPath, std::string_view stagePath, std::string_view transactionId,
                              std::uint32_t ownerProcessId, ExpectedPayloadIdentity expectedPayloadIdentity,
                              WindowsInstallPayloadVerifier& payloadVerifier, int parentAuthority,
                              int stageRootAuthority, WindowsTransactionFaultInjector* faultInjector,
                              WindowsTransactionCompletionCallbacks completionCallbacks,
                              std::optional<std::uint64_t> ownerProcessStartIdentity,
                              std::function<void(int)> directoryFlushed, std::function<void()> beforeStageActivation);
  WindowsDirectoryTransaction(const WindowsDirectoryTransaction&) = delete;
  WindowsDirectoryTransaction& operator=(const WindowsDirectoryTransaction&) = delete;
  /// Deletes the lock only when the transaction completed, or when no journal and no
  /// journal candidate ever reached the disk; an unfinished transaction keeps its target
  /// locked for the recovery.
  ~WindowsDirectoryTransaction();

  void prepare();
  void acceptCommit();
  int commit();
  void cancel();

  std::string initialJournalSnapshot() const;
  std::string preparedJournalSnapshot() const;

  const WindowsTransactionNames& names() const { return names_; }
  const WindowsTransactionJournalRecord& journalRecord() const { return journalRecord_; }

 private:
  void verifyTargetParentPath() const;
  void verifyStageParentPath() const;
  void verifyRetainedIdentity(int directory, std::string_view name, const WindowsFileIdentity& expected,
                              WindowsFileTransactionErrorKind kind) const;
  void verifyPayloadIdentity(int directory, std::string_view name);
  void durableRename(int handle, std::string_view fromName, std::string_view newName, int pointBefore,
                     int pointRenamed, int pointFlushed);
  void flushDirectory(int directory);
  void acquireTargetLock();
  void releaseTransactionLock();
  void releaseTransactionLockAtTeardown() noexcept;
  void persistJournal();

  std::string targetParentPath_;
  std::string stageParentPath_;
  std::string stageName_;
  WindowsTransactionNames names_;
  std::uint32_t ownerProcessId_ = 0;
  std::uint64_t ownerProcessStartIdentity_ = 0;
  ExpectedPayloadIdentity expectedPayloadIdentity_;
  WindowsInstallPayloadVerifier& payloadVerifier_;
  NoWindowsTransactionFaultInjector defaultFaultInjector_;
  WindowsTransactionFaultInjector& faultInjector_;
  WindowsTransactionCompletionCallbacks callbacks_;
  std::function<void(int)> directoryFlushed_;
  std::function<void()> beforeStageActivation_;
  UniqueHandle targetParent_;
  UniqueHandle stageParent_;
  UniqueHandle target_;
  UniqueHandle stageRoot_;
  UniqueHandle lock_;
  WindowsFileIdentity targetParentIdentity_;
  WindowsFileIdentity stageParentIdentity_;
  WindowsFileIdentity targetIdentity_;
  WindowsFileIdentity stageIdentity_;
  std::unique_ptr<WindowsTransactionJournal> journal_;
  WindowsTransactionJournalRecord journalRecord_;
  bool prepared_ = false;
  bool cancelled_ = false;
  bool journalDurable_ = false;
  bool commitAccepted_ = false;
  bool completed_ = false;
};

/// The parent of `path` made absolute and lexically normal, and its last component; a
/// trailing "/" is ignored.
struct SplitTransactionPath {
  std::string parent;
  std::string leaf;
};
SplitTransactionPath splitTransactionPath(std::string_view path);

}  // namespace ferrow::transactions

namespace ferrow::transactions {

class ArchiveRestageResult;

/// Checked reads of an archive restage for the transaction's inputs; an absent result (or
/// an invalid descriptor) is WindowsArchiveRestageError.
std::string restageResultPath(const std::unique_ptr<ArchiveRestageResult>& result);
int restageParentAuthority(const std::unique_ptr<ArchiveRestageResult>& result);
int restageRootAuthority(const std::unique_ptr<ArchiveRestageResult>& result);
std::string restagePayloadSealDigest(const std::unique_ptr<ArchiveRestageResult>& result);
const helper::StagedInventory& restagePayloadInventory(const std::unique_ptr<ArchiveRestageResult>& result);

}  // namespace ferrow::transactions
