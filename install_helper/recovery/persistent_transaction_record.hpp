#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ferrow::recovery {

/// The durable record of one install transaction. States, relaunch states, outcomes and
/// kinds are kept as their stored texts:
///   recordState     "preparing", "prepared", "commitAccepted", "cancelling",
///                   "completedCleanupPending", "rolledBackCleanupPending", and the terminal
///                   "completed", "rolledBack", "manualActionRequired"
///   relaunchState   "notRequested", "launchPending", "launchAttempting", "launched",
///                   "launchFailed"
///   verifiedOutcome "newTarget", "oldTarget", "none"
///   transactionKind "directoryReplace", "windowsInno" (schema 3 has none: directoryReplace)
/// `targetPathHint` is an absolute, lexically normal POSIX path with a last element.
struct PersistentTransactionRecord {
  std::int64_t schemaVersion = 4;
  std::string transactionId;
  std::string transactionKind;
  std::string policyId;
  std::string packageId;
  std::string helperEndpointIdentitySha256;
  std::int64_t executorProcessId = 0;
  std::int64_t executorProcessStartIdentity = 0;
  std::int64_t callerProcessId = 0;
  std::int64_t callerProcessStartIdentity = 0;
  std::string recoveryReadyNonce;
  std::string targetPathHint;
  std::string recordState;
  std::string verifiedOutcome;
  std::string relaunchState;
  std::string journalCanonical;
  std::string journalSha256;
  bool operator==(const PersistentTransactionRecord&) const = default;
};

/// Which helper process resolves a pending transaction for which caller; `state` is
/// "claimed" or "consumed".
struct PersistentResolverClaimRecord {
  std::int64_t schemaVersion = 1;
  std::string transactionId;
  std::int64_t resolverProcessId = 0;
  std::int64_t resolverProcessStartIdentity = 0;
  std::int64_t callerProcessId = 0;
  std::int64_t callerProcessStartIdentity = 0;
  std::string claimNonce;
  std::string state;
  bool operator==(const PersistentResolverClaimRecord&) const = default;
};

inline constexpr std::size_t kMaxPersistentRecordBytes = 1'048'576;
inline constexpr std::size_t kMaxPersistentClaimBytes = 65'536;

bool isTerminalRecordState(std::string_view state);
bool isPersistentRecordState(std::string_view state);
bool isPersistentRelaunchState(std::string_view state);

/// Validates and encodes a record as canonical JSON (schema 3 without `transactionKind`).
/// Raises WindowsPersistentRecoveryError with the first rule it breaks.
std::string writePersistentTransactionRecord(const PersistentTransactionRecord& record);
/// Accepts only the exact text `writePersistentTransactionRecord` gives for its content.
PersistentTransactionRecord parsePersistentTransactionRecord(std::string_view text);
std::string writePersistentResolverClaim(const PersistentResolverClaimRecord& claim);
PersistentResolverClaimRecord parsePersistentResolverClaim(std::string_view text);

/// Proves that `journalCanonical` is this very transaction's journal; answers whether the
/// application is to be started again after the transaction ends.
bool checkPersistentJournalBinding(const PersistentTransactionRecord& record);
/// Checks a stored path hint: valid UTF-8, absolute, lexically normal, with a last element.
std::string decodePersistentTargetPathHint(std::string_view text);
void validateTransactionId(std::string_view transactionId);

}  // namespace ferrow::recovery
