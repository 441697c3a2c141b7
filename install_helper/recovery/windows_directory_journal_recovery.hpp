#pragma once

#include "install_helper/recovery/process_liveness.hpp"
#include "install_helper/transactions/os/unique_handle.hpp"
#include "install_helper/transactions/windows_install_payload_verifier.hpp"
#include "install_helper/transactions/windows_transaction_journal.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace ferrow::recovery {

enum class WindowsDirectoryJournalRecoveryResult {
  completed = 0,             // the new version is the target; nothing of the transaction is left
  rolledBack = 1,            // the old version is the target and the stage is back in place
  journalAbsent = 2,         // no journal; a lock left alone beside an intact target was deleted
  recoveryRequired = 3,      // the lock is held or the journal's owner still runs
  manualActionRequired = 4,  // what was found is not a state this engine may finish
};

std::string_view recoveryResultText(WindowsDirectoryJournalRecoveryResult result);

/// Finishes or undoes one interrupted directory transaction from its journal and the names
/// present beside the target: forward when the commit had been accepted, back otherwise,
/// never from a state the journal does not allow. Each step re-proves identities and the
/// payload before a rename and advances the journal one state at a time, so a crash during
/// recovery leaves a state the next recovery continues from.
///
/// Direction passed to the callbacks: 0 forward (new version kept), 1 backward.
class WindowsDirectoryJournalRecovery {
 public:
  /// `faultInjector` (may be null) is handed to the journal and reached at points 40 to 49
  /// around the engine's own renames and removals.
  WindowsDirectoryJournalRecovery(std::string_view targetPath, std::string_view transactionId,
                                  transactions::ExpectedPayloadIdentity expectedPayload,
                                  transactions::WindowsInstallPayloadVerifier& payloadVerifier,
                                  WindowsProcessLivenessChecker& livenessChecker, bool commitAccepted,
                                  std::function<void(int)> onCleanupPending, std::function<void(int)> onTerminal,
                                  std::function<void()> beforeRecovery, bool volumeBarrier,
                                  transactions::WindowsTransactionFaultInjector* faultInjector = nullptr);

  /// Never throws: a failure is `manualActionRequired`.
  WindowsDirectoryJournalRecoveryResult recover();

 private:
  WindowsDirectoryJournalRecoveryResult run();
  WindowsDirectoryJournalRecoveryResult resolveCommitted(int parent, transactions::WindowsTransactionJournal& journal,
                                                         transactions::WindowsTransactionJournalRecord& record);
  WindowsDirectoryJournalRecoveryResult resolveUncommitted(int parent, transactions::WindowsTransactionJournal& journal,
                                                           const transactions::WindowsTransactionJournalRecord& record);
  WindowsDirectoryJournalRecoveryResult finish(int parent, transactions::WindowsTransactionJournal& journal,
                                               int direction);
  void flushRecoveryDirectory(int directory);
  bool payloadMatches(int directory, std::string_view name);
  void point(int number);

  std::string targetPath_;
  std::string parentPath_;
  transactions::WindowsTransactionNames names_;
  transactions::ExpectedPayloadIdentity expectedPayload_;
  transactions::WindowsInstallPayloadVerifier& payloadVerifier_;
  WindowsProcessLivenessChecker& livenessChecker_;
  bool commitAccepted_;
  std::function<void(int)> onCleanupPending_;
  std::function<void(int)> onTerminal_;
  std::function<void()> beforeRecovery_;
  bool volumeBarrier_;
  transactions::WindowsTransactionFaultInjector* faultInjector_;
  transactions::UniqueHandle lock_;
};

/// An existing directory by path, the last component not followed: "recovery parent
/// unavailable" (invalidData) or "recovery parent is not authoritative" (rejectedObject).
transactions::UniqueHandle openRecoveryParent(const std::string& path);

}  // namespace ferrow::recovery
