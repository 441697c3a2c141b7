#include "install_helper/helper/prepared_transactions.hpp"

#include "install_helper/recovery/at_most_once_relaunch.hpp"
#include "install_helper/recovery/portable_transaction_index.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/transactions/authenticode_payload_verifier.hpp"
#include "install_helper/transactions/os/relative_files.hpp"
#include "install_helper/transactions/process_start_identity.hpp"
#include "install_helper/transactions/windows_directory_transaction.hpp"

#include <unistd.h>

#include <functional>
#include <optional>

namespace ferrow::helper {
namespace {

using runtime::internal::NativeInstallPreparedTransactionV1;
using transactions::ArchiveRestageResult;

// Reports the row of the step that was running when a failure leaves the scope.
class PreparedEventGuard {
 public:
  explicit PreparedEventGuard(std::size_t row) : row_(row) {}
  PreparedEventGuard(const PreparedEventGuard&) = delete;
  PreparedEventGuard& operator=(const PreparedEventGuard&) = delete;
  ~PreparedEventGuard() {
    if (armed_ && std::uncaught_exceptions() > exceptions_) reportWindowsHelperEvent(row_);
  }
  void row(std::size_t row) { row_ = row; }
  void dismiss() { armed_ = false; }

 private:
  std::size_t row_;
  int exceptions_ = std::uncaught_exceptions();
  bool armed_ = true;
};

// What the two directory kinds share; the kind decides the store backing, the binding made
// before the record exists, the recovery host and the words of its errors.
class DirectoryPreparedTransaction : public NativeInstallPreparedTransactionV1 {
 public:
  DirectoryPreparedTransaction(bool portable, const std::string& targetPath,
                               std::unique_ptr<ArchiveRestageResult> restage, const std::string& transactionId,
                               const transactions::ExpectedPayloadIdentity& expected,
                               const recovery::HelperPolicy& policy, const CallerPeer& caller,
                               std::unique_ptr<transactions::WindowsProcessLauncher> launcher,
                               const PreparedTransactionEnvironment& environment)
      : portable_(portable),
        target_(targetPath),
        id_(transactionId),
        nonce_(makeSecureReadyToken()),
        restage_(std::move(restage)),
        launcher_(std::move(launcher)) {
    executorPid_ = static_cast<std::uint32_t>(::getpid());
    callerPid_ = static_cast<std::uint32_t>(caller.pid);
    try {
      executorStart_ = transactions::captureOwnerProcessIdentity(executorPid_);
      callerStart_ = transactions::queryProcessStartIdentity(caller.pidfd);
    } catch (...) {
      if (portable_) reportWindowsHelperEvent(27);
      throw;
    }
    try {
      store_ = std::make_unique<recovery::WindowsPersistentTransactionStore>(
          policy, caller.uid, true, environment.protectedStateDirectory, *environment.clock);
    } catch (...) {
      if (portable_) reportWindowsHelperEvent(22);
      throw;
    }
    verifier_ = std::make_unique<transactions::AuthenticodeWindowsPayloadVerifier>(expected, environment.rootKeys);
    transactions::WindowsTransactionCompletionCallbacks callbacks{
        .beforeCommitLockRelease = [this] { store_->markCleanupPending(id_, "completedCleanupPending", "newTarget"); },
        .afterCommitLockRelease = [this] { store_->markTerminal(id_, "completed", "newTarget"); },
        .beforeCancelLockRelease = [this] { store_->markCleanupPending(id_, "rolledBackCleanupPending", "oldTarget"); },
        .afterCancelLockRelease =
            [this] {
              store_->markTerminal(id_, "rolledBack", "oldTarget");
              removeHostAfterRollback();
            },
    };
    std::function<void(int)> durability;
    if (!portable_) durability = [](int directory) { transactions::flushVolumeDurabilityBarrier(directory); };
    transaction_ = std::make_unique<transactions::WindowsDirectoryTransaction>(
        target_, transactions::restageResultPath(restage_), id_, executorPid_, expected, *verifier_,
        transactions::restageParentAuthority(restage_), transactions::restageRootAuthority(restage_),
        environment.faultInjector, std::move(callbacks), executorStart_, std::move(durability),
        [this] { transactions::releaseArchiveRestage(restage_); });
    relaunch_ = std::make_unique<transactions::VerifiedRelaunchRequest>(expected, *verifier_, *launcher_);
  }

  const std::string& transactionId() const override { return id_; }

  void acceptCommit() override {
    store_->markCommitAccepted(id_);
    if (portable_) transaction_->acceptCommit();
  }

