#include "install_helper/recovery/windows_persistent_transaction_store.hpp"

#include "install_helper/recovery/persistent_recovery_error.hpp"
#include "install_helper/recovery/portable_transaction_index.hpp"
#include "install_helper/recovery/portable_user_storage.hpp"
#include "install_helper/recovery/process_liveness.hpp"
#include "install_helper/runtime/helper_endpoint_record.hpp"
#include "install_helper/transactions/os/relative_files.hpp"
#include "install_helper/transactions/os/restage_security.hpp"
#include "platform/crypto/sha256.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace ferrow::recovery {
namespace {

using transactions::UniqueHandle;
using Error = WindowsPersistentRecoveryError;

constexpr std::chrono::milliseconds kClaimWait{30'000};
constexpr std::chrono::milliseconds kClaimPoll{10};

class SystemClaimClock final : public ClaimClock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleepFor(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

bool oneOfTexts(std::string_view value, std::initializer_list<std::string_view> options) {
  for (std::string_view option : options) {
    if (value == option) return true;
  }
  return false;
}

// Root's alone: owned by uid 0, full rights for the owner, nothing writable by group or
// world, no ACL, and a caller that is root itself could write it.
void verifyProtectedObject(int fd, std::optional<uid_t> callerUid) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) throw Error("persistent index security descriptor is unavailable");
  if (st.st_uid != 0) throw Error("persistent index owner or DACL protection is invalid");
  if (::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) >= 0 ||
      (S_ISDIR(st.st_mode) && ::fgetxattr(fd, "system.posix_acl_default", nullptr, 0) >= 0) ||
      (st.st_mode & 0022) != 0) {
    throw Error("persistent index DACL grants untrusted write authority");
  }
  const mode_t full = S_ISDIR(st.st_mode) ? 0700 : 0600;
  if ((st.st_mode & full) != full) throw Error("persistent index trusted principals lack full control");
  if (callerUid && *callerUid == 0) throw Error("persistent index is writable by the named-pipe caller");
}

UniqueHandle openProtectedChild(int parent, std::string_view name, bool directory) {
  return transactions::openRelative(
      parent, name,
      transactions::RelativeOpen{.kind = directory ? transactions::RelativeKind::directory
                                                   : transactions::RelativeKind::nonDirectory});
}

std::optional<std::string> readProtectedFile(int folder, std::string_view name, std::size_t limit,
                                             std::optional<uid_t> callerUid, const char* invalid) {
  if (!transactions::relativeEntryExists(folder, name)) return std::nullopt;
  const UniqueHandle file = openProtectedChild(folder, name, false);
  transactions::queryWindowsFileIdentity(file.get());
  verifyProtectedObject(file.get(), callerUid);
  std::string text;
  try {
    text = transactions::readWholeFile(file.get(), limit);
  } catch (const std::exception&) {
    throw Error(invalid);
  }
  if (text.empty()) throw Error(invalid);
  return text;
}

void writeProtectedFile(int folder, std::string_view name, const std::string& text, const char* failure) {
  const std::string temporary = std::string(name) + ".tmp";
  try {
    if (transactions::relativeEntryExists(folder, temporary)) {
      const UniqueHandle stale = openProtectedChild(folder, temporary, false);
      transactions::deleteByHandle(stale.get(), folder, temporary);
    }
    UniqueHandle file = transactions::openRelative(
        folder, temporary,
        transactions::RelativeOpen{.access = transactions::RelativeAccess::write,
                                   .kind = transactions::RelativeKind::nonDirectory,
                                   .disposition = transactions::RelativeDisposition::create,
                                   .mode = 0600});
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t got = ::write(file.get(), text.data() + written, text.size() - written);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) throw Error(failure);
      written += static_cast<std::size_t>(got);
    }
    if (::fchmod(file.get(), 0600) != 0 || ::fsync(file.get()) != 0) throw Error(failure);
    transactions::renameRelative(file.get(), folder, temporary, folder, name, true);
    transactions::flushContainingDirectory(folder);
  } catch (const Error&) {
    throw;
  } catch (const std::exception&) {
    throw Error(failure);
  }
}

std::string claimLockName() { return "resolver_claim.lock"; }

}  // namespace

