#pragma once

#include "install_helper/recovery/persistent_transaction_record.hpp"
#include "install_helper/recovery/portable_recovery_primitives.hpp"
#include "install_helper/recovery/recovery_authority.hpp"
#include "install_helper/recovery/sealed_helper_policy.hpp"
#include "install_helper/recovery/windows_persistent_transaction_store.hpp"
#include "install_helper/runtime/wire_protocol.hpp"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ferrow::transactions {
class WindowsProcessLauncher;
}

namespace ferrow::recovery {

using runtime::internal::NativeInstallResultV1;
using runtime::internal::NativeInstallTransactionStatusV1;

/// One recovery attempt as the resolution after the caller's exit sees it. `ownerActive`
/// (another live process still works on the transaction) only ever goes with
/// "recoveryRequired"; in the resolution's own loop it carries whether this process
/// consumed the relaunch claim.
struct WindowsPersistentRecoveryAttempt {
  NativeInstallResultV1 result;
  bool ownerActive = false;
};

/// Where a coordinator meets the system. The defaults are the helper's own; tests give
/// scratch folders, a fake clock and their own launcher.
struct RecoveryCoordinatorEnvironment {
  std::filesystem::path protectedStateDirectory;
  ClaimClock* clock = nullptr;
  RecoveryTrust trust;
  /// The running helper's executable, as autonomous recovery proves it.
  std::string ownExecutablePath;
  std::function<ProcessUserState()> currentProcessUser;
  /// The stable-copy proof of a portable recovery host.
  std::function<void(const HelperPolicy&)> requirePortableHost;
  /// The launcher that starts the application as the user of the process `pid`, built while
  /// that process still runs; none when it cannot be built.
  std::function<std::unique_ptr<transactions::WindowsProcessLauncher>(pid_t pid)> callerLauncher;
};

RecoveryCoordinatorEnvironment defaultRecoveryEnvironment(const HelperPolicy& policy);

/// Starts the recovered application of a terminal transaction, once it is proven: an
/// installer transaction by the installed-application record and the installed
/// executable; a completed directory transaction by the payload verification of the
/// target; a rolled-back one by its clean topology, the application signer, the exact path
/// and the unchanged file. Raises WindowsPersistentRecoveryError otherwise, or the errors of
/// the verification and launch.
void relaunchRecoveredApplication(const PersistentTransactionRecord& record, const NativeInstallResultV1& result,
                                  const HelperPolicy& policy, const RecoveryTrust& trust,
                                  transactions::WindowsProcessLauncher& launcher);

/// Repeats `produce` while it reports a live owner and `keepWaiting` allows; once the owner
/// is gone and the attempt kept a version, asks `confirm`. The returned flag is confirm's.
WindowsPersistentRecoveryAttempt awaitActiveRecoveryOwner(const std::function<WindowsPersistentRecoveryAttempt()>& produce,
                                                         const std::function<bool()>& keepWaiting,
                                                         const std::function<bool()>& confirm);

/// Recovery of the transactions of one helper policy, for one caller process (the
/// application that asked) or for none (a recovery host). Every decision rests on the
/// durable record, the journal and what is proven on disk; problems of a transaction are
/// results, never errors.
class WindowsPersistentRecoveryCoordinator {
 public:
  WindowsPersistentRecoveryCoordinator(const HelperPolicy& policy, const RecoveryCallerProcess* caller);
  WindowsPersistentRecoveryCoordinator(const HelperPolicy& policy, const RecoveryCallerProcess* caller,
                                       RecoveryCoordinatorEnvironment environment);
  ~WindowsPersistentRecoveryCoordinator();
  WindowsPersistentRecoveryCoordinator(const WindowsPersistentRecoveryCoordinator&) = delete;
  WindowsPersistentRecoveryCoordinator& operator=(const WindowsPersistentRecoveryCoordinator&) = delete;

  /// Brings one transaction as far as can be proven. Raises only for a malformed id.
  NativeInstallResultV1 attemptRecovery(std::string_view transactionId, bool* ownerActive = nullptr);

  /// What the application is told of a transaction; never changes the record. Raises for a
  /// malformed id and, under a protected policy, a caller that is not a signed application.
  NativeInstallTransactionStatusV1 queryTransaction(std::string_view transactionId);

  /// A recovery host's whole work: prove its authority, signal readiness with the record's
  /// nonce, wait without a time limit for the executing helper and the caller to end, make
  /// one attempt and relaunch at most once.
  NativeInstallResultV1 runAutonomousRecovery(std::string_view transactionId,
                                              const std::function<void(std::string_view nonce)>& readiness);

  /// Answers the caller with the status at once (`acknowledge` returns once the caller has
  /// ended), then finishes the transaction: attempts every 50 ms for at most 300 s while
  /// another process owns it, and relaunches at most once with `launcher`.
  NativeInstallTransactionStatusV1 resolvePendingInstallAfterExit(
      std::string_view transactionId, const std::function<void(const NativeInstallTransactionStatusV1&)>& acknowledge,
      transactions::WindowsProcessLauncher* launcher);

  void verifyAutonomousRecoveryProcess() const;
  void authorizeRecoveryCaller() const;
  void verifyCallerIsTransactionApplication(const PersistentTransactionRecord& record) const;

  const WindowsPersistentTransactionStore& store();

 private:
  NativeInstallResultV1 recoverFromJournal(const PersistentTransactionRecord& record, bool& ownerActive);
  NativeInstallResultV1 recoverInno(const PersistentTransactionRecord& record, bool& ownerActive);
  NativeInstallResultV1 recoverFromTopology(const PersistentTransactionRecord& record, bool& ownerActive);
  NativeInstallResultV1 finishCleanupPending(const PersistentTransactionRecord& record, bool& ownerActive);
  NativeInstallResultV1 finishTerminalCleanup(const PersistentTransactionRecord& record);
  std::unique_ptr<transactions::WindowsProcessLauncher> awaitTransactionProcesses(
      const PersistentTransactionRecord& record, const std::function<void(std::string_view)>& readiness);
  std::unique_ptr<WindowsPersistentTransactionStore> openStore(bool bindCaller) const;
  bool recordStateMovedOn(std::string_view transactionId, std::string_view state);
  // The steps of resolvePendingInstallAfterExit.
  struct PendingResolution;
  PendingResolution preparePendingResolution(std::string_view transactionId, NativeInstallTransactionStatusV1& status);
  WindowsPersistentRecoveryAttempt recoverOnceOwnerEnds(std::string_view transactionId,
                                                        const PendingResolution& pending);
  bool relaunchOnceAfterExit(std::string_view transactionId, const PersistentTransactionRecord& record,
                             const NativeInstallResultV1& result, transactions::WindowsProcessLauncher* launcher);

  const HelperPolicy& policy_;
  const RecoveryCallerProcess* caller_;
  RecoveryCoordinatorEnvironment environment_;
  std::unique_ptr<WindowsPersistentTransactionStore> store_;
};

}  // namespace ferrow::recovery