  void executeAfterCallerExit() override {
    transaction_->commit();
    recovery::PersistentResolverClaimRecord claim{
        .schemaVersion = 1,
        .transactionId = id_,
        .resolverProcessId = executorPid_,
        .resolverProcessStartIdentity = static_cast<std::int64_t>(executorStart_),
        .callerProcessId = callerPid_,
        .callerProcessStartIdentity = static_cast<std::int64_t>(callerStart_),
        .claimNonce = makeSecureReadyToken(),
        .state = "claimed",
    };
    const std::string kind = portable_ ? "portable" : "protected";
    // A claim already consumed is settled by the relaunch below, which then starts nothing.
    if (store_->claimResolver(claim) == recovery::ResolverClaimDecision::heldByLiveResolver) {
      throw WindowsRelaunchError(kind + " relaunch attempt is owned by another resolver");
    }
    const int answer = recovery::atMostOnceRelaunch(
        [&] { return store_->consumeResolverClaim(claim); }, [&] { store_->beginRelaunchAttempt(id_); },
        [&] { relaunch_->verifyActivatedExecutable(target_); },
        [&](bool launched) { store_->recordRelaunchOutcome(id_, launched); });
    if (answer == 0) throw WindowsRelaunchError(kind + " relaunch attempt claim is unavailable");
    removeHost(!portable_);
    if (answer == 2) throw WindowsRelaunchError(kind + " relaunch attempt failed");
  }

  void cancel() override {
    store_->markCancelling(id_);
    transaction_->cancel();
  }

 protected:
  // Both kinds: the record in "preparing", the host, the prepared directory, "prepared".
  std::string reserveSteps(const std::function<void()>& bindFirst, const std::function<void()>& startHost,
                           PreparedEventGuard* guard) {
    const std::string journal = transaction_->initialJournalSnapshot();
    const auto row = [guard](std::size_t r) {
      if (guard != nullptr) guard->row(r);
    };
    return preparePortableRecovery(
        [&] {
          bindFirst();
          row(22);
          store_->beginPreparing(id_, "directoryReplace", target_, journal, executorPid_, executorStart_, callerPid_,
                                 callerStart_, nonce_);
        },
        [&] {
          row(18);
          startHost();
          hostActive_ = true;
        },
        [&] {
          row(35);
          transaction_->prepare();
          row(22);
          std::string prepared = transaction_->preparedJournalSnapshot();
          store_->markPrepared(id_, prepared);
          return prepared;
        });
  }

  /// Quietly: a failed removal is ignored.
  virtual void removeHostNow() = 0;
  void removeHost(bool quietly) {
    if (!hostActive_) return;
    if (quietly) {
      try {
        removeHostNow();
      } catch (const std::exception&) {
        ignoreHelperFailure("a recovery host that fails to go is removed by a later attempt");
      }
    } else {
      removeHostNow();
    }
    hostActive_ = false;
  }
  void removeHostAfterRollback() { removeHost(!portable_); }

  const std::string& nonce() const { return nonce_; }

  bool portable_;
  std::string target_;
  std::string id_;
  std::string nonce_;
  std::uint32_t executorPid_ = 0;
  std::uint64_t executorStart_ = 0;
  std::uint32_t callerPid_ = 0;
  std::uint64_t callerStart_ = 0;
  bool hostActive_ = false;
  std::unique_ptr<recovery::WindowsPersistentTransactionStore> store_;
  std::unique_ptr<ArchiveRestageResult> restage_;
  std::unique_ptr<transactions::AuthenticodeWindowsPayloadVerifier> verifier_;
  std::unique_ptr<transactions::WindowsProcessLauncher> launcher_;
  std::unique_ptr<transactions::WindowsDirectoryTransaction> transaction_;
  std::unique_ptr<transactions::VerifiedRelaunchRequest> relaunch_;
};

class WindowsDirectoryPreparedTransaction final : public DirectoryPreparedTransaction {
 public:
  WindowsDirectoryPreparedTransaction(const std::string& targetPath, std::unique_ptr<ArchiveRestageResult> restage,
                                      const std::string& transactionId,
                                      const transactions::ExpectedPayloadIdentity& expected,
                                      const recovery::HelperPolicy& policy, const ProtectedHelperEndpointRecord& endpoint,
                                      const CallerPeer& caller, WindowsRecoveryHostController& hosts,
                                      std::unique_ptr<transactions::WindowsProcessLauncher> launcher,
                                      const PreparedTransactionEnvironment& environment)
      : DirectoryPreparedTransaction(false, targetPath, std::move(restage), transactionId, expected, policy, caller,
                                     std::move(launcher), environment),
        endpoint_(endpoint),
        plan_(makeProtectedRecoveryHostPlan(endpoint, transactionId, nonce())),
        hosts_(hosts),
        stateDirectory_(environment.protectedStateDirectory) {}

  std::string reserve() override {
    return reserveSteps(
        [&] { WindowsProtectedHelperLocator(stateDirectory_).bindTransactionEndpoint(id_, endpoint_); },
        [&] { hosts_.start(plan_, kProtectedHostStartLimitMs); }, nullptr);
  }