ClaimClock& systemClaimClock() {
  static SystemClaimClock clock;
  return clock;
}

int classifyInnoRecovery(std::string_view recordState, bool forceManual, bool desiredInstalled, bool previousInstalled) {
  if (forceManual) return 0;
  if (desiredInstalled == previousInstalled) return 3;
  if (desiredInstalled) return recordState == "commitAccepted" ? 1 : 3;
  return oneOfTexts(recordState, {"preparing", "prepared", "commitAccepted", "cancelling"}) ? 2 : 3;
}

int relaunchDisposition(std::string_view relaunchState) {
  if (relaunchState == "notRequested") return 0;
  if (relaunchState == "launchPending") return 1;
  if (relaunchState == "launched") return 2;
  if (relaunchState == "launchAttempting" || relaunchState == "launchFailed") return 3;
  throw Error("persistent terminal relaunch state is invalid");
}

/// Holds the flock of one transaction's claim lock file; closing the descriptor, or the
/// holder's death, releases it.
class WindowsPersistentTransactionStore::ClaimLock {
 public:
  explicit ClaimLock(UniqueHandle fd) : fd_(std::move(fd)) {}

 private:
  UniqueHandle fd_;
};

WindowsPersistentTransactionStore::WindowsPersistentTransactionStore(const HelperPolicy& policy,
                                                                     std::optional<uid_t> callerUid, bool createIndex)
    : WindowsPersistentTransactionStore(policy, callerUid, createIndex, helper::protectedStateDirectory(),
                                        systemClaimClock()) {}

WindowsPersistentTransactionStore::WindowsPersistentTransactionStore(
    const HelperPolicy& policy, std::optional<uid_t> callerUid, bool createIndex,
    const std::filesystem::path& protectedStateDirectory, ClaimClock& clock)
    : callerUid_(callerUid),
      portable_(policy.portable),
      policyId_(policy.policyId),
      packageId_(policy.applicationPackageId),
      helperEndpointIdentitySha256_(policy.helperEndpointIdentitySha256),
      clock_(&clock) {
  if (portable_) {
    try {
      portableIndex_ = std::make_unique<PortableTransactionIndex>(policy, callerUid, createIndex);
    } catch (const std::exception& error) {
      ::syslog(LOG_ERR, "ferrow: portable recovery storage failure: %s", error.what());
      throw;
    }
    return;
  }
  UniqueHandle state;
  try {
    state = transactions::openAbsoluteDirectory(protectedStateDirectory.string());
  } catch (const std::exception&) {
    if (!createIndex) return;
    throw Error("installer-protected persistent index is unavailable");
  }
  verifyProtectedObject(state.get(), callerUid_);
  try {
    if (!transactions::relativeEntryExists(state.get(), "transactions")) {
      if (!createIndex) return;
      try {
        transactions::openRelative(state.get(), "transactions",
                                   transactions::RelativeOpen{.kind = transactions::RelativeKind::directory,
                                                              .disposition = transactions::RelativeDisposition::create,
                                                              .mode = 0700});
      } catch (const std::exception&) {
        if (!transactions::relativeEntryExists(state.get(), "transactions")) throw;
      }
      transactions::flushContainingDirectory(state.get());
    }
    indexDirectory_ = openProtectedChild(state.get(), "transactions", true);
  } catch (const Error&) {
    throw;
  } catch (const std::exception&) {
    throw Error("installer-protected persistent index is unavailable");
  }
  verifyProtectedObject(indexDirectory_.get(), callerUid_);
}

WindowsPersistentTransactionStore::~WindowsPersistentTransactionStore() = default;

UniqueHandle WindowsPersistentTransactionStore::openProtectedTransaction(std::string_view transactionId) const {
  if (!indexDirectory_.valid()) return UniqueHandle();
  UniqueHandle folder;
  try {
    if (!transactions::relativeEntryExists(indexDirectory_.get(), transactionId)) return UniqueHandle();
    folder = openProtectedChild(indexDirectory_.get(), transactionId, true);
  } catch (const std::exception&) {
    throw Error("persistent transaction claim is unavailable");
  }
  verifyProtectedObject(folder.get(), callerUid_);
  return folder;
}

