#include "install_helper/recovery/recovery_checks.hpp"

#include "install_helper/recovery/persistent_recovery_error.hpp"
#include "install_helper/recovery/process_liveness.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/transactions/os/relative_files.hpp"
#include "install_helper/transactions/os/restage_security.hpp"
#include "install_helper/transactions/process_start_identity.hpp"
#include "install_helper/transactions/windows_transaction_journal_error.hpp"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace ferrow::recovery {
namespace {

using transactions::UniqueHandle;
using JournalError = transactions::WindowsTransactionJournalError;
using JournalKind = transactions::WindowsTransactionJournalErrorKind;

bool isBusy(const JournalError& error) { return error.kind() == JournalKind::busy; }

// Opens an existing lock and holds it; a holder elsewhere is busy.
UniqueHandle openAndHoldLock(int parent, const std::string& name) {
  UniqueHandle lock = transactions::openRelative(
      parent, name,
      transactions::RelativeOpen{.access = transactions::RelativeAccess::readWrite,
                                 .kind = transactions::RelativeKind::nonDirectory});
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    throw JournalError(errno == EWOULDBLOCK ? JournalKind::busy : JournalKind::invalidData, "transaction lock is held",
                       errno);
  }
  return lock;
}

LockProbe probeExistingLock(int parent, const transactions::WindowsTransactionNames& names) {
  LockProbe probe;
  try {
    probe.lock = openAndHoldLock(parent, names.lockName);
  } catch (const JournalError& error) {
    probe.kind = isBusy(error) ? LockProbe::busy : LockProbe::unreadable;
    return probe;
  }
  switch (transactions::compareRelativeFileContent(probe.lock.get(), names.transactionId)) {
    case 0: probe.kind = LockProbe::held; break;
    case 1: probe.kind = LockProbe::otherTransaction; break;
    default: probe.kind = LockProbe::unreadable; break;
  }
  return probe;
}

}  // namespace

UniqueHandle openAuthoritativeParent(std::string_view path) {
  UniqueHandle parent;
  try {
    parent = transactions::openParentDirectory(path);
  } catch (const JournalError&) {
    throw;
  } catch (const std::exception& error) {
    if (std::string_view(error.what()).find("not a directory") != std::string_view::npos) {
      throw WindowsPersistentRecoveryError("persistent transaction parent is not authoritative");
    }
    throw WindowsPersistentRecoveryError("persistent transaction parent is unavailable");
  }
  if (!transactions::queryWindowsFileIdentity(parent.get()).directory) {
    throw WindowsPersistentRecoveryError("persistent transaction parent is not authoritative");
  }
  return parent;
}

std::optional<transactions::WindowsTransactionJournalRecord> loadBoundDirectoryJournal(
    const PersistentTransactionRecord& record) {
  const auto recorded = transactions::parseWindowsTransactionJournal(record.journalCanonical);
  const auto names = transactions::makeWindowsTransactionNames(recorded.targetName, record.transactionId);
  const UniqueHandle parent = openAuthoritativeParent(record.targetPathHint);
  if (!(transactions::queryWindowsFileIdentity(parent.get()) == recorded.parentIdentity)) {
    throw WindowsPersistentRecoveryError("persistent transaction journal is corrupt or torn");
  }
  transactions::WindowsTransactionJournal journal(parent.get(), names);
  std::optional<transactions::WindowsTransactionJournalRecord> durable = journal.loadDurable();
  if (!durable) return std::nullopt;
  if (!durable->equalsIgnoringState(recorded) || durable->schemaVersion != recorded.schemaVersion) {
    throw WindowsPersistentRecoveryError("persistent transaction journal binding changed");
  }
  if (record.recordState != "commitAccepted" && durable->state != transactions::WindowsTransactionJournalState::prepared) {
    throw WindowsPersistentRecoveryError("persistent transaction journal state is not monotonic");
  }
  return durable;
}

int inspectDirectoryCompletion(const PersistentTransactionRecord& record, const HelperPolicy& policy,
                               const RecoveryTrust& trust, bool ignoreLock, const RecoveryCallerProcess* caller) {
  const auto journal = transactions::parseWindowsTransactionJournal(record.journalCanonical);
  const auto names = transactions::makeWindowsTransactionNames(journal.targetName, record.transactionId);
  const UniqueHandle parent = openAuthoritativeParent(record.targetPathHint);
  if (!(transactions::queryWindowsFileIdentity(parent.get()) == journal.parentIdentity)) return undetermined;
  for (const std::string* leftover : {&names.preparedName, &names.backupName, &names.journalName, &names.journalNextName}) {
    if (transactions::relativeEntryExists(parent.get(), *leftover)) return undetermined;
  }
  if (!ignoreLock && transactions::relativeEntryExists(parent.get(), names.lockName)) return undetermined;
  if (!transactions::relativeEntryExists(parent.get(), names.targetName)) return undetermined;

  const auto openTarget = [&] {
    return transactions::openRelative(parent.get(), names.targetName,
                                      transactions::RelativeOpen{.kind = transactions::RelativeKind::directory});
  };
  const UniqueHandle target = openTarget();
  const transactions::WindowsFileIdentity targetIdentity = transactions::queryWindowsFileIdentity(target.get());
  const auto targetUnchanged = [&] {
    const UniqueHandle again = openTarget();
    return transactions::queryWindowsFileIdentity(again.get()) == targetIdentity;
  };

  const UniqueHandle stageParent =
      openAuthoritativeParent(journal.originalStageParentPath + "/" + journal.originalStageName);
  if (!(transactions::queryWindowsFileIdentity(stageParent.get()) == journal.stageParentIdentity)) return undetermined;
  const auto& expected = journal.expectedPayloadIdentity;

  if (transactions::relativeEntryExists(stageParent.get(), journal.originalStageName)) {
    // The new payload never moved: the previous target must be back, and still be an
    // installation of this package.
    if (!(targetIdentity == journal.targetIdentity)) return undetermined;
    if (!restoredApplicationHasInstallIdentity(parent.get(), journal, record, policy, trust, caller)) return undetermined;
    if (!targetUnchanged()) return undetermined;
    const UniqueHandle stage = transactions::openRelative(
        stageParent.get(), journal.originalStageName,
        transactions::RelativeOpen{.kind = transactions::RelativeKind::directory});
    if (!(transactions::queryWindowsFileIdentity(stage.get()) == journal.stageIdentity)) return undetermined;
    if (!payloadMatchesExpectedIdentity(stageParent.get(), journal.originalStageName, expected, trust.rootKeys)) {
      return undetermined;
    }
    return oldTargetInPlace;
  }
  if (!(targetIdentity == journal.stageIdentity)) return undetermined;
  if (!payloadMatchesExpectedIdentity(parent.get(), names.targetName, expected, trust.rootKeys)) return undetermined;
  if (!targetUnchanged()) return undetermined;
  return newTargetInPlace;
}

