#include "install_helper/recovery/windows_directory_journal_recovery.hpp"

#include "install_helper/transactions/os/relative_files.hpp"
#include "install_helper/transactions/windows_directory_transaction.hpp"
#include "install_helper/transactions/windows_transaction_journal_error.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

namespace ferrow::recovery {
namespace {

using namespace ferrow::transactions;
using Result = WindowsDirectoryJournalRecoveryResult;
using State = WindowsTransactionJournalState;
using JournalKind = WindowsTransactionJournalErrorKind;

// Thrown by a failed check inside a resolution; recover() turns it into manual action.
struct RecoveryRefused {};

[[noreturn]] void refuse() { throw RecoveryRefused{}; }

void requireRecovery(bool condition) {
  if (!condition) refuse();
}

UniqueHandle openChildDirectory(int directory, std::string_view name) {
  return openRelative(directory, name, RelativeOpen{.kind = RelativeKind::directory});
}

// The identity of a directory below `directory`, or nothing when the name is absent.
std::optional<WindowsFileIdentity> presentChild(int directory, std::string_view name) {
  try {
    const UniqueHandle child = openChildDirectory(directory, name);
    return queryWindowsFileIdentity(child.get());
  } catch (const WindowsTransactionJournalError& error) {
    if (error.systemError() == ENOENT) return std::nullopt;
    throw;
  }
}

bool childIs(int directory, std::string_view name, const WindowsFileIdentity& expected) {
  const std::optional<WindowsFileIdentity> identity = presentChild(directory, name);
  return identity && *identity == expected;
}

bool entryMissingOnlyForAbsence(const WindowsTransactionJournalError& error) {
  return error.systemError() == ENOENT || error.systemError() == ENOTDIR;
}

}  // namespace

std::string_view recoveryResultText(Result result) {
  switch (result) {
    case Result::completed: return "completed";
    case Result::rolledBack: return "rolledBack";
    case Result::journalAbsent: return "journalAbsent";
    case Result::recoveryRequired: return "recoveryRequired";
    case Result::manualActionRequired: return "manualActionRequired";
  }
  return "manualActionRequired";
}

UniqueHandle openRecoveryParent(const std::string& path) {
  UniqueHandle parent(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!parent.valid()) {
    if (errno == ENOTDIR || errno == ELOOP) throwJournal(JournalKind::rejectedObject, "recovery parent is not authoritative");
    throwJournal(JournalKind::invalidData, "recovery parent unavailable");
  }
  struct stat st {};
  if (::fstat(parent.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    throwJournal(JournalKind::rejectedObject, "recovery parent is not authoritative");
  }
  return parent;
}

WindowsDirectoryJournalRecovery::WindowsDirectoryJournalRecovery(
    std::string_view targetPath, std::string_view transactionId, ExpectedPayloadIdentity expectedPayload,
    WindowsInstallPayloadVerifier& payloadVerifier, WindowsProcessLivenessChecker& livenessChecker, bool commitAccepted,
    std::function<void(int)> onCleanupPending, std::function<void(int)> onTerminal, std::function<void()> beforeRecovery,
    bool volumeBarrier, WindowsTransactionFaultInjector* faultInjector)
    : expectedPayload_(std::move(expectedPayload)),
      payloadVerifier_(payloadVerifier),
      livenessChecker_(livenessChecker),
      commitAccepted_(commitAccepted),
      onCleanupPending_(std::move(onCleanupPending)),
      onTerminal_(std::move(onTerminal)),
      beforeRecovery_(std::move(beforeRecovery)),
      volumeBarrier_(volumeBarrier),
      faultInjector_(faultInjector) {
  const SplitTransactionPath split = splitTransactionPath(targetPath);
  targetPath_ = split.parent == "/" ? "/" + split.leaf : split.parent + "/" + split.leaf;
  parentPath_ = split.parent;
  names_ = makeWindowsTransactionNames(split.leaf, transactionId);
}

void WindowsDirectoryJournalRecovery::point(int number) {
  if (faultInjector_ != nullptr) faultInjector_->reachFaultPoint(number);
}

void WindowsDirectoryJournalRecovery::flushRecoveryDirectory(int directory) {
  flushContainingDirectory(directory);
  if (volumeBarrier_) flushVolumeDurabilityBarrier(directory);
}

bool WindowsDirectoryJournalRecovery::payloadMatches(int directory, std::string_view name) {
  try {
    const ExpectedPayloadIdentity proved = payloadVerifier_.verify(directory, name);
    payloadVerifier_.releaseRetainedHandles();
    const ExpectedPayloadIdentity& e = expectedPayload_;
    return proved == e && !e.packageId.empty() && !e.authenticodePublisher.empty() &&
           !e.packageIdentitySha256.empty() && !e.stageProvenanceSha256.empty() && !e.artifactSha256.empty() &&
           !e.executableRelativePath.empty() && !e.executableSha256.empty();
  } catch (...) {
    return false;
  }
}

WindowsDirectoryJournalRecoveryResult WindowsDirectoryJournalRecovery::recover() {
  Result result = Result::manualActionRequired;
  try {
    result = run();
  } catch (...) {
    result = Result::manualActionRequired;
  }
  lock_.reset();
  return result;
}

WindowsDirectoryJournalRecoveryResult WindowsDirectoryJournalRecovery::run() {
  const UniqueHandle parentHandle = openRecoveryParent(parentPath_);
  const int parent = parentHandle.get();
  const bool journalSeen = relativeEntryExists(parent, names_.journalName);
  const bool candidateSeen = relativeEntryExists(parent, names_.journalNextName);

  try {
    lock_ = openRelative(parent, names_.lockName,
                         RelativeOpen{.access = RelativeAccess::readWrite, .kind = RelativeKind::nonDirectory});
  } catch (const WindowsTransactionJournalError& error) {
    if (error.kind() == JournalKind::busy) return Result::recoveryRequired;
    if (journalSeen || candidateSeen || !entryMissingOnlyForAbsence(error)) return Result::manualActionRequired;
    return Result::journalAbsent;
  }
  if (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
    return errno == EWOULDBLOCK ? Result::recoveryRequired : Result::manualActionRequired;
  }
  // The holder may have deleted the lock between our open and our flock; only the file that
  // still carries the lock's name excludes others.
  {
    UniqueHandle named;
    try {
      named = openRelative(parent, names_.lockName, RelativeOpen{.kind = RelativeKind::nonDirectory});
    } catch (const WindowsTransactionJournalError&) {
      return Result::recoveryRequired;
    }
    if (!(queryWindowsFileIdentity(named.get()) == queryWindowsFileIdentity(lock_.get()))) {
      return Result::recoveryRequired;
    }
  }
  if (!fileHasExactContent(lock_.get(), names_.transactionId)) return Result::manualActionRequired;

  WindowsTransactionJournal journal(parent, names_, faultInjector_);
  std::optional<WindowsTransactionJournalRecord> record = journal.loadDurable();
  if (!record) {
    // Decided on what the load left: a torn first candidate it discarded is no leftover.
    const bool leftovers = relativeEntryExists(parent, names_.journalName) ||
                           relativeEntryExists(parent, names_.journalNextName) ||
                           relativeEntryExists(parent, names_.preparedName) ||
                           relativeEntryExists(parent, names_.backupName);
    if (leftovers || !relativeEntryExists(parent, names_.targetName)) return Result::manualActionRequired;
    deleteByHandle(lock_.get(), parent, names_.lockName);
    lock_.reset();
    flushRecoveryDirectory(parent);
    return Result::journalAbsent;
  }
  if (livenessChecker_.isAlive(record->ownerProcessId, record->ownerProcessStartIdentity)) {
    return Result::recoveryRequired;
  }
  if (beforeRecovery_) beforeRecovery_();

  const bool common = record->schemaVersion == 2 && record->transactionId == names_.transactionId &&
                      record->targetName == names_.targetName && record->preparedName == names_.preparedName &&
                      record->backupName == names_.backupName && record->lockName == names_.lockName &&
                      record->expectedPayloadIdentity == expectedPayload_ &&
                      queryWindowsFileIdentity(parent) == record->parentIdentity &&
                      record->state != State::manualActionRequired;
  if (!common) return Result::manualActionRequired;
  try {
    return commitAccepted_ ? resolveCommitted(parent, journal, *record) : resolveUncommitted(parent, journal, *record);
  } catch (const RecoveryRefused&) {
    return Result::manualActionRequired;
  }
}

WindowsDirectoryJournalRecoveryResult WindowsDirectoryJournalRecovery::resolveCommitted(
    int parent, WindowsTransactionJournal& journal, WindowsTransactionJournalRecord& record) {
  const UniqueHandle stageParent = openRecoveryParent(record.originalStageParentPath);
  requireRecovery(queryWindowsFileIdentity(stageParent.get()) == record.stageParentIdentity);
  const std::string& stageName = record.originalStageName;
  bool t = presentChild(parent, names_.targetName).has_value();
  bool s = presentChild(stageParent.get(), stageName).has_value();
  bool p = presentChild(parent, names_.preparedName).has_value();
  bool b = presentChild(parent, names_.backupName).has_value();

  auto persist = [&](State state) {
    record.state = state;
    journal.persist(record);
    flushRecoveryDirectory(parent);
  };
  auto checkBackup = [&] { requireRecovery(childIs(parent, names_.backupName, record.targetIdentity)); };
  auto moveStageToPrepared = [&] {
    requireRecovery(childIs(stageParent.get(), stageName, record.stageIdentity));
    requireRecovery(payloadMatches(stageParent.get(), stageName));
    const UniqueHandle stage = openChildDirectory(stageParent.get(), stageName);
    renameRelative(stage.get(), stageParent.get(), stageName, parent, names_.preparedName, false);
    flushRecoveryDirectory(stageParent.get());
    flushRecoveryDirectory(parent);
    point(40);
    s = false;
    p = true;
  };
  auto moveTargetToBackup = [&] {
    // The new version is proved before the old one is moved aside: a prepared tree that no
    // longer verifies must leave the installed application where it is.
    requireRecovery(childIs(parent, names_.preparedName, record.stageIdentity));
    requireRecovery(payloadMatches(parent, names_.preparedName));
    requireRecovery(childIs(parent, names_.targetName, record.targetIdentity));
    const UniqueHandle target = openChildDirectory(parent, names_.targetName);
    renameRelative(target.get(), parent, names_.targetName, parent, names_.backupName, false);
    flushRecoveryDirectory(parent);
    point(41);
    persist(State::backupCreated);
    t = false;
    b = true;
  };
  auto movePreparedToTarget = [&] {
    requireRecovery(childIs(parent, names_.preparedName, record.stageIdentity));
    requireRecovery(payloadMatches(parent, names_.preparedName));
    const UniqueHandle prepared = openChildDirectory(parent, names_.preparedName);
    renameRelative(prepared.get(), parent, names_.preparedName, parent, names_.targetName, false);
    flushRecoveryDirectory(parent);
    point(42);
    persist(State::targetActivated);
    p = false;
    t = true;
  };

  const State state = record.state;
  if (state == State::prepared && t && s && !p && !b) {
    moveStageToPrepared();
    moveTargetToBackup();
    movePreparedToTarget();
  } else if (state == State::prepared && t && !s && p && !b) {
    moveTargetToBackup();
    movePreparedToTarget();
  } else if (state == State::prepared && !t && !s && p && b) {
    checkBackup();
    persist(State::backupCreated);
    movePreparedToTarget();
  } else if (state == State::backupCreated && !t && !s && p && b) {
    checkBackup();
    movePreparedToTarget();
  } else if ((state == State::backupCreated || state == State::targetActivated || state == State::completed) && t &&
             !s && !p && b) {
    checkBackup();
  } else if (state == State::completed && t && !s && !p && !b) {
  } else {
    return Result::manualActionRequired;
  }

  requireRecovery(childIs(parent, names_.targetName, record.stageIdentity));
  requireRecovery(payloadMatches(parent, names_.targetName));
  if (b) {
    checkBackup();
    if (record.state != State::completed) {
      persist(State::targetActivated);
      persist(State::completed);
    }
    verifyChildIdentityAndFlushParent(parent, names_.backupName, record.targetIdentity);
    flushRecoveryDirectory(parent);
    point(43);
  }
  return finish(parent, journal, 0);
}

WindowsDirectoryJournalRecoveryResult WindowsDirectoryJournalRecovery::resolveUncommitted(
    int parent, WindowsTransactionJournal& journal, const WindowsTransactionJournalRecord& record) {
  requireRecovery(record.state == State::prepared);
  const UniqueHandle stageParent = openRecoveryParent(record.originalStageParentPath);
  requireRecovery(queryWindowsFileIdentity(stageParent.get()) == record.stageParentIdentity);
  const std::string& stageName = record.originalStageName;
  const bool s = presentChild(stageParent.get(), stageName).has_value();
  const bool p = presentChild(parent, names_.preparedName).has_value();
  requireRecovery(presentChild(parent, names_.targetName).has_value());
  requireRecovery(!presentChild(parent, names_.backupName).has_value());
  requireRecovery(s != p);
  requireRecovery(childIs(parent, names_.targetName, record.targetIdentity));
  if (p) {
    requireRecovery(childIs(parent, names_.preparedName, record.stageIdentity));
    requireRecovery(payloadMatches(parent, names_.preparedName));
    const UniqueHandle prepared = openChildDirectory(parent, names_.preparedName);
    renameRelative(prepared.get(), parent, names_.preparedName, stageParent.get(), stageName, false);
    flushRecoveryDirectory(parent);
    flushRecoveryDirectory(stageParent.get());
    point(46);
  }
  requireRecovery(childIs(stageParent.get(), stageName, record.stageIdentity));
  requireRecovery(payloadMatches(stageParent.get(), stageName));
  requireRecovery(childIs(parent, names_.targetName, record.targetIdentity));
  return finish(parent, journal, 1);
}

WindowsDirectoryJournalRecoveryResult WindowsDirectoryJournalRecovery::finish(int parent,
                                                                              WindowsTransactionJournal& journal,
                                                                              int direction) {
  journal.remove();
  flushRecoveryDirectory(parent);
  point(44);
  if (onCleanupPending_) onCleanupPending_(direction);
  deleteByHandle(lock_.get(), parent, names_.lockName);
  lock_.reset();
  flushRecoveryDirectory(parent);
  point(45);
  if (onTerminal_) onTerminal_(direction);
  return direction == 0 ? Result::completed : Result::rolledBack;
}

}  // namespace ferrow::recovery