std::optional<std::string> WindowsPersistentTransactionStore::readRecordText(std::string_view transactionId) const {
  if (portable_) return portableIndex_->readRecordFile(transactionId);
  const UniqueHandle folder = openProtectedTransaction(transactionId);
  if (!folder.valid()) return std::nullopt;
  return readProtectedFile(folder.get(), "record.json", kMaxPersistentRecordBytes, callerUid_,
                           "persistent transaction index value is invalid");
}

std::optional<PersistentTransactionRecord> WindowsPersistentTransactionStore::readRecord(
    std::string_view transactionId) const {
  validateTransactionId(transactionId);
  const std::optional<std::string> text = readRecordText(transactionId);
  if (!text) return std::nullopt;
  PersistentTransactionRecord record = parsePersistentTransactionRecord(*text);
  if (record.transactionId != transactionId || record.policyId != policyId_ || record.packageId != packageId_) {
    throw Error("persistent transaction index binding changed");
  }
  if (record.helperEndpointIdentitySha256 != helperEndpointIdentitySha256_) {
    throw Error("persistent transaction helper endpoint binding changed");
  }
  return record;
}

void WindowsPersistentTransactionStore::createRecord(const PersistentTransactionRecord& record) const {
  validateTransactionId(record.transactionId);
  if (record.schemaVersion != 4) throw Error("new persistent transaction record schema is invalid");
  if (portable_) {
    portableIndex_->createRecordFile(record.transactionId, writePersistentTransactionRecord(record));
    return;
  }
  if (!indexDirectory_.valid()) throw Error("persistent transaction index is unavailable");
  const std::string text = writePersistentTransactionRecord(record);
  if (::mkdirat(indexDirectory_.get(), record.transactionId.c_str(), 0700) != 0) {
    if (errno == EEXIST) throw Error("persistent transaction ID already exists");
    throw Error("persistent transaction claim failed");
  }
  const UniqueHandle folder = openProtectedTransaction(record.transactionId);
  if (!folder.valid()) throw Error("persistent transaction claim failed");
  writeProtectedFile(folder.get(), "record.json", text, "persistent transaction record flush failed");
  transactions::flushContainingDirectory(indexDirectory_.get());
}

void WindowsPersistentTransactionStore::persistRecord(const PersistentTransactionRecord& record) const {
  PersistentTransactionRecord upgraded = record;
  upgraded.schemaVersion = 4;
  const std::string text = writePersistentTransactionRecord(upgraded);
  if (portable_) {
    portableIndex_->updateRecordFile(upgraded.transactionId, text);
    return;
  }
  if (!indexDirectory_.valid()) throw Error("persistent transaction index is unavailable");
  validateTransactionId(upgraded.transactionId);
  const UniqueHandle folder = openProtectedTransaction(upgraded.transactionId);
  if (!folder.valid()) throw Error("persistent transaction claim is unavailable");
  writeProtectedFile(folder.get(), "record.json", text, "persistent transaction record flush failed");
}

std::optional<std::string> WindowsPersistentTransactionStore::readClaimText(std::string_view transactionId) const {
  if (portable_) return portableIndex_->readResolverClaimFile(transactionId);
  const UniqueHandle folder = openProtectedTransaction(transactionId);
  if (!folder.valid()) throw Error("persistent resolver transaction claim is unavailable");
  return readProtectedFile(folder.get(), "resolver_claim.json", kMaxPersistentClaimBytes, callerUid_,
                           "persistent resolver claim value is invalid");
}

std::optional<PersistentResolverClaimRecord> WindowsPersistentTransactionStore::readResolverClaim(
    std::string_view transactionId) const {
  validateTransactionId(transactionId);
  const std::optional<std::string> text = readClaimText(transactionId);
  if (!text) return std::nullopt;
  PersistentResolverClaimRecord claim = parsePersistentResolverClaim(*text);
  if (claim.transactionId != transactionId) throw Error("persistent resolver claim binding changed");
  return claim;
}

void WindowsPersistentTransactionStore::writeClaimText(std::string_view transactionId, const std::string& text) const {
  if (portable_) {
    portableIndex_->updateResolverClaimFile(transactionId, text);
    return;
  }
  const UniqueHandle folder = openProtectedTransaction(transactionId);
  if (!folder.valid()) throw Error("persistent resolver transaction claim is unavailable");
  writeProtectedFile(folder.get(), "resolver_claim.json", text, "persistent resolver claim flush failed");
}

