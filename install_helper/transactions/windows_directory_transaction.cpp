#include "install_helper/transactions/windows_directory_transaction.hpp"

#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/transactions/archive_restage.hpp"
#include "install_helper/transactions/process_start_identity.hpp"
#include "install_helper/transactions/windows_transaction_journal_error.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace ferrow::transactions {
namespace {

using TxKind = WindowsFileTransactionErrorKind;
using State = WindowsTransactionJournalState;

[[noreturn]] void transactionFail(TxKind kind, const std::string& message) { throwWindowsFileTransactionError(kind, message); }

// Reports helper event 1000 + phase once when the guarded work ends by an exception.
class TransactionEventGuard {
 public:
  explicit TransactionEventGuard(int phase) : phase_(phase) {}
  TransactionEventGuard(const TransactionEventGuard&) = delete;
  TransactionEventGuard& operator=(const TransactionEventGuard&) = delete;
  ~TransactionEventGuard() {
    if (std::uncaught_exceptions() > exceptionsAtStart_) helper::reportWindowsHelperEvent(static_cast<std::size_t>(phase_));
  }
  void phase(int phase) { phase_ = phase; }

 private:
  int phase_;
  int exceptionsAtStart_ = std::uncaught_exceptions();
};

// Runs `body` as one reported stage: `failure` when it throws, `success` when it returns.
template <typename Body>
void reportedStage(int start, int success, int failure, Body&& body) {
  helper::reportWindowsHelperEvent(static_cast<std::size_t>(start));
  try {
    body();
  } catch (...) {
    helper::reportWindowsHelperEvent(static_cast<std::size_t>(failure));
    throw;
  }
  helper::reportWindowsHelperEvent(static_cast<std::size_t>(success));
}

UniqueHandle pinDuplicate(int authority, const char* message) {
  if (authority < 0) {
    helper::reportWindowsHelperEvent(36);
    transactionFail(TxKind::invalidRequest, message);
  }
  UniqueHandle duplicate(::fcntl(authority, F_DUPFD_CLOEXEC, 0));
  if (!duplicate.valid()) {
    helper::reportWindowsHelperEvent(36);
    transactionFail(TxKind::invalidRequest, message);
  }
  return duplicate;
}

bool isTransactionNameCharacterAllowed(char c) {
  switch (c) {
    case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|': case '\0':
      return false;
    default:
      return true;
  }
}

// Opens a directory by path without following a final link; its identity must be `expected`.
void verifyDirectoryPath(const std::string& path, const WindowsFileIdentity& expected, TxKind changedKind,
                         const char* changedMessage) {
  const UniqueHandle directory(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!directory.valid()) transactionFail(TxKind::invalidRequest, "target parent open failed");
  struct stat st {};
  if (::fstat(directory.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    transactionFail(TxKind::invalidRequest, "target parent is not a non-reparse directory");
  }
  WindowsFileIdentity identity;
  try {
    identity = queryWindowsFileIdentity(directory.get());
  } catch (const std::exception&) {
    transactionFail(TxKind::invalidRequest, "target parent is not a non-reparse directory");
  }
  if (!(identity == expected)) transactionFail(changedKind, changedMessage);
}

UniqueHandle openDirectoryBelow(int parent, std::string_view name) {
  return openRelative(parent, name, RelativeOpen{.kind = RelativeKind::directory});
}

}  // namespace

SplitTransactionPath splitTransactionPath(std::string_view path) {
  std::string text(path);
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const std::filesystem::path normal = std::filesystem::absolute(std::filesystem::path(text)).lexically_normal();
  std::string parent = normal.parent_path().string();
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  return {parent, normal.filename().string()};
}

WindowsDirectoryTransaction::WindowsDirectoryTransaction(
    std::string_view targetPath, std::string_view stagePath, std::string_view transactionId,
    std::uint32_t ownerProcessId, ExpectedPayloadIdentity expectedPayloadIdentity,
    WindowsInstallPayloadVerifier& payloadVerifier, int parentAuthority, int stageRootAuthority,
    WindowsTransactionFaultInjector* faultInjector, WindowsTransactionCompletionCallbacks completionCallbacks,
    std::optional<std::uint64_t> ownerProcessStartIdentity, std::function<void(int)> directoryFlushed,
    std::function<void()> beforeStageActivation)
    : payloadVerifier_(payloadVerifier),
      faultInjector_(faultInjector != nullptr ? *faultInjector : defaultFaultInjector_) {
  const SplitTransactionPath target = splitTransactionPath(targetPath);
  const SplitTransactionPath stage = splitTransactionPath(stagePath);
  targetParentPath_ = target.parent;
  stageParentPath_ = stage.parent;
  stageName_ = stage.leaf;
  names_ = makeWindowsTransactionNames(target.leaf, transactionId);
  ownerProcessId_ = ownerProcessId;
  ownerProcessStartIdentity_ =
      ownerProcessStartIdentity ? *ownerProcessStartIdentity : captureOwnerProcessIdentity(ownerProcessId);
  expectedPayloadIdentity_ = std::move(expectedPayloadIdentity);
  callbacks_ = std::move(completionCallbacks);
  directoryFlushed_ = std::move(directoryFlushed);
  beforeStageActivation_ = std::move(beforeStageActivation);
  targetParent_ = pinDuplicate(parentAuthority, "pinned target parent is invalid");
  stageParent_ = pinDuplicate(parentAuthority, "pinned stage parent is invalid");
  stageRoot_ = pinDuplicate(stageRootAuthority, "pinned stage root is invalid");

  TransactionEventGuard guard(30);
  bool nameAllowed = !stageName_.empty() && stageName_ != names_.targetName && stageParentPath_ == targetParentPath_;
  for (char c : stageName_) nameAllowed = nameAllowed && isTransactionNameCharacterAllowed(c);
  if (!nameAllowed) transactionFail(TxKind::invalidRequest, "alternateDataStreamRejected");

  targetParentIdentity_ = queryWindowsFileIdentity(targetParent_.get());
  stageParentIdentity_ = queryWindowsFileIdentity(stageParent_.get());
  guard.phase(29);
  if (!(targetParentIdentity_ == stageParentIdentity_)) {
    transactionFail(TxKind::stageIdentityChanged, "pinned target and stage parent identities differ");
  }
  guard.phase(30);
  verifyTargetParentPath();
  guard.phase(29);
  verifyStageParentPath();

  guard.phase(35);
  target_ = openDirectoryBelow(targetParent_.get(), names_.targetName);
  targetIdentity_ = queryWindowsFileIdentity(target_.get());

  guard.phase(36);
  stageIdentity_ = queryWindowsFileIdentity(stageRoot_.get());
  if (!stageIdentity_.directory) transactionFail(TxKind::stageIdentityChanged, "pinned stage root is not a directory");
  {
    const UniqueHandle named = openDirectoryBelow(stageParent_.get(), stageName_);
    if (!(queryWindowsFileIdentity(named.get()) == stageIdentity_)) {
      transactionFail(TxKind::stageIdentityChanged, "pinned stage locator does not name the retained root");
    }
  }
  if (stageIdentity_.volumeSerial != targetIdentity_.volumeSerial) {
    transactionFail(TxKind::crossVolume, "stage and target must share a volume");
  }

  guard.phase(46);
  verifyPayloadIdentity(stageParent_.get(), stageName_);

  guard.phase(35);
  journalRecord_.transactionId = names_.transactionId;
  journalRecord_.ownerProcessId = ownerProcessId_;
  journalRecord_.ownerProcessStartIdentity = ownerProcessStartIdentity_;
  journalRecord_.targetName = names_.targetName;
  journalRecord_.originalStageParentPath = stageParentPath_;
  journalRecord_.originalStageName = stageName_;
  journalRecord_.preparedName = names_.preparedName;
  journalRecord_.backupName = names_.backupName;
  journalRecord_.lockName = names_.lockName;
  journalRecord_.parentIdentity = targetParentIdentity_;
  journalRecord_.stageParentIdentity = stageParentIdentity_;
  journalRecord_.targetIdentity = targetIdentity_;
  journalRecord_.stageIdentity = stageIdentity_;
  journalRecord_.expectedPayloadIdentity = expectedPayloadIdentity_;
  journalRecord_.state = State::prepared;

  for (const std::string* name : {&names_.preparedName, &names_.backupName, &names_.journalName,
                                  &names_.journalNextName, &names_.lockNextName}) {
    if (relativeEntryExists(targetParent_.get(), *name)) {
      transactionFail(TxKind::artifactCollision, "derived transaction artifact already exists");
    }
  }
}

WindowsDirectoryTransaction::~WindowsDirectoryTransaction() {
  bool release = completed_;
  if (!release && !journalDurable_ && lock_.valid()) {
    try {
      release = !relativeEntryExists(targetParent_.get(), names_.journalName) &&
                !relativeEntryExists(targetParent_.get(), names_.journalNextName);
    } catch (const std::exception&) {
      release = false;  // unknown: the lock must stay
    }
  }
  if (release) releaseTransactionLockAtTeardown();
}

void WindowsDirectoryTransaction::verifyTargetParentPath() const {
  verifyDirectoryPath(targetParentPath_, targetParentIdentity_, TxKind::targetParentChanged,
                      "target parent path identity changed");
}

void WindowsDirectoryTransaction::verifyStageParentPath() const {
  verifyDirectoryPath(stageParentPath_, stageParentIdentity_, TxKind::stageIdentityChanged,
                      "stage parent path identity changed");
}

void WindowsDirectoryTransaction::verifyRetainedIdentity(int directory, std::string_view name,
                                                         const WindowsFileIdentity& expected, TxKind kind) const {
  WindowsFileIdentity identity;
  try {
    const UniqueHandle object = openDirectoryBelow(directory, name);
    identity = queryWindowsFileIdentity(object.get());
  } catch (const WindowsFileTransactionError&) {
    throw;
  } catch (const std::exception&) {
    transactionFail(kind, "retained identity unavailable");
  }
  if (!(identity == expected)) transactionFail(kind, "retained identity changed");
}

void WindowsDirectoryTransaction::verifyPayloadIdentity(int directory, std::string_view name) {
  ExpectedPayloadIdentity proved;
  try {
    proved = payloadVerifier_.verify(directory, name);
  } catch (const WindowsFileTransactionError&) {
    throw;
  } catch (const std::exception&) {
    transactionFail(TxKind::payloadIdentityChanged, "payload verification failed");
  }
  if (!(proved == expectedPayloadIdentity_)) transactionFail(TxKind::payloadIdentityChanged, "payload identity changed");
}

void WindowsDirectoryTransaction::durableRename(int handle, std::string_view fromName, std::string_view newName,
                                                int pointBefore, int pointRenamed, int pointFlushed) {
  try {
    faultInjector_.reachFaultPoint(pointBefore);
    renameRelative(handle, targetParent_.get(), fromName, targetParent_.get(), newName, false);
    faultInjector_.reachFaultPoint(pointRenamed);
    flushContainingDirectory(targetParent_.get());
    if (directoryFlushed_) directoryFlushed_(targetParent_.get());
    faultInjector_.reachFaultPoint(pointFlushed);
  } catch (const WindowsFileTransactionError&) {
    throw;
  } catch (const WindowsTransactionJournalError& error) {
    throwWindowsFileTransactionErrorWithLastError("handle-relative durable rename failed", error.systemError());
  } catch (const std::exception&) {
    throwWindowsFileTransactionErrorWithLastError("handle-relative durable rename failed", errno);
  }
}

void WindowsDirectoryTransaction::flushDirectory(int directory) {
  flushContainingDirectory(directory);
  if (directoryFlushed_) directoryFlushed_(directory);
}

void WindowsDirectoryTransaction::acquireTargetLock() {
  const int parent = targetParent_.get();
  try {
    UniqueHandle candidate = openRelative(parent, names_.lockNextName,
                                          RelativeOpen{.access = RelativeAccess::readWrite,
                                                       .kind = RelativeKind::nonDirectory,
                                                       .disposition = RelativeDisposition::create,
                                                       .mode = 0600});
    try {
      // Locked before it gets the lock's name, so the name never stands unheld while we live.
      if (::flock(candidate.get(), LOCK_EX | LOCK_NB) != 0) throwJournalSystemError(errno, "transaction lock is held");
      writeTransactionLockBinding(candidate.get(), names_.transactionId);
      renameRelative(candidate.get(), parent, names_.lockNextName, parent, names_.lockName, false);
      flushContainingDirectory(parent);
      if (directoryFlushed_) directoryFlushed_(parent);
    } catch (...) {
      const int code = errno;
      try {
        deleteByHandle(candidate.get(), parent, names_.lockNextName);
        candidate.reset();
        flushDirectory(parent);
      } catch (const std::exception&) {
        helper::ignoreHelperFailure(
            "a lock candidate left behind holds no lock; the failure that stopped the lock is reported");
      }
      errno = code;
      throw;
    }
    lock_ = std::move(candidate);
  } catch (const WindowsTransactionJournalError& error) {
    throwWindowsFileTransactionErrorWithLastError(std::string("exclusive target lock acquisition failed: ") + error.what(),
                                                  error.systemError());
  }
}

void WindowsDirectoryTransaction::releaseTransactionLock() {
  if (!lock_.valid()) transactionFail(TxKind::systemFailure, "transaction lock is unavailable for release");
  deleteByHandle(lock_.get(), targetParent_.get(), names_.lockName);
  lock_.reset();
  flushDirectory(targetParent_.get());
}

void WindowsDirectoryTransaction::releaseTransactionLockAtTeardown() noexcept {
  if (!lock_.valid()) return;
  try {
    deleteByHandle(lock_.get(), targetParent_.get(), names_.lockName);
    lock_.reset();
    if (targetParent_.valid()) flushContainingDirectory(targetParent_.get());
  } catch (...) {
    helper::ignoreHelperFailure("a lock name left behind holds no lock once its handle closes");
  }
  lock_.reset();
}

void WindowsDirectoryTransaction::persistJournal() { journal_->persist(journalRecord_); }

void WindowsDirectoryTransaction::prepare() {
  TransactionEventGuard guard(30);
  if (prepared_ || cancelled_ || completed_) transactionFail(TxKind::invalidRequest, "transaction cannot be prepared twice");
  guard.phase(29);
  verifyTargetParentPath();
  guard.phase(30);
  verifyStageParentPath();

  guard.phase(36);
  verifyRetainedIdentity(stageParent_.get(), stageName_, stageIdentity_, TxKind::stageIdentityChanged);
  guard.phase(46);
  verifyPayloadIdentity(stageParent_.get(), stageName_);
  guard.phase(35);
  verifyRetainedIdentity(targetParent_.get(), names_.targetName, targetIdentity_, TxKind::targetIdentityChanged);

  guard.phase(34);
  for (const std::string* name : {&names_.preparedName, &names_.backupName, &names_.journalName,
                                  &names_.journalNextName, &names_.lockNextName}) {
    if (relativeEntryExists(targetParent_.get(), *name)) {
      transactionFail(TxKind::artifactCollision, "derived transaction artifact already exists");
    }
  }

  guard.phase(36);
  acquireTargetLock();
  journal_ = std::make_unique<WindowsTransactionJournal>(targetParent_.get(), names_, &faultInjector_);

  guard.phase(30);
  // From the first byte of the journal on, disposal keeps the lock for the recovery.
  persistJournal();
  flushDirectory(targetParent_.get());
  journalDurable_ = true;

  guard.phase(29);
  verifyStageParentPath();
  guard.phase(36);
  verifyRetainedIdentity(stageParent_.get(), stageName_, stageIdentity_, TxKind::stageIdentityChanged);
  guard.phase(46);
  verifyPayloadIdentity(stageParent_.get(), stageName_);

  guard.phase(35);
  payloadVerifier_.releaseRetainedHandles();
  if (beforeStageActivation_) beforeStageActivation_();

  guard.phase(36);
  durableRename(stageRoot_.get(), stageName_, names_.preparedName, 2, 3, 4);
  prepared_ = true;
}

void WindowsDirectoryTransaction::acceptCommit() {
  if (!prepared_ || !journalDurable_ || cancelled_ || completed_ || commitAccepted_) {
    transactionFail(TxKind::invalidRequest, "transaction cannot accept commit in its current state");
  }
  persistJournal();
  flushDirectory(targetParent_.get());
  commitAccepted_ = true;
}

int WindowsDirectoryTransaction::commit() {
  if (!prepared_ || !journalDurable_ || cancelled_ || completed_) {
    transactionFail(TxKind::invalidRequest, "transaction is not prepared for commit");
  }
  const int parent = targetParent_.get();
  verifyRetainedIdentity(parent, names_.preparedName, stageIdentity_, TxKind::stageIdentityChanged);
  verifyPayloadIdentity(parent, names_.preparedName);
  payloadVerifier_.releaseRetainedHandles();
  verifyTargetParentPath();

  target_.reset();
  {
    UniqueHandle reopened;
    WindowsFileIdentity identity;
    try {
      reopened = openDirectoryBelow(parent, names_.targetName);
      identity = queryWindowsFileIdentity(reopened.get());
    } catch (const std::exception&) {
      transactionFail(TxKind::targetIdentityChanged, "target identity changed before mutation");
    }
    if (!(identity == targetIdentity_)) transactionFail(TxKind::targetIdentityChanged, "target identity changed before mutation");
    target_ = std::move(reopened);
  }
  verifyRetainedIdentity(parent, names_.targetName, targetIdentity_, TxKind::targetIdentityChanged);

  reportedStage(4, 5, 6, [&] {
    durableRename(target_.get(), names_.targetName, names_.backupName, 5, 6, 7);
    journalRecord_.state = State::backupCreated;
    persistJournal();
    flushDirectory(parent);
  });

  verifyRetainedIdentity(parent, names_.preparedName, stageIdentity_, TxKind::stageIdentityChanged);
  verifyPayloadIdentity(parent, names_.preparedName);
  payloadVerifier_.releaseRetainedHandles();

  reportedStage(7, 8, 9, [&] {
    durableRename(stageRoot_.get(), names_.preparedName, names_.targetName, 10, 11, 12);
    journalRecord_.state = State::targetActivated;
    persistJournal();
    flushDirectory(parent);
  });

  verifyRetainedIdentity(parent, names_.targetName, stageIdentity_, TxKind::stageIdentityChanged);
  verifyPayloadIdentity(parent, names_.targetName);
  payloadVerifier_.releaseRetainedHandles();

  journalRecord_.state = State::completed;
  persistJournal();
  flushDirectory(parent);

  reportedStage(13, 14, 15, [&] {
    target_.reset();
    verifyChildIdentityAndFlushParent(parent, names_.backupName, targetIdentity_);
    flushDirectory(parent);
    journal_->remove();
    flushDirectory(parent);
    if (callbacks_.beforeCommitLockRelease) callbacks_.beforeCommitLockRelease();
    releaseTransactionLock();
    if (callbacks_.afterCommitLockRelease) callbacks_.afterCommitLockRelease();
    completed_ = true;
    flushDirectory(parent);
  });
  return 0;
}

void WindowsDirectoryTransaction::cancel() {
  if (!prepared_ || !journalDurable_ || cancelled_ || completed_) {
    transactionFail(TxKind::invalidRequest, "transaction is not a cancellable prepared transaction");
  }
  reportedStage(10, 11, 12, [&] {
    const int parent = targetParent_.get();
    verifyTargetParentPath();
    verifyStageParentPath();
    verifyRetainedIdentity(parent, names_.preparedName, stageIdentity_, TxKind::stageIdentityChanged);
    verifyPayloadIdentity(parent, names_.preparedName);
    payloadVerifier_.releaseRetainedHandles();
    verifyRetainedIdentity(parent, names_.targetName, targetIdentity_, TxKind::targetIdentityChanged);
    renameRelative(stageRoot_.get(), parent, names_.preparedName, stageParent_.get(), stageName_, false);
    flushDirectory(stageParent_.get());
    verifyRetainedIdentity(stageParent_.get(), stageName_, stageIdentity_, TxKind::stageIdentityChanged);
    verifyPayloadIdentity(stageParent_.get(), stageName_);
    verifyRetainedIdentity(parent, names_.targetName, targetIdentity_, TxKind::targetIdentityChanged);
    journal_->remove();
    flushDirectory(parent);
    if (callbacks_.beforeCancelLockRelease) callbacks_.beforeCancelLockRelease();
    releaseTransactionLock();
    if (callbacks_.afterCancelLockRelease) callbacks_.afterCancelLockRelease();
    cancelled_ = true;
    journalDurable_ = false;
    flushDirectory(parent);
  });
}

std::string WindowsDirectoryTransaction::initialJournalSnapshot() const {
  if (prepared_ || cancelled_ || completed_ || journalDurable_) {
    transactionFail(TxKind::invalidRequest, "initial journal snapshot is unavailable");
  }
  return journalRecord_.toCanonicalJson();
}

std::string WindowsDirectoryTransaction::preparedJournalSnapshot() const {
  if (!prepared_ || !journalDurable_ || cancelled_) transactionFail(TxKind::invalidRequest, "prepared journal is unavailable");
  return journalRecord_.toCanonicalJson();
}

}  // namespace ferrow::transactions

namespace ferrow::transactions {

std::string restageResultPath(const std::unique_ptr<ArchiveRestageResult>& result) {
  if (!result) throwWindowsArchiveRestageError("archive restage result is empty");
  return result->rootPath;
}

int restageParentAuthority(const std::unique_ptr<ArchiveRestageResult>& result) {
  if (!result || !result->parent.valid()) throwWindowsArchiveRestageError("archive restage parent authority is empty");
  return result->parent.get();
}

int restageRootAuthority(const std::unique_ptr<ArchiveRestageResult>& result) {
  if (!result || !result->root.valid()) throwWindowsArchiveRestageError("archive restage root authority is empty");
  return result->root.get();
}

std::string restagePayloadSealDigest(const std::unique_ptr<ArchiveRestageResult>& result) {
  if (!result) throwWindowsArchiveRestageError("archive restage result is empty");
  return result->sealSha256;
}

const helper::StagedInventory& restagePayloadInventory(const std::unique_ptr<ArchiveRestageResult>& result) {
  if (!result) throwWindowsArchiveRestageError("archive restage result is empty");
  return result->entries;
}

}  // namespace ferrow::transactions