 private:
  void removeHostNow() override { hosts_.remove(plan_); }

  ProtectedHelperEndpointRecord endpoint_;
  ProtectedRecoveryHostPlan plan_;
  WindowsRecoveryHostController& hosts_;
  std::filesystem::path stateDirectory_;
};

class WindowsPortableDirectoryPreparedTransaction final : public DirectoryPreparedTransaction {
 public:
  WindowsPortableDirectoryPreparedTransaction(const std::string& targetPath,
                                              std::unique_ptr<ArchiveRestageResult> restage,
                                              const std::string& transactionId,
                                              const transactions::ExpectedPayloadIdentity& expected,
                                              const recovery::HelperPolicy& policy,
                                              const recovery::PortableRecoveryEndpoint& endpoint,
                                              const CallerPeer& caller, PortableWindowsRecoveryHostController& hosts,
                                              const std::string& readyDirectory,
                                              std::unique_ptr<transactions::WindowsProcessLauncher> launcher,
                                              const PreparedTransactionEnvironment& environment)
      : DirectoryPreparedTransaction(true, targetPath, std::move(restage), transactionId, expected, policy, caller,
                                     std::move(launcher), environment),
        policy_(policy),
        endpoint_(endpoint),
        callerUid_(caller.uid),
        plan_(planFor(endpoint, transactionId, nonce(), readyDirectory)),
        hosts_(hosts) {}

  std::string reserve() override {
    PreparedEventGuard guard(30);
    std::string prepared = reserveSteps(
        [&] { recovery::PortableTransactionIndex::bindLocator(id_, policy_, endpoint_, callerUid_); },
        [&] { hosts_.start(plan_, kPortableHostStartLimitMs); }, &guard);
    guard.dismiss();
    return prepared;
  }

 private:
  static PortableRecoveryHostPlan planFor(const recovery::PortableRecoveryEndpoint& endpoint, const std::string& id,
                                          const std::string& nonce, const std::string& readyDirectory) {
    try {
      return makePortableRecoveryHostPlan(endpoint, id, nonce, readyDirectory);
    } catch (...) {
      reportWindowsHelperEvent(18);
      throw;
    }
  }
  void removeHostNow() override { hosts_.remove(plan_); }

  recovery::HelperPolicy policy_;
  recovery::PortableRecoveryEndpoint endpoint_;
  uid_t callerUid_;
  PortableRecoveryHostPlan plan_;
  PortableWindowsRecoveryHostController& hosts_;
};

}  // namespace

std::string preparePortableRecovery(const std::function<void()>& reserve, const std::function<void()>& startHost,
                                    const std::function<std::string()>& prepare) {
  if (!reserve || !startHost || !prepare) {
    throw WindowsPortableRecoveryHostError("portable recovery prepare dependency is unavailable");
  }
  reserve();
  startHost();
  return prepare();
}

std::unique_ptr<transactions::WindowsProcessLauncher> makeCallerLauncher(const CallerPeer& caller) {
  return transactions::makeCallerTokenLauncher(caller.uid, caller.pid);
}

std::unique_ptr<NativeInstallPreparedTransactionV1> makeWindowsDirectoryPreparedTransaction(
    const std::string& targetPath, std::unique_ptr<ArchiveRestageResult> restage, const std::string& transactionId,
    const transactions::ExpectedPayloadIdentity& expected, const recovery::HelperPolicy& policy,
    const ProtectedHelperEndpointRecord& endpoint, const CallerPeer& caller, WindowsRecoveryHostController& hosts,
    std::unique_ptr<transactions::WindowsProcessLauncher> launcher, const PreparedTransactionEnvironment& environment) {
  return std::make_unique<WindowsDirectoryPreparedTransaction>(targetPath, std::move(restage), transactionId, expected,
                                                               policy, endpoint, caller, hosts, std::move(launcher),
                                                               environment);
}

std::unique_ptr<NativeInstallPreparedTransactionV1> makeWindowsPortableDirectoryPreparedTransaction(
    const std::string& targetPath, std::unique_ptr<ArchiveRestageResult> restage, const std::string& transactionId,
    const transactions::ExpectedPayloadIdentity& expected, const recovery::HelperPolicy& policy,
    const recovery::PortableRecoveryEndpoint& endpoint, const CallerPeer& caller,
    PortableWindowsRecoveryHostController& hosts, const std::string& readyDirectory,
    std::unique_ptr<transactions::WindowsProcessLauncher> launcher, const PreparedTransactionEnvironment& environment) {
  return std::make_unique<WindowsPortableDirectoryPreparedTransaction>(targetPath, std::move(restage), transactionId,
                                                                       expected, policy, endpoint, caller, hosts,
                                                                       readyDirectory, std::move(launcher), environment);
}

}  // namespace ferrow::helper