WindowsPersistentTransactionStore::ClaimLock WindowsPersistentTransactionStore::lockClaim(
    const PersistentTransactionRecord& record) const {
  UniqueHandle folder = portable_ ? portableIndex_->openTransactionDirectory(record.transactionId, false)
                                  : openProtectedTransaction(record.transactionId);
  if (!folder.valid()) throw Error("persistent resolver claim mutex is unavailable");
  UniqueHandle lock;
  try {
    const std::string name = claimLockName();
    if (transactions::relativeEntryExists(folder.get(), name)) {
      lock = openProtectedChild(folder.get(), name, false);
    } else {
      try {
        lock = portable_ ? createExactUserFile(folder.get(), name, ::geteuid())
                         : transactions::openRelative(
                               folder.get(), name,
                               transactions::RelativeOpen{.kind = transactions::RelativeKind::nonDirectory,
                                                          .disposition = transactions::RelativeDisposition::create,
                                                          .mode = 0600});
      } catch (const std::exception&) {
        lock = openProtectedChild(folder.get(), name, false);  // another resolver made it first
      }
    }
    if (portable_) {
      verifyExactUserSecurity(lock.get(), ::geteuid(), false);
    } else {
      verifyProtectedObject(lock.get(), std::nullopt);
    }
  } catch (const std::exception&) {
    throw Error("persistent resolver claim mutex is unavailable");
  }
  const auto deadline = clock_->now() + kClaimWait;
  while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) throw Error("persistent resolver claim mutex wait failed");
    if (clock_->now() >= deadline) throw Error("persistent resolver claim mutex wait failed");
    clock_->sleepFor(kClaimPoll);
  }
  return ClaimLock(std::move(lock));
}

ResolverClaimDecision WindowsPersistentTransactionStore::claimResolver(
    const PersistentResolverClaimRecord& candidate) const {
  const std::string candidateText = writePersistentResolverClaim(candidate);
  const std::optional<PersistentTransactionRecord> first = readRecord(candidate.transactionId);
  if (!first) throw Error("persistent resolver transaction is unavailable");
  const ClaimLock lock = lockClaim(*first);
  const std::optional<PersistentTransactionRecord> again = readRecord(candidate.transactionId);
  if (!again || again->recoveryReadyNonce != first->recoveryReadyNonce) {
    throw Error("persistent resolver transaction binding changed");
  }
  const std::optional<PersistentResolverClaimRecord> existing = readResolverClaim(candidate.transactionId);
  ResolverClaimDecision decision = ResolverClaimDecision::acquired;
  if (existing) {
    writePersistentResolverClaim(*existing);
    if (existing->transactionId != candidate.transactionId) throw Error("persistent resolver claim transaction changed");
    if (existing->state == "consumed") {
      decision = ResolverClaimDecision::consumed;
    } else if (!(*existing == candidate)) {
      bool alive = true;
      try {
        alive = openTransactionProcess(static_cast<std::uint32_t>(existing->resolverProcessId),
                                       static_cast<std::uint64_t>(existing->resolverProcessStartIdentity), "resolver")
                    .valid();
      } catch (const std::exception&) {
        alive = true;
      }
      if (alive) decision = ResolverClaimDecision::heldByLiveResolver;
    }
  }
  if (decision == ResolverClaimDecision::acquired && !(existing && *existing == candidate)) {
    writeClaimText(candidate.transactionId, candidateText);
  }
  return decision;
}

bool WindowsPersistentTransactionStore::consumeResolverClaim(const PersistentResolverClaimRecord& claim) const {
  writePersistentResolverClaim(claim);
  const std::optional<PersistentTransactionRecord> first = readRecord(claim.transactionId);
  if (!first) return false;
  const ClaimLock lock = lockClaim(*first);
  const std::optional<PersistentTransactionRecord> again = readRecord(claim.transactionId);
  if (!again || again->recoveryReadyNonce != first->recoveryReadyNonce) return false;
  std::optional<PersistentResolverClaimRecord> existing;
  try {
    existing = readResolverClaim(claim.transactionId);
  } catch (const WindowsPersistentRecoveryError& error) {
    if (std::string_view(error.what()) == "persistent resolver claim binding changed" ||
        std::string_view(error.what()) == "persistent resolver transaction claim is unavailable") {
      return false;
    }
    throw;
  }
  if (!existing || !(*existing == claim) || existing->state != "claimed") return false;
  PersistentResolverClaimRecord consumed = claim;
  consumed.state = "consumed";
  writeClaimText(claim.transactionId, writePersistentResolverClaim(consumed));
  return true;
}