namespace {
LockProbe acquireRecoveryTransactionLockOnce(int parent, const transactions::WindowsTransactionNames& names,
                                             bool create);
}  // namespace

LockProbe acquireRecoveryTransactionLock(int parent, const transactions::WindowsTransactionNames& names, bool create) {
  // A lock that its holder removes between the look and the open was never there for this
  // probe: look again rather than call it unreadable.
  for (int round = 0; round < 3; ++round) {
    LockProbe probe = acquireRecoveryTransactionLockOnce(parent, names, create);
    if (probe.kind != LockProbe::unreadable || probe.lock.valid()) return probe;
    bool stillThere = true;
    try {
      stillThere = transactions::relativeEntryExists(parent, names.lockName);
    } catch (const std::exception&) {
      // Unreadable: the probe stands as it was.
      stillThere = true;
    }
    if (stillThere) return probe;
  }
  return acquireRecoveryTransactionLockOnce(parent, names, create);
}

namespace {

LockProbe acquireRecoveryTransactionLockOnce(int parent, const transactions::WindowsTransactionNames& names,
                                             bool create) {
  bool exists = false;
  try {
    exists = transactions::relativeEntryExists(parent, names.lockName);
  } catch (const JournalError& error) {
    LockProbe probe;
    probe.kind = isBusy(error) ? LockProbe::busy : LockProbe::unreadable;
    return probe;
  }
  if (exists) return probeExistingLock(parent, names);
  if (!create) return LockProbe{};

  UniqueHandle candidate;
  try {
    if (transactions::relativeEntryExists(parent, names.lockNextName)) {
      const UniqueHandle stale = openAndHoldLock(parent, names.lockNextName);
      transactions::deleteByHandle(stale.get(), parent, names.lockNextName);
      flushDirectoryDurably(parent);
    }
    candidate = transactions::openRelative(
        parent, names.lockNextName,
        transactions::RelativeOpen{.access = transactions::RelativeAccess::readWrite,
                                   .kind = transactions::RelativeKind::nonDirectory,
                                   .disposition = transactions::RelativeDisposition::create,
                                   .mode = 0600});
    if (::flock(candidate.get(), LOCK_EX | LOCK_NB) != 0) {
      throw JournalError(JournalKind::busy, "transaction lock is held", errno);
    }
    transactions::writeTransactionLockBinding(candidate.get(), names.transactionId);
    transactions::renameRelative(candidate.get(), parent, names.lockNextName, parent, names.lockName, false);
    flushDirectoryDurably(parent);
    return LockProbe{.kind = LockProbe::held, .lock = std::move(candidate), .created = true};
  } catch (const JournalError& error) {
    if (candidate.valid()) {
      try {
        transactions::deleteByHandle(candidate.get(), parent, names.lockNextName);
        flushDirectoryDurably(parent);
      } catch (const std::exception&) {
        helper::ignoreHelperFailure("a lock candidate left behind holds no lock; later attempts remove it");
      }
    }
    if (isBusy(error)) {
      LockProbe probe;
      probe.kind = LockProbe::busy;
      return probe;
    }
    // Another recovery may have made the lock in between: judge it as it stands now. With
    // no lock yet, that one is still creating it.
    bool lockExists = false;
    try {
      lockExists = transactions::relativeEntryExists(parent, names.lockName);
    } catch (const std::exception&) {
      // Unreadable: judged like no lock yet, one that another recovery is still creating.
      lockExists = false;
    }
    if (!lockExists) {
      LockProbe probe;
      probe.kind = LockProbe::busy;
      return probe;
    }
    return probeExistingLock(parent, names);
  }
}

}  // namespace

bool isExecutorAlive(const PersistentTransactionRecord& record) {
  const UniqueHandle process =
      openTransactionProcess(static_cast<std::uint32_t>(record.executorProcessId),
                             static_cast<std::uint64_t>(record.executorProcessStartIdentity), "executor");
  if (!process.valid()) return false;
  return transactions::processDescriptorRunning(process.get());
}

transactions::WindowsInnoExpectation innoCurrentVersionExpectation(const transactions::WindowsInnoJournalRecord& journal) {
  transactions::WindowsInnoExpectation expectation = journal.expectation();
  expectation.version = journal.currentVersion;
  expectation.buildNumber = journal.currentBuildNumber;
  expectation.install.installedExecutableSha256 = journal.currentExecutableSha256;
  return expectation;
}

void flushDirectoryDurably(int directory) {
  transactions::flushContainingDirectory(directory);
  transactions::flushVolumeDurabilityBarrier(directory);
}

}  // namespace ferrow::recovery
