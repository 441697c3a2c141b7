#include "install_helper/recovery/windows_persistent_recovery_coordinator.hpp"

#include "install_helper/recovery/at_most_once_relaunch.hpp"
#include "install_helper/recovery/persistent_recovery_error.hpp"
#include "install_helper/recovery/portable_stable_host.hpp"
#include "install_helper/recovery/process_liveness.hpp"
#include "install_helper/recovery/recovery_checks.hpp"
#include "install_helper/recovery/transaction_status.hpp"
#include "install_helper/recovery/windows_directory_journal_recovery.hpp"
#include "install_helper/runtime/helper_endpoint_record.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/transactions/authenticode_payload_verifier.hpp"
#include "install_helper/transactions/inno_handoff.hpp"
#include "install_helper/transactions/inno_journal.hpp"
#include "install_helper/transactions/inno_restage.hpp"
#include "install_helper/transactions/os/relative_files.hpp"
#include "install_helper/transactions/process_start_identity.hpp"
#include "install_helper/transactions/verified_relaunch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace ferrow::recovery {
namespace {

using Error = WindowsPersistentRecoveryError;
using transactions::UniqueHandle;

const std::string kZeroSha256(64, '0');

// Thrown inside an attempt when the record it started from has been moved on meanwhile.
struct RecordMovedOn {};
constexpr std::chrono::milliseconds kResolutionDeadline{300'000};
constexpr std::chrono::milliseconds kResolutionStep{50};

NativeInstallResultV1 resultOf(std::string_view transactionId, std::string code, std::string outcome,
                               std::string digest) {
  return {.protocolVersion = 1,
          .transactionId = std::string(transactionId),
          .resultCode = std::move(code),
          .verifiedOutcome = std::move(outcome),
          .journalSha256 = std::move(digest)};
}

bool keptAVersion(const NativeInstallResultV1& result) {
  return (result.resultCode == "completed" && result.verifiedOutcome == "newTarget") ||
         (result.resultCode == "rolledBack" && result.verifiedOutcome == "oldTarget");
}

bool verifiesInstalled(transactions::AuthenticodeProtectedWindowsInnoVerifier& verifier,
                       const transactions::WindowsInnoExpectation& expectation) {
  try {
    verifier.verifyInstalledApplication(expectation);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void deleteLockDurably(LockProbe& probe, int parent, const transactions::WindowsTransactionNames& names) {
  transactions::deleteByHandle(probe.lock.get(), parent, names.lockName);
  probe.lock.reset();
  flushDirectoryDurably(parent);
}

// Waits without a time limit until the process behind `pidfd` has ended.
void awaitProcessEnd(int pidfd, const char* failure) {
  while (true) {
    pollfd entry{.fd = pidfd, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&entry, 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 1 && (entry.revents & POLLIN) != 0) return;
    throw Error(failure);
  }
}

bool processHasEnded(int pidfd) {
  pollfd entry{.fd = pidfd, .events = POLLIN, .revents = 0};
  return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

std::int64_t ownStartIdentity() {
  return static_cast<std::int64_t>(transactions::captureOwnerProcessIdentity(static_cast<std::uint32_t>(::getpid())));
}

// Opens `path` without following a last link and proves that the descriptor is `identity`.
UniqueHandle openProvenExecutable(const std::string& path, const helper::VerifiedExecutableIdentity& identity,
                                  const char* failure) {
  UniqueHandle executable(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!executable.valid() || !helper::handleMatchesFileIdentity(executable.get(), identity)) throw Error(failure);
  return executable;
}

std::string currentExecutablePath() {
  std::string buffer(32'768, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return {};
  buffer.resize(static_cast<std::size_t>(length));
  return buffer;
}

std::unique_ptr<transactions::WindowsProcessLauncher> callerTokenLauncher(pid_t pid) {
  return transactions::makeCallerTokenLauncher(queryProcessUserSid(pid), pid);
}

}  // namespace

RecoveryCoordinatorEnvironment defaultRecoveryEnvironment(const HelperPolicy& policy) {
  RecoveryCoordinatorEnvironment environment;
  environment.protectedStateDirectory = helper::protectedStateDirectory();
  environment.clock = &systemClaimClock();
  environment.trust = recoveryTrustOf(policy);
  environment.ownExecutablePath = currentExecutablePath();
  environment.currentProcessUser = queryCurrentProcessUser;
  environment.callerLauncher = callerTokenLauncher;
  environment.requirePortableHost = requirePortableHostPolicy;
  return environment;
}

// ----- relaunch ---------------------------------------------------------------------------

void relaunchRecoveredApplication(const PersistentTransactionRecord& record, const NativeInstallResultV1& result,
                                  const HelperPolicy& policy, const RecoveryTrust& trust,
                                  transactions::WindowsProcessLauncher& launcher) {
  const bool forward = result.resultCode == "completed" && result.verifiedOutcome == "newTarget";
  const bool back = result.resultCode == "rolledBack" && result.verifiedOutcome == "oldTarget";
  if (record.transactionKind == "windowsInno") {
    const auto journal = transactions::parseWindowsInnoJournal(record.journalCanonical);
    if (!journal.install.relaunchAfterInstall) throw Error("protected Inno transaction did not request relaunch");
    if (!forward && !back) throw Error("protected Inno recovered outcome is not relaunchable");
    const transactions::WindowsInnoExpectation expectation =
        forward ? journal.expectation() : innoCurrentVersionExpectation(journal);
    transactions::AuthenticodeProtectedWindowsInnoVerifier verifier(trust.rootKeys, trust.installedRecordsDirectory);
    verifier.verifyInstalledApplication(expectation);
    const std::string path = expectation.installedExecutablePath();
    const helper::VerifiedExecutableIdentity identity = helper::openFixedHelperExecutable(path, trust.rootKeys);
    if (!identity.trusted || identity.sha256 != expectation.install.installedExecutableSha256) {
      throw Error("protected Inno recovered application identity changed");
    }
    const UniqueHandle executable =
        openProvenExecutable(path, identity, "protected Inno recovered application identity changed");
    launcher.launch(executable.get(), identity.path);
    return;
  }

  const auto journal = transactions::parseWindowsTransactionJournal(record.journalCanonical);
  const auto& expected = journal.expectedPayloadIdentity;
  if (forward) {
    transactions::AuthenticodeWindowsPayloadVerifier verifier(expected, trust.rootKeys);
    transactions::VerifiedRelaunchRequest request(expected, verifier, launcher);
    request.verifyActivatedExecutable(record.targetPathHint);
    return;
  }
  if (back && inspectDirectoryCompletion(record, policy, trust, false, nullptr) == oldTargetInPlace) {
    std::string path = record.targetPathHint;
    if (!path.ends_with('/')) path += '/';
    path += transactions::payloadExecutablePath(expected.executableRelativePath);
    const char* changed = "rolled-back application relaunch identity changed";
    helper::VerifiedExecutableIdentity identity;
    try {
      identity = helper::openFixedHelperExecutable(path, trust.rootKeys);
    } catch (const std::exception&) {
      throw Error(changed);
    }
    if (!isAllowedApplication(identity, policy) || identity.path != path ||
        !helper::pathMatchesFileIdentity(path, identity)) {
      throw Error(changed);
    }
    const UniqueHandle executable = openProvenExecutable(path, identity, changed);
    launcher.launch(executable.get(), identity.path);
    return;
  }
  throw Error("recovered application topology is not relaunchable");
}

WindowsPersistentRecoveryAttempt awaitActiveRecoveryOwner(const std::function<WindowsPersistentRecoveryAttempt()>& produce,
                                                         const std::function<bool()>& keepWaiting,
                                                         const std::function<bool()>& confirm) {
  if (!produce || !keepWaiting || !confirm) throw Error("pending recovery coordination dependency is unavailable");
  WindowsPersistentRecoveryAttempt attempt = produce();
  while (attempt.ownerActive) {
    if (attempt.result.resultCode != "recoveryRequired") throw Error("active recovery owner returned a terminal result");
    if (!keepWaiting()) return {.result = attempt.result, .ownerActive = false};
    attempt = produce();
  }
  const bool confirmed = keptAVersion(attempt.result) && confirm();
  return {.result = attempt.result, .ownerActive = confirmed};
}

// ----- the coordinator ---------------------------------------------------------------------

WindowsPersistentRecoveryCoordinator::WindowsPersistentRecoveryCoordinator(const HelperPolicy& policy,
                                                                           const RecoveryCallerProcess* caller)
    : WindowsPersistentRecoveryCoordinator(policy, caller, defaultRecoveryEnvironment(policy)) {}

WindowsPersistentRecoveryCoordinator::WindowsPersistentRecoveryCoordinator(const HelperPolicy& policy,
                                                                           const RecoveryCallerProcess* caller,
                                                                           RecoveryCoordinatorEnvironment environment)
    : policy_(policy), caller_(caller), environment_(std::move(environment)) {
  if (environment_.clock == nullptr) environment_.clock = &systemClaimClock();
  if (!environment_.currentProcessUser) environment_.currentProcessUser = queryCurrentProcessUser;
  if (!environment_.callerLauncher) environment_.callerLauncher = callerTokenLauncher;
  if (!environment_.requirePortableHost) environment_.requirePortableHost = requirePortableHostPolicy;
}

WindowsPersistentRecoveryCoordinator::~WindowsPersistentRecoveryCoordinator() = default;

std::unique_ptr<WindowsPersistentTransactionStore> WindowsPersistentRecoveryCoordinator::openStore(
    bool bindCaller) const {
  std::optional<uid_t> callerUid;
  if (bindCaller && caller_ != nullptr) callerUid = caller_->uid;
  return std::make_unique<WindowsPersistentTransactionStore>(policy_, callerUid, false,
                                                             environment_.protectedStateDirectory, *environment_.clock);
}

const WindowsPersistentTransactionStore& WindowsPersistentRecoveryCoordinator::store() {
  if (!store_) store_ = openStore(true);
  return *store_;
}

void WindowsPersistentRecoveryCoordinator::verifyAutonomousRecoveryProcess() const {
  recovery::verifyAutonomousRecoveryProcess(policy_, environment_.trust, environment_.currentProcessUser(),
                                            environment_.ownExecutablePath, environment_.requirePortableHost);
}

void WindowsPersistentRecoveryCoordinator::authorizeRecoveryCaller() const {
  recovery::authorizeRecoveryCaller(policy_, environment_.trust, caller_);
}

void WindowsPersistentRecoveryCoordinator::verifyCallerIsTransactionApplication(
    const PersistentTransactionRecord& record) const {
  recovery::verifyCallerIsTransactionApplication(policy_, environment_.trust, caller_, record);
}

// ----- one attempt -------------------------------------------------------------------------

NativeInstallResultV1 WindowsPersistentRecoveryCoordinator::attemptRecovery(std::string_view transactionId,
                                                                            bool* ownerActive) {
  bool owner = false;
  if (ownerActive != nullptr) *ownerActive = false;
  validateTransactionId(transactionId);
  NativeInstallResultV1 result;
  // Another process may move the record on while this attempt works from what it read;
  // the attempt then starts again from the newer state rather than failing on a transition
  // that is no longer allowed. Every step is forward-only, so starting again is safe.
  std::optional<std::string> dispatched;
  for (int round = 0;; ++round) {
    owner = false;
    try {
      const std::optional<PersistentTransactionRecord> record = store().readRecord(transactionId);
      if (!record) {
        result = resultOf(transactionId, "helperUnavailable", "none", kZeroSha256);
        break;
      }
      dispatched = record->recordState;
      const std::string& state = record->recordState;
      if (state == "completed" || state == "rolledBack") {
        result = finishTerminalCleanup(*record);
      } else if (state == "completedCleanupPending" || state == "rolledBackCleanupPending") {
        result = finishCleanupPending(*record, owner);
      } else if (state == "manualActionRequired") {
        result = resultOf(transactionId, "manualActionRequired", "none", record->journalSha256);
      } else {
        result = recoverFromJournal(*record, owner);
      }
      break;
    } catch (const RecordMovedOn&) {
      if (round < 3) continue;
      result = resultOf(transactionId, "recoveryRequired", "none", kZeroSha256);
      break;
    } catch (const std::exception& error) {
      if (round < 3 && dispatched && recordStateMovedOn(transactionId, *dispatched)) continue;
      // The same-user index refuses a read while another process writes the same document;
      // such a failure passes, a corrupt state does not.
      if (round < 2) {
        ::usleep(20'000);
        continue;
      }
      ::syslog(LOG_ERR, "ferrow: recovery attempt failed: %s", error.what());
      owner = false;
      result = resultOf(transactionId, "manualActionRequired", "none", kZeroSha256);
      break;
    }
  }
  if (result.resultCode != "recoveryRequired") owner = false;
  if (ownerActive != nullptr) *ownerActive = owner;
  return result;
}

bool WindowsPersistentRecoveryCoordinator::recordStateMovedOn(std::string_view transactionId,
                                                              std::string_view state) {
  try {
    const auto now = store().readRecord(transactionId);
    return now && now->recordState != state;
  } catch (const std::exception&) {
    return false;
  }
}

NativeInstallResultV1 WindowsPersistentRecoveryCoordinator::recoverFromJournal(const PersistentTransactionRecord& record,
                                                                               bool& ownerActive) {
  if (record.transactionKind == "windowsInno") return recoverInno(record, ownerActive);
  const std::string& id = record.transactionId;
  const auto journal = loadBoundDirectoryJournal(record);
  if (!journal) return recoverFromTopology(record, ownerActive);

  const WindowsPersistentTransactionStore& transactions = store();
  const bool commitAccepted = record.recordState == "commitAccepted";
  transactions::AuthenticodeWindowsPayloadVerifier verifier(journal->expectedPayloadIdentity,
                                                            environment_.trust.rootKeys);
  Win32ProcessLivenessChecker liveness;
  WindowsDirectoryJournalRecovery recovery(
      record.targetPathHint, id, journal->expectedPayloadIdentity, verifier, liveness, commitAccepted,
      [&](int direction) { transactions.reportCleanupPendingOutcome(id, direction); },
      [&](int direction) { transactions.reportTerminalOutcome(id, direction); },
      [&] {
        if (!commitAccepted) transactions.markCancelling(id);
      },
      true);
  switch (recovery.recover()) {
    case WindowsDirectoryJournalRecoveryResult::completed:
      return resultOf(id, "completed", "newTarget", record.journalSha256);
    case WindowsDirectoryJournalRecoveryResult::rolledBack:
      return resultOf(id, "rolledBack", "oldTarget", record.journalSha256);
    case WindowsDirectoryJournalRecoveryResult::journalAbsent: return recoverFromTopology(record, ownerActive);
    case WindowsDirectoryJournalRecoveryResult::recoveryRequired:
      ownerActive = true;
      return resultOf(id, "recoveryRequired", "none", record.journalSha256);
    default: return resultOf(id, "manualActionRequired", "none", record.journalSha256);
  }
}

NativeInstallResultV1 WindowsPersistentRecoveryCoordinator::recoverInno(const PersistentTransactionRecord& record,
                                                                        bool& ownerActive) {
  const std::string& id = record.transactionId;
  const auto journal = transactions::parseWindowsInnoJournal(record.journalCanonical);
  if (isExecutorAlive(record)) {
    ownerActive = true;
    return resultOf(id, "recoveryRequired", "none", record.journalSha256);
  }
  transactions::AuthenticodeProtectedWindowsInnoVerifier verifier(environment_.trust.rootKeys,
                                                                  environment_.trust.installedRecordsDirectory);
  const bool desired = verifiesInstalled(verifier, journal.expectation());
  const bool previous = verifiesInstalled(verifier, innoCurrentVersionExpectation(journal));
  const int decision = classifyInnoRecovery(record.recordState, false, desired, previous);
  const WindowsPersistentTransactionStore& transactions = store();
  if (decision != 1 && decision != 2) {
    transactions.markTerminal(id, "manualActionRequired", "none");
    return resultOf(id, "manualActionRequired", "none", record.journalSha256);
  }
  const bool forward = decision == 1;
  if (!forward) transactions.markCancelling(id);
  transactions.markCleanupPending(id, forward ? "completedCleanupPending" : "rolledBackCleanupPending",
                                  forward ? "newTarget" : "oldTarget");
  const auto expectation = journal.expectation();
  transactions::recoverProtectedInnoCleanup(expectation.installerPath, journal.installerSha256, journal.installerLength,
                                            environment_.trust.rootKeys);
  transactions.markTerminal(id, forward ? "completed" : "rolledBack", forward ? "newTarget" : "oldTarget");
  return forward ? resultOf(id, "completed", "newTarget", record.journalSha256)
                 : resultOf(id, "rolledBack", "oldTarget", record.journalSha256);
}

NativeInstallResultV1 WindowsPersistentRecoveryCoordinator::recoverFromTopology(const PersistentTransactionRecord& record,
                                                                                bool& ownerActive) {
  const std::string& id = record.transactionId;
  const auto journal = transactions::parseWindowsTransactionJournal(record.journalCanonical);
  const auto names = transactions::makeWindowsTransactionNames(journal.targetName, id);
  const UniqueHandle parent = openAuthoritativeParent(record.targetPathHint);
  if (!(transactions::queryWindowsFileIdentity(parent.get()) == journal.parentIdentity)) {
    return resultOf(id, "manualActionRequired", "none", record.journalSha256);
  }
  LockProbe lock = acquireRecoveryTransactionLock(parent.get(), names, true);
  if (lock.kind == LockProbe::busy) {
    ownerActive = true;
    return resultOf(id, "recoveryRequired", "none", record.journalSha256);
  }
  if (lock.kind != LockProbe::held) return resultOf(id, "manualActionRequired", "none", record.journalSha256);

  const WindowsPersistentTransactionStore& transactions = store();
  const std::string& state = record.recordState;
  try {
    // Holding the lock, no other recovery works on the target: the record read before
    // must still be the record now.
    const auto current = transactions.readRecord(id);
    if (!current || current->recordState != state) throw RecordMovedOn{};
    if (state != "commitAccepted") transactions.markCancelling(id);
    const int completion = inspectDirectoryCompletion(record, policy_, environment_.trust, true, nullptr);
    const bool forward = state == "commitAccepted" && completion == newTargetInPlace;
    const bool back = completion == oldTargetInPlace &&
                      (state == "preparing" || state == "prepared" || state == "cancelling");
    if (forward || back) {
      transactions.markCleanupPending(id, forward ? "completedCleanupPending" : "rolledBackCleanupPending",
                                      forward ? "newTarget" : "oldTarget");
      deleteLockDurably(lock, parent.get(), names);
      transactions.markTerminal(id, forward ? "completed" : "rolledBack", forward ? "newTarget" : "oldTarget");
      return forward ? resultOf(id, "completed", "newTarget", record.journalSha256)
                     : resultOf(id, "rolledBack", "oldTarget", record.journalSha256);
    }
  } catch (...) {
    // A lock this attempt made is not left behind for others to find.
    if (lock.created && lock.lock.valid()) {
      try {
        deleteLockDurably(lock, parent.get(), names);
      } catch (const std::exception&) {
        helper::ignoreHelperFailure(
            "a lock this attempt made is left to a later attempt; the failure that stopped it is reported");
      }
    }
    throw;
  }
  if (lock.created) deleteLockDurably(lock, parent.get(), names);
  return resultOf(id, "manualActionRequired", "none", record.journalSha256);
}

NativeInstallResultV1 WindowsPersistentRecoveryCoordinator::finishCleanupPending(const PersistentTransactionRecord& record,
                                                                                 bool& ownerActive) {
  const std::string& id = record.transactionId;
  const bool forward = record.recordState == "completedCleanupPending";
  const std::string terminal = forward ? "completed" : "rolledBack";
  const std::string outcome = forward ? "newTarget" : "oldTarget";
  try {
    const WindowsPersistentTransactionStore& transactions = store();
    if (record.transactionKind == "windowsInno") {
      if (isExecutorAlive(record)) {
        ownerActive = true;
        return resultOf(id, "recoveryRequired", "none", record.journalSha256);
      }
      const auto journal = transactions::parseWindowsInnoJournal(record.journalCanonical);
      transactions::AuthenticodeProtectedWindowsInnoVerifier verifier(environment_.trust.rootKeys,
                                                                      environment_.trust.installedRecordsDirectory);
      if (!verifiesInstalled(verifier, forward ? journal.expectation() : innoCurrentVersionExpectation(journal))) {
        return resultOf(id, "manualActionRequired", "none", record.journalSha256);
      }
      const auto expectation = journal.expectation();
      transactions::recoverProtectedInnoCleanup(expectation.installerPath, journal.installerSha256,
                                                journal.installerLength, environment_.trust.rootKeys);
      transactions.markTerminal(id, terminal, outcome);
      return resultOf(id, terminal, outcome, record.journalSha256);
    }
    const auto journal = transactions::parseWindowsTransactionJournal(record.journalCanonical);
    const auto names = transactions::makeWindowsTransactionNames(journal.targetName, id);
    const UniqueHandle parent = openAuthoritativeParent(record.targetPathHint);
    if (!(transactions::queryWindowsFileIdentity(parent.get()) == journal.parentIdentity)) {
      return resultOf(id, "recoveryRequired", "none", record.journalSha256);
    }
    LockProbe lock = acquireRecoveryTransactionLock(parent.get(), names, false);
    if (lock.kind == LockProbe::busy) {
      ownerActive = true;
      return resultOf(id, "recoveryRequired", "none", record.journalSha256);
    }
    if (lock.kind == LockProbe::unreadable) return resultOf(id, "manualActionRequired", "none", record.journalSha256);
    if (lock.kind == LockProbe::held) deleteLockDurably(lock, parent.get(), names);
    transactions.markTerminal(id, terminal, outcome);
    return resultOf(id, terminal, outcome, record.journalSha256);
  } catch (const std::exception& error) {
    if (recordStateMovedOn(id, record.recordState)) throw RecordMovedOn{};
    ::syslog(LOG_ERR, "ferrow: recovery cleanup failed: %s", error.what());
    ownerActive = false;
    return resultOf(id, "recoveryRequired", "none", record.journalSha256);
  }
}

NativeInstallResultV1 WindowsPersistentRecoveryCoordinator::finishTerminalCleanup(
    const PersistentTransactionRecord& record) {
  const bool completed = record.recordState == "completed";
  try {
    if (record.transactionKind == "windowsInno") {
      const auto journal = transactions::parseWindowsInnoJournal(record.journalCanonical);
      const auto expectation = journal.expectation();
      transactions::recoverProtectedInnoCleanup(expectation.installerPath, journal.installerSha256,
                                                journal.installerLength, environment_.trust.rootKeys);
    } else {
      const auto journal = transactions::parseWindowsTransactionJournal(record.journalCanonical);
      const auto names = transactions::makeWindowsTransactionNames(journal.targetName, record.transactionId);
      const UniqueHandle parent = openAuthoritativeParent(record.targetPathHint);
      if (transactions::queryWindowsFileIdentity(parent.get()) == journal.parentIdentity) {
        LockProbe lock = acquireRecoveryTransactionLock(parent.get(), names, false);
        if (lock.kind == LockProbe::held) {
          const int completion = inspectDirectoryCompletion(record, policy_, environment_.trust, true, nullptr);
          if (completion == (completed ? newTargetInPlace : oldTargetInPlace)) {
            deleteLockDurably(lock, parent.get(), names);
          }
        }
      }
    }
  } catch (const std::exception&) {
    helper::ignoreHelperFailure("leftovers stay for a later attempt; the outcome is already durable");
  }
  return completed ? resultOf(record.transactionId, "completed", "newTarget", record.journalSha256)
                   : resultOf(record.transactionId, "rolledBack", "oldTarget", record.journalSha256);
}

// ----- status ------------------------------------------------------------------------------

NativeInstallTransactionStatusV1 WindowsPersistentRecoveryCoordinator::queryTransaction(std::string_view transactionId) {
  validateTransactionId(transactionId);
  if (!policy_.portable) authorizeRecoveryCaller();
  const WindowsPersistentTransactionStore* opened = nullptr;
  try {
    opened = &store();
  } catch (const std::exception&) {
    return {.protocolVersion = 1,
            .transactionId = std::string(transactionId),
            .state = "manualActionRequired",
            .resultCode = "journalCorrupt",
            .journalSha256 = kZeroSha256};
  }
  return queryTransactionStatus(*opened, transactionId,
                                [&](const PersistentTransactionRecord& record) {
                                  verifyCallerIsTransactionApplication(record);
                                });
}

// ----- autonomous recovery -----------------------------------------------------------------

std::unique_ptr<transactions::WindowsProcessLauncher> WindowsPersistentRecoveryCoordinator::awaitTransactionProcesses(
    const PersistentTransactionRecord& record, const std::function<void(std::string_view)>& readiness) {
  if (!readiness) throw Error("autonomous recovery readiness signal is unavailable");
  const UniqueHandle executor =
      openTransactionProcess(static_cast<std::uint32_t>(record.executorProcessId),
                             static_cast<std::uint64_t>(record.executorProcessStartIdentity), "executor");
  const UniqueHandle caller =
      openTransactionProcess(static_cast<std::uint32_t>(record.callerProcessId),
                             static_cast<std::uint64_t>(record.callerProcessStartIdentity), "caller");
  std::unique_ptr<transactions::WindowsProcessLauncher> launcher;
  if (caller.valid()) {
    try {
      launcher = environment_.callerLauncher(static_cast<pid_t>(record.callerProcessId));
    } catch (const std::exception&) {
      launcher.reset();
    }
  }
  readiness(record.recoveryReadyNonce);
  if (executor.valid()) awaitProcessEnd(executor.get(), "persistent transaction executor wait failed");
  if (caller.valid()) awaitProcessEnd(caller.get(), "persistent transaction caller wait failed");
  return launcher;
}

NativeInstallResultV1 WindowsPersistentRecoveryCoordinator::runAutonomousRecovery(
    std::string_view transactionId, const std::function<void(std::string_view)>& readiness) {
  validateTransactionId(transactionId);
  const std::string id(transactionId);
  const auto progress = [&](const char* step) { ::syslog(LOG_INFO, "ferrow: autonomous recovery of %s: %s", id.c_str(), step); };
  verifyAutonomousRecoveryProcess();
  progress("authority proved");
  const WindowsPersistentTransactionStore& opened = store();
  progress("store opened");
  const std::optional<PersistentTransactionRecord> first = opened.readRecord(transactionId);
  if (!first) return resultOf(transactionId, "helperUnavailable", "none", kZeroSha256);
  progress("record read");
  const std::unique_ptr<transactions::WindowsProcessLauncher> launcher = awaitTransactionProcesses(*first, readiness);
  progress("transaction processes ended");

  NativeInstallResultV1 result = attemptRecovery(transactionId);
  if (!keptAVersion(result)) return result;
  const std::optional<PersistentTransactionRecord> record = store().readRecord(transactionId);
  if (!record) return result;
  switch (relaunchDisposition(record->relaunchState)) {
    case 1: break;
    case 3: result.resultCode = "relaunchFailure"; return result;
    default: return result;
  }
  try {
    const std::int64_t startIdentity = ownStartIdentity();
    if (startIdentity < 1) throw Error("autonomous relaunch resolver identity is unavailable");
    const PersistentResolverClaimRecord claim{.schemaVersion = 1,
                                              .transactionId = std::string(transactionId),
                                              .resolverProcessId = ::getpid(),
                                              .resolverProcessStartIdentity = startIdentity,
                                              .callerProcessId = record->callerProcessId,
                                              .callerProcessStartIdentity = record->callerProcessStartIdentity,
                                              .claimNonce = helper::makeSecureReadyToken(),
                                              .state = "claimed"};
    const WindowsPersistentTransactionStore& transactions = store();
    switch (transactions.claimResolver(claim)) {
      case ResolverClaimDecision::heldByLiveResolver: result.resultCode = "recoveryRequired"; break;
      case ResolverClaimDecision::consumed: {
        const auto again = transactions.readRecord(transactionId);
        if (!again || again->relaunchState != "launched") result.resultCode = "relaunchFailure";
        break;
      }
      case ResolverClaimDecision::acquired: {
        const int launched = atMostOnceRelaunch(
            [&] { return transactions.consumeResolverClaim(claim); }, [&] { transactions.beginRelaunchAttempt(id); },
            [&] {
              if (!launcher) throw transactions::WindowsRelaunchError("autonomous relaunch caller token is unavailable");
              relaunchRecoveredApplication(*record, result, policy_, environment_.trust, *launcher);
            },
            [&](bool ok) { transactions.recordRelaunchOutcome(id, ok); });
        if (launched != 1) result.resultCode = "relaunchFailure";
        break;
      }
    }
  } catch (const std::exception& error) {
    ::syslog(LOG_ERR, "ferrow: autonomous relaunch failed: %s", error.what());
    result.resultCode = "relaunchFailure";
  }
  return result;
}

// ----- resolution after the caller's exit --------------------------------------------------

namespace {

NativeInstallTransactionStatusV1 unresolvedStatus(std::string_view transactionId, std::string code) {
  return NativeInstallTransactionStatusV1{.protocolVersion = 1,
                                          .transactionId = std::string(transactionId),
                                          .state = "manualActionRequired",
                                          .resultCode = std::move(code),
                                          .journalSha256 = kZeroSha256};
}

/// A resolver claim of this process, made while the caller still runs and bound to it.
PersistentResolverClaimRecord resolverClaimWhileCallerRuns(std::string_view transactionId,
                                                           const RecoveryCallerProcess* caller) {
  if (caller == nullptr || caller->pidfd < 0) throw Error("pending recovery resolver identity is unavailable");
  const std::int64_t own = ownStartIdentity();
  const auto callerIdentity = static_cast<std::int64_t>(transactions::queryProcessStartIdentity(caller->pidfd));
  if (::getpid() <= 0 || caller->pid <= 0 || own <= 0 || callerIdentity <= 0) {
    throw Error("pending recovery resolver identity is unavailable");
  }
  return PersistentResolverClaimRecord{.schemaVersion = 1,
                                       .transactionId = std::string(transactionId),
                                       .resolverProcessId = ::getpid(),
                                       .resolverProcessStartIdentity = own,
                                       .callerProcessId = caller->pid,
                                       .callerProcessStartIdentity = callerIdentity,
                                       .claimNonce = helper::makeSecureReadyToken(),
                                       .state = "claimed"};
}

/// The status to answer once recovery has run: the record's own when it ended, else `derived`.
NativeInstallTransactionStatusV1 settledStatus(const WindowsPersistentTransactionStore& transactions,
                                               std::string_view transactionId,
                                               NativeInstallTransactionStatusV1 derived) {
  try {
    const auto final = transactions.readRecord(transactionId);
    if (final && (final->recordState == "completed" || final->recordState == "rolledBack")) {
      return terminalStatusFromRecord(*final);
    }
  } catch (const std::exception&) {
    derived.resultCode = "relaunchFailure";
  }
  return derived;
}

}  // namespace

/// What the resolution takes from the time the caller still ran.
struct WindowsPersistentRecoveryCoordinator::PendingResolution {
  std::optional<PersistentTransactionRecord> record;
  std::optional<PersistentResolverClaimRecord> claim;
  bool relaunchWanted = false;
};

WindowsPersistentRecoveryCoordinator::PendingResolution WindowsPersistentRecoveryCoordinator::preparePendingResolution(
    std::string_view transactionId, NativeInstallTransactionStatusV1& status) {
  PendingResolution pending;
  try {
    const WindowsPersistentTransactionStore& transactions = store();
    const auto first = transactions.readRecord(transactionId);
    if (!first) {
      status = unresolvedStatus(transactionId, "helperUnavailable");
      return pending;
    }
    verifyCallerIsTransactionApplication(*first);
    pending.relaunchWanted = checkPersistentJournalBinding(*first);
    if (pending.relaunchWanted) transactions.requestRelaunch(transactionId);
    pending.record = transactions.readRecord(transactionId);
    if (!pending.record) throw Error("pending recovery relaunch state is unavailable");
    pending.claim = resolverClaimWhileCallerRuns(transactionId, caller_);
    if (transactions.claimResolver(*pending.claim) == ResolverClaimDecision::consumed) {
      throw Error("pending recovery relaunch claim is already consumed");
    }
  } catch (const std::exception& error) {
    ::syslog(LOG_ERR, "ferrow: pending recovery cannot be prepared: %s", error.what());
    status = unresolvedStatus(transactionId, "journalCorrupt");
    pending.record.reset();
    pending.claim.reset();
  }
  return pending;
}

WindowsPersistentRecoveryAttempt WindowsPersistentRecoveryCoordinator::recoverOnceOwnerEnds(
    std::string_view transactionId, const PendingResolution& pending) {
  const WindowsPersistentTransactionStore& transactions = *store_;
  ClaimClock& clock = *environment_.clock;
  const auto started = clock.now();
  return awaitActiveRecoveryOwner(
      [&] {
        WindowsPersistentRecoveryAttempt attempt;
        attempt.result = attemptRecovery(transactionId, &attempt.ownerActive);
        return attempt;
      },
      [&] {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - started);
        if (elapsed >= kResolutionDeadline) return false;
        clock.sleepFor(std::min(kResolutionStep, kResolutionDeadline - elapsed));
        return true;
      },
      [&] {
        return pending.relaunchWanted && transactions.claimResolver(*pending.claim) == ResolverClaimDecision::acquired &&
               transactions.consumeResolverClaim(*pending.claim);
      });
}

bool WindowsPersistentRecoveryCoordinator::relaunchOnceAfterExit(std::string_view transactionId,
                                                                 const PersistentTransactionRecord& record,
                                                                 const NativeInstallResultV1& result,
                                                                 transactions::WindowsProcessLauncher* launcher) {
  const WindowsPersistentTransactionStore& transactions = *store_;
  try {
    const std::string id(transactionId);
    const int launched = atMostOnceRelaunch(
        [] { return true; }, [&] { transactions.beginRelaunchAttempt(id); },
        [&] {
          if (launcher == nullptr) throw transactions::WindowsRelaunchError("caller process token is unavailable");
          relaunchRecoveredApplication(record, result, policy_, environment_.trust, *launcher);
        },
        [&](bool ok) { transactions.recordRelaunchOutcome(id, ok); });
    return launched == 1;
  } catch (const std::exception& error) {
    ::syslog(LOG_ERR, "ferrow: pending recovery relaunch failed: %s", error.what());
    return false;
  }
}

NativeInstallTransactionStatusV1 WindowsPersistentRecoveryCoordinator::resolvePendingInstallAfterExit(
    std::string_view transactionId, const std::function<void(const NativeInstallTransactionStatusV1&)>& acknowledge,
    transactions::WindowsProcessLauncher* launcher) {
  if (!acknowledge) throw Error("pending recovery acknowledgement is unavailable");
  NativeInstallTransactionStatusV1 status = queryTransaction(transactionId);
  PendingResolution pending;
  if (status.resultCode == "recoveryRequired") pending = preparePendingResolution(transactionId, status);

  acknowledge(status);
  if (status.resultCode != "recoveryRequired") return status;
  if (!pending.record || !pending.claim || caller_ == nullptr || caller_->pidfd < 0 ||
      !processHasEnded(caller_->pidfd)) {
    throw Error("pending recovery caller did not exit after acknowledgement");
  }

  // Nothing from here on is bound to the caller that has ended.
  store_ = openStore(false);
  const WindowsPersistentRecoveryAttempt coordinated = recoverOnceOwnerEnds(transactionId, pending);
  NativeInstallTransactionStatusV1 derived = statusFromCoordinatedAttempt(coordinated.result);
  if (coordinated.ownerActive &&
      !relaunchOnceAfterExit(transactionId, *pending.record, coordinated.result, launcher)) {
    derived.resultCode = "relaunchFailure";
  }
  return settledStatus(*store_, transactionId, std::move(derived));
}

}  // namespace ferrow::recovery
