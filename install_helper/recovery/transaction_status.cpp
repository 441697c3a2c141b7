#include "install_helper/recovery/transaction_status.hpp"

#include "install_helper/recovery/persistent_recovery_error.hpp"
#include "install_helper/recovery/recovery_checks.hpp"
#include "install_helper/recovery/windows_persistent_transaction_store.hpp"

namespace ferrow::recovery {
namespace {

const std::string kZeroDigest(64, '0');

NativeInstallTransactionStatusV1 statusOf(std::string_view transactionId, std::string state, std::string resultCode,
                                          std::string digest) {
  return {.protocolVersion = 1,
          .transactionId = std::string(transactionId),
          .state = std::move(state),
          .resultCode = std::move(resultCode),
          .journalSha256 = std::move(digest)};
}

}  // namespace

NativeInstallTransactionStatusV1 terminalStatusFromRecord(const PersistentTransactionRecord& record) {
  writePersistentTransactionRecord(record);
  if (record.recordState != "completed" && record.recordState != "rolledBack") {
    throw WindowsPersistentRecoveryError("persistent transaction is not terminal");
  }
  const bool relaunchSettled = record.relaunchState == "launched" || record.relaunchState == "notRequested";
  return statusOf(record.transactionId, record.recordState, relaunchSettled ? record.recordState : "relaunchFailure",
                  record.journalSha256);
}

NativeInstallTransactionStatusV1 statusFromCoordinatedAttempt(const NativeInstallResultV1& result) {
  const std::string& code = result.resultCode;
  const std::string state = code == "completed"                                        ? "completed"
                            : code == "rolledBack"                                     ? "rolledBack"
                            : code == "manualActionRequired" || code == "helperUnavailable" ? "manualActionRequired"
                                                                                       : "prepared";
  return {.protocolVersion = result.protocolVersion,
          .transactionId = result.transactionId,
          .state = state,
          .resultCode = code,
          .journalSha256 = result.journalSha256};
}

NativeInstallTransactionStatusV1 queryTransactionStatus(
    const WindowsPersistentTransactionStore& store, std::string_view transactionId,
    const std::function<void(const PersistentTransactionRecord&)>& verifyCaller) {
  validateTransactionId(transactionId);
  try {
    const std::optional<PersistentTransactionRecord> record = store.readRecord(transactionId);
    if (!record) return statusOf(transactionId, "manualActionRequired", "helperUnavailable", kZeroDigest);
    verifyCaller(*record);
    const std::string& digest = record->journalSha256;
    const std::string& state = record->recordState;
    if (state == "completed" || state == "rolledBack") return terminalStatusFromRecord(*record);
    if (state == "manualActionRequired") {
      return statusOf(transactionId, "manualActionRequired", "manualActionRequired", digest);
    }
    if (state == "completedCleanupPending") return statusOf(transactionId, "targetActivated", "recoveryRequired", digest);
    if (state == "rolledBackCleanupPending" || record->transactionKind == "windowsInno") {
      return statusOf(transactionId, "prepared", "recoveryRequired", digest);
    }
    const auto journal = loadBoundDirectoryJournal(*record);
    using JournalState = transactions::WindowsTransactionJournalState;
    if (!journal || journal->state == JournalState::prepared) {
      return statusOf(transactionId, "prepared", "recoveryRequired", digest);
    }
    switch (journal->state) {
      case JournalState::backupCreated: return statusOf(transactionId, "backupCreated", "recoveryRequired", digest);
      case JournalState::targetActivated:
      case JournalState::completed: return statusOf(transactionId, "targetActivated", "recoveryRequired", digest);
      default: return statusOf(transactionId, "manualActionRequired", "manualActionRequired", digest);
    }
  } catch (const std::exception&) {
    return statusOf(transactionId, "manualActionRequired", "journalCorrupt", kZeroDigest);
  }
}

}  // namespace ferrow::recovery