// ---- transitions

void WindowsPersistentTransactionStore::beginPreparing(std::string_view transactionId, std::string_view kind,
                                                       std::string_view targetPath, std::string_view journalText,
                                                       std::uint32_t executorProcessId,
                                                       std::uint64_t executorStartIdentity,
                                                       std::uint32_t callerProcessId, std::uint64_t callerStartIdentity,
                                                       std::string_view recoveryReadyNonce) const {
  validateTransactionId(transactionId);
  const bool nonceValid = recoveryReadyNonce.size() == 43 &&
                          recoveryReadyNonce.find_first_not_of(
                              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") == std::string_view::npos;
  if (executorProcessId == 0 || callerProcessId == 0 || executorStartIdentity == 0 || callerStartIdentity == 0 ||
      executorStartIdentity > static_cast<std::uint64_t>(INT64_MAX) ||
      callerStartIdentity > static_cast<std::uint64_t>(INT64_MAX) || !nonceValid) {
    throw Error("persistent transaction process identities are invalid");
  }
  PersistentTransactionRecord r;
  r.schemaVersion = 4;
  r.transactionId = std::string(transactionId);
  r.transactionKind = std::string(kind);
  r.policyId = policyId_;
  r.packageId = packageId_;
  r.helperEndpointIdentitySha256 = helperEndpointIdentitySha256_;
  r.executorProcessId = executorProcessId;
  r.executorProcessStartIdentity = static_cast<std::int64_t>(executorStartIdentity);
  r.callerProcessId = callerProcessId;
  r.callerProcessStartIdentity = static_cast<std::int64_t>(callerStartIdentity);
  r.recoveryReadyNonce = std::string(recoveryReadyNonce);
  std::error_code ignored;
  r.targetPathHint = std::filesystem::absolute(std::filesystem::path(targetPath), ignored).lexically_normal().string();
  r.recordState = "preparing";
  r.verifiedOutcome = "none";
  r.relaunchState = "notRequested";
  r.journalCanonical = std::string(journalText);
  r.journalSha256 = tarvik::platform::toHex(tarvik::platform::sha256(journalText));
  createRecord(r);
}

void WindowsPersistentTransactionStore::markPrepared(std::string_view transactionId, std::string_view journalText) const {
  std::optional<PersistentTransactionRecord> r = readRecord(transactionId);
  if (!r || r->recordState != "preparing") throw Error("persistent transaction is not preparing");
  if (journalText != r->journalCanonical ||
      tarvik::platform::toHex(tarvik::platform::sha256(journalText)) != r->journalSha256) {
    throw Error("persistent prepared journal binding changed");
  }
  r->recordState = "prepared";
  persistRecord(*r);
}

void WindowsPersistentTransactionStore::markCommitAccepted(std::string_view transactionId) const {
  std::optional<PersistentTransactionRecord> r = readRecord(transactionId);
  if (!r || r->recordState != "prepared" || r->journalCanonical.empty()) {
    throw Error("persistent transaction is not prepared");
  }
  r->recordState = "commitAccepted";
  if (checkPersistentJournalBinding(*r)) r->relaunchState = "launchPending";
  persistRecord(*r);
}

void WindowsPersistentTransactionStore::markCancelling(std::string_view transactionId) const {
  std::optional<PersistentTransactionRecord> r = readRecord(transactionId);
  if (r && r->recordState == "cancelling") return;
  if (!r || !oneOfTexts(r->recordState, {"preparing", "prepared", "commitAccepted"})) {
    throw Error("persistent transaction is not cancellable");
  }
  r->recordState = "cancelling";
  persistRecord(*r);
}

void WindowsPersistentTransactionStore::markCleanupPending(std::string_view transactionId, std::string_view state,
                                                           std::string_view outcome) const {
  std::string_view from;
  if (state == "completedCleanupPending" && outcome == "newTarget") {
    from = "commitAccepted";
  } else if (state == "rolledBackCleanupPending" && outcome == "oldTarget") {
    from = "cancelling";
  } else {
    throw Error("persistent cleanup-pending state is invalid");
  }
  std::optional<PersistentTransactionRecord> r = readRecord(transactionId);
  if (!r) throw Error("persistent transaction is unavailable");
  if (r->recordState == state && r->verifiedOutcome == outcome) return;
  if (r->recordState != from) throw Error("persistent cleanup-pending transition is invalid");
  r->recordState = std::string(state);
  r->verifiedOutcome = std::string(outcome);
  persistRecord(*r);
}

void WindowsPersistentTransactionStore::markTerminal(std::string_view transactionId, std::string_view state,
                                                     std::string_view outcome) const {
  const bool pairValid = (state == "completed" && outcome == "newTarget") ||
                         (state == "rolledBack" && outcome == "oldTarget") ||
                         (state == "manualActionRequired" && outcome == "none");
  if (!pairValid) throw Error("persistent terminal state is invalid");
  std::optional<PersistentTransactionRecord> r = readRecord(transactionId);
  if (!r) throw Error("persistent transaction is unavailable");
  if (isTerminalRecordState(r->recordState)) {
    if (r->recordState == state && r->verifiedOutcome == outcome) return;
    throw Error("persistent terminal state is immutable");
  }
  if ((state == "completed" && r->recordState != "completedCleanupPending") ||
      (state == "rolledBack" && r->recordState != "rolledBackCleanupPending")) {
    throw Error("persistent terminal transition is invalid");
  }
  r->recordState = std::string(state);
  r->verifiedOutcome = std::string(outcome);
  persistRecord(*r);
}

void WindowsPersistentTransactionStore::requestRelaunch(std::string_view transactionId) const {
  std::optional<PersistentTransactionRecord> r = readRecord(transactionId);
  if (!r || r->recordState == "manualActionRequired") throw Error("persistent transaction cannot request relaunch");
  if (r->relaunchState == "launchPending") return;
  if (r->relaunchState != "notRequested") throw Error("persistent transaction relaunch is already decided");
  r->relaunchState = "launchPending";
  persistRecord(*r);
}

void WindowsPersistentTransactionStore::beginRelaunchAttempt(std::string_view transactionId) const {
  std::optional<PersistentTransactionRecord> r = readRecord(transactionId);
  if (!r || !oneOfTexts(r->recordState, {"completed", "rolledBack"})) {
    throw Error("persistent relaunch requires a terminal install outcome");
  }
  if (r->relaunchState == "launchAttempting") return;
  if (r->relaunchState != "launchPending") throw Error("persistent relaunch attempt transition is invalid");
  r->relaunchState = "launchAttempting";
  persistRecord(*r);
}

void WindowsPersistentTransactionStore::recordRelaunchOutcome(std::string_view transactionId, bool launched) const {
  std::optional<PersistentTransactionRecord> r = readRecord(transactionId);
  if (!r || !oneOfTexts(r->recordState, {"completed", "rolledBack"})) {
    throw Error("persistent relaunch outcome requires a terminal install outcome");
  }
  const std::string_view result = launched ? "launched" : "launchFailed";
  if (r->relaunchState == result) return;
  if (r->relaunchState != "launchAttempting") throw Error("persistent relaunch outcome transition is invalid");
  r->relaunchState = std::string(result);
  persistRecord(*r);
}

void WindowsPersistentTransactionStore::reportTerminalOutcome(std::string_view transactionId, int outcome) const {
  if (outcome == 0) markTerminal(transactionId, "completed", "newTarget");
  if (outcome == 1) markTerminal(transactionId, "rolledBack", "oldTarget");
}

void WindowsPersistentTransactionStore::reportCleanupPendingOutcome(std::string_view transactionId, int outcome) const {
  if (outcome == 0) markCleanupPending(transactionId, "completedCleanupPending", "newTarget");
  if (outcome == 1) markCleanupPending(transactionId, "rolledBackCleanupPending", "oldTarget");
}

}  // namespace ferrow::recovery
