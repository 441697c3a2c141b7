#pragma once

#include "install_helper/recovery/persistent_transaction_record.hpp"
#include "install_helper/recovery/sealed_helper_policy.hpp"
#include "install_helper/transactions/os/unique_handle.hpp"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ferrow::recovery {

class PortableTransactionIndex;

/// The waits of the resolver-claim lock; tests run them on a fake clock.
class ClaimClock {
 public:
  virtual ~ClaimClock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleepFor(std::chrono::milliseconds duration) = 0;
};

ClaimClock& systemClaimClock();

enum class ResolverClaimDecision : int { acquired = 0, heldByLiveResolver = 1, consumed = 2 };

/// 0 manual, 1 forward, 2 back, 3 undecidable.
int classifyInnoRecovery(std::string_view recordState, bool forceManual, bool desiredInstalled, bool previousInstalled);
/// 0 "notRequested", 1 "launchPending", 2 "launched", 3 "launchAttempting" or "launchFailed".
int relaunchDisposition(std::string_view relaunchState);

/// The durable records and resolver claims of one helper policy, in one of two backings:
///   protected  root's files under the protected state directory,
///              transactions/<id>/record.json and resolver_claim.json, each replaced by a
///              flushed temporary file and a rename; every folder and file is checked to be
///              root's, writable by no one else and without an ACL, and a caller that could
///              write them (uid 0) is refused;
///   portable   the user's own index (PortableTransactionIndex).
/// Every record read must carry the store's policy id, package id and helper digest.
/// Records move only forward. Claims are taken under a per-transaction lock file (flock,
/// waited for at most 30 s) that a dying holder releases.
class WindowsPersistentTransactionStore {
 public:
  /// `callerUid` is the named-pipe caller, none for autonomous recovery.
  WindowsPersistentTransactionStore(const HelperPolicy& policy, std::optional<uid_t> callerUid, bool createIndex);
  /// The same with the protected state directory given (tests) and the claim clock.
  WindowsPersistentTransactionStore(const HelperPolicy& policy, std::optional<uid_t> callerUid, bool createIndex,
                                    const std::filesystem::path& protectedStateDirectory, ClaimClock& clock);
  ~WindowsPersistentTransactionStore();
  WindowsPersistentTransactionStore(const WindowsPersistentTransactionStore&) = delete;
  WindowsPersistentTransactionStore& operator=(const WindowsPersistentTransactionStore&) = delete;

  std::optional<PersistentTransactionRecord> readRecord(std::string_view transactionId) const;
  void createRecord(const PersistentTransactionRecord& record) const;
  /// Rewrites an existing record as schema 4.
  void persistRecord(const PersistentTransactionRecord& record) const;

  ResolverClaimDecision claimResolver(const PersistentResolverClaimRecord& candidate) const;
  /// True when exactly this claim was turned from "claimed" into "consumed".
  bool consumeResolverClaim(const PersistentResolverClaimRecord& claim) const;
  std::optional<PersistentResolverClaimRecord> readResolverClaim(std::string_view transactionId) const;

  // Transitions; each reads the record, checks the state it accepts, returns without
  // writing when the record already shows the result, and writes it otherwise.
  void beginPreparing(std::string_view transactionId, std::string_view kind, std::string_view targetPath,
                      std::string_view journalText, std::uint32_t executorProcessId,
                      std::uint64_t executorStartIdentity, std::uint32_t callerProcessId,
                      std::uint64_t callerStartIdentity, std::string_view recoveryReadyNonce) const;
  void markPrepared(std::string_view transactionId, std::string_view journalText) const;
  void markCommitAccepted(std::string_view transactionId) const;
  void markCancelling(std::string_view transactionId) const;
  void markCleanupPending(std::string_view transactionId, std::string_view state, std::string_view outcome) const;
  void markTerminal(std::string_view transactionId, std::string_view state, std::string_view outcome) const;
  void requestRelaunch(std::string_view transactionId) const;
  void beginRelaunchAttempt(std::string_view transactionId) const;
  void recordRelaunchOutcome(std::string_view transactionId, bool launched) const;

  /// The journal recovery's reports: 0 the new target is in place, 1 the old one.
  void reportTerminalOutcome(std::string_view transactionId, int outcome) const;
  void reportCleanupPendingOutcome(std::string_view transactionId, int outcome) const;

  bool portable() const { return portable_; }

 private:
  class ClaimLock;
  std::optional<std::string> readRecordText(std::string_view transactionId) const;
  std::optional<std::string> readClaimText(std::string_view transactionId) const;
  void writeClaimText(std::string_view transactionId, const std::string& text) const;
  ClaimLock lockClaim(const PersistentTransactionRecord& record) const;
  transactions::UniqueHandle openProtectedTransaction(std::string_view transactionId) const;

  transactions::UniqueHandle indexDirectory_;
  std::unique_ptr<PortableTransactionIndex> portableIndex_;
  std::optional<uid_t> callerUid_;
  bool portable_;
  std::string policyId_;
  std::string packageId_;
  std::string helperEndpointIdentitySha256_;
  ClaimClock* clock_;
};

}  // namespace ferrow::recovery
