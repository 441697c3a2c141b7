#include "install_helper/helper/prepared_transactions.hpp"

#include "install_helper/recovery/at_most_once_relaunch.hpp"
#include "install_helper/runtime/helper_executable_trust.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/transactions/inno_journal.hpp"
#include "install_helper/transactions/process_start_identity.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <exception>

namespace ferrow::helper {
namespace {

using transactions::WindowsInnoExpectation;
using transactions::WindowsInnoPolicyError;

// The event row of the reservation step that failed, then the preparation failure row.
class InnoReserveGuard {
 public:
  InnoReserveGuard() = default;
  InnoReserveGuard(const InnoReserveGuard&) = delete;
  InnoReserveGuard& operator=(const InnoReserveGuard&) = delete;
  ~InnoReserveGuard() {
    if (armed_ && std::uncaught_exceptions() > exceptions_) {
      reportWindowsHelperEvent(row_);
      reportWindowsHelperEvent(53);
    }
  }
  void row(std::size_t row) { row_ = row; }
  void dismiss() { armed_ = false; }

 private:
  std::size_t row_ = 54;
  int exceptions_ = std::uncaught_exceptions();
  bool armed_ = true;
};

class WindowsInnoPreparedTransaction final : public runtime::internal::NativeInstallPreparedTransactionV1 {
 public:
  WindowsInnoPreparedTransaction(const std::string& targetPath, std::unique_ptr<transactions::ProtectedInnoRestage> restage,
                                 const runtime::internal::NativeInstallRequestV1& request,
                                 const transactions::WindowsInnoInstallBlock& install,
                                 const recovery::HelperPolicy& policy, const ProtectedHelperEndpointRecord& endpoint,
                                 const CallerPeer& caller, WindowsRecoveryHostController& hosts,
                                 std::unique_ptr<transactions::WindowsProcessLauncher> launcher,
                                 const PreparedTransactionEnvironment& environment,
                                 std::unique_ptr<transactions::ProtectedWindowsInnoVerifier> verifier,
                                 std::unique_ptr<transactions::ProtectedWindowsInnoRunner> runner)
      : target_(targetPath),
        id_(request.transactionId),
        endpoint_(endpoint),
        nonce_(makeSecureReadyToken()),
        plan_(makeProtectedRecoveryHostPlan(endpoint, id_, nonce_)),
        hosts_(hosts),
        stateDirectory_(environment.protectedStateDirectory),
        restage_(std::move(restage)),
        verifier_(std::move(verifier)),
        runner_(std::move(runner)),
        launcher_(std::move(launcher)) {
    executorPid_ = static_cast<std::uint32_t>(::getpid());
    executorStart_ = transactions::captureOwnerProcessIdentity(executorPid_);
    callerPid_ = static_cast<std::uint32_t>(caller.pid);
    callerStart_ = transactions::queryProcessStartIdentity(caller.pidfd);
    store_ = std::make_unique<recovery::WindowsPersistentTransactionStore>(
        policy, caller.uid, true, environment.protectedStateDirectory, *environment.clock);
    if (!restage_) throw WindowsInnoPolicyError("protected Inno restage is unavailable");
    journal_.schemaVersion = 1;
    journal_.transactionId = request.transactionId;
    journal_.packageId = request.packageId;
    journal_.targetPath = target_;
    journal_.installerLeaf = restage_->leaf();
    journal_.installerSha256 = request.stage.artifactSha256;
    journal_.installerLength = request.stage.artifactLength;
    journal_.descriptorSha256 = request.signedDescriptor.canonicalSha256;
    journal_.provenanceSha256 = request.stage.provenanceSha256;
    journal_.currentVersion = request.currentIdentity.version;
    journal_.currentBuildNumber = request.currentIdentity.buildNumber;
    journal_.currentExecutableSha256 = request.caller.executableSha256;
    journal_.desiredVersion = request.desiredIdentity.version;
    journal_.desiredBuildNumber = request.desiredIdentity.buildNumber;
    journal_.install = install;
    journal_.ownerProcessId = executorPid_;
    journal_.ownerProcessStartIdentity = static_cast<std::int64_t>(executorStart_);
    journalText_ = journal_.write();
    if (!verifier_) {
      verifier_ = std::make_unique<transactions::AuthenticodeProtectedWindowsInnoVerifier>(
          environment.rootKeys, environment.installedRecordsDirectory);
    }
    if (!runner_) runner_ = std::make_unique<transactions::CreateProcessProtectedWindowsInnoRunner>();
  }

  const std::string& transactionId() const override { return id_; }

  std::string reserve() override {
    InnoReserveGuard guard;
    const std::string journal = journal_.write();
    guard.row(55);
    verifier_->verifyInstaller(journal_.expectation());
    guard.row(56);
    WindowsProtectedHelperLocator(stateDirectory_).bindTransactionEndpoint(id_, endpoint_);
    guard.row(57);
    store_->beginPreparing(id_, "windowsInno", target_, journal, executorPid_, executorStart_, callerPid_, callerStart_,
                           nonce_);
    guard.row(58);
    hosts_.start(plan_, kProtectedHostStartLimitMs);
    hostActive_ = true;
    guard.row(59);
    store_->markPrepared(id_, journal);
    restage_->preserve();
    guard.dismiss();
    return journal;
  }

  void acceptCommit() override {
    store_->markCommitAccepted(id_);
    commitAccepted_ = true;
  }

  void executeAfterCallerExit() override {
    std::exception_ptr kept;
    try {
      transactions::runInnoHandoff(journal_.expectation(), *verifier_, *runner_);
    } catch (const std::exception&) {
      kept = std::current_exception();
    }
    if (!kept) {
      recordInnoOutcome(1);
      relaunchAfterInno(1);
      return;
    }
    const int outcome = probeInstalledInnoOutcome();
    recordInnoOutcome(outcome);
    relaunchAfterInno(outcome);
    if (outcome == 2) std::rethrow_exception(kept);
  }

  void cancel() override {
    const int outcome = probeInstalledInnoOutcome();
    if (outcome != 2) {
      store_->markTerminal(id_, "manualActionRequired", "none");
      throw WindowsInnoPolicyError("protected Inno cancellation target is ambiguous");
    }
    recordInnoOutcome(2);
    if (!commitAccepted_) removeRecoveryHost();
  }

 private:
  bool installedAs(const WindowsInnoExpectation& expectation) {
    try {
      verifier_->verifyInstalledApplication(expectation);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  int probeInstalledInnoOutcome() {
    const bool desired = installedAs(journal_.expectation());
    const bool old = installedAs(journal_.oldStateExpectation());
    if (desired == old) return 3;
    return desired ? 1 : 2;
  }

  void recordInnoOutcome(int outcome) {
    if (outcome == 1) {
      store_->markCleanupPending(id_, "completedCleanupPending", "newTarget");
      restage_->cleanup();
      store_->markTerminal(id_, "completed", "newTarget");
    } else if (outcome == 2) {
      store_->markCancelling(id_);
      store_->markCleanupPending(id_, "rolledBackCleanupPending", "oldTarget");
      restage_->cleanup();
      store_->markTerminal(id_, "rolledBack", "oldTarget");
    } else {
      store_->markTerminal(id_, "manualActionRequired", "none");
      throw WindowsInnoPolicyError("protected Inno installed outcome is ambiguous");
    }
  }

  // Proves the installed application once more and starts it from the descriptor that was
  // proved, never by its path again.
  void launchInstalled(const WindowsInnoExpectation& expectation) {
    const std::string path = expectation.installedExecutablePath();
    const transactions::UniqueHandle executable(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!executable.valid()) throw WindowsInnoPolicyError("protected Inno relaunch executable is unavailable");
    verifier_->verifyInstalledApplication(expectation);
    if (fileSha256Hex(executable.get()) != expectation.install.installedExecutableSha256) {
      throw WindowsInnoPolicyError("protected Inno relaunch executable changed");
    }
    launcher_->launch(executable.get(), path);
  }

  void relaunchAfterInno(int outcome) {
    if (!journal_.install.relaunchAfterInstall) {
      removeRecoveryHost();
      return;
    }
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
    if (store_->claimResolver(claim) == recovery::ResolverClaimDecision::heldByLiveResolver) {
      throw WindowsRelaunchError("protected Inno relaunch is owned by another resolver");
    }
    const WindowsInnoExpectation expectation = outcome == 1 ? journal_.expectation() : journal_.oldStateExpectation();
    const int answer = recovery::atMostOnceRelaunch(
        [&] { return store_->consumeResolverClaim(claim); }, [&] { store_->beginRelaunchAttempt(id_); },
        [&] { launchInstalled(expectation); }, [&](bool launched) { store_->recordRelaunchOutcome(id_, launched); });
    if (answer != 1) throw WindowsRelaunchError("protected Inno relaunch failed");
    removeRecoveryHost();
  }

  void removeRecoveryHost() {
    if (!hostActive_) return;
    hosts_.remove(plan_);
    hostActive_ = false;
  }

  std::string target_;
  std::string id_;
  ProtectedHelperEndpointRecord endpoint_;
  std::string nonce_;
  ProtectedRecoveryHostPlan plan_;
  WindowsRecoveryHostController& hosts_;
  std::filesystem::path stateDirectory_;
  std::uint32_t executorPid_ = 0;
  std::uint64_t executorStart_ = 0;
  std::uint32_t callerPid_ = 0;
  std::uint64_t callerStart_ = 0;
  bool hostActive_ = false;
  bool commitAccepted_ = false;
  std::unique_ptr<recovery::WindowsPersistentTransactionStore> store_;
  std::unique_ptr<transactions::ProtectedInnoRestage> restage_;
  transactions::WindowsInnoJournalRecord journal_;
  std::string journalText_;
  std::unique_ptr<transactions::ProtectedWindowsInnoVerifier> verifier_;
  std::unique_ptr<transactions::ProtectedWindowsInnoRunner> runner_;
  std::unique_ptr<transactions::WindowsProcessLauncher> launcher_;
};

}  // namespace

std::unique_ptr<runtime::internal::NativeInstallPreparedTransactionV1> makeWindowsInnoPreparedTransaction(
    const std::string& targetPath, std::unique_ptr<transactions::ProtectedInnoRestage> restage,
    const runtime::internal::NativeInstallRequestV1& request, const transactions::WindowsInnoInstallBlock& install,
    const recovery::HelperPolicy& policy, const ProtectedHelperEndpointRecord& endpoint, const CallerPeer& caller,
    WindowsRecoveryHostController& hosts, std::unique_ptr<transactions::WindowsProcessLauncher> launcher,
    const PreparedTransactionEnvironment& environment,
    std::unique_ptr<transactions::ProtectedWindowsInnoVerifier> verifier,
    std::unique_ptr<transactions::ProtectedWindowsInnoRunner> runner) {
  return std::make_unique<WindowsInnoPreparedTransaction>(targetPath, std::move(restage), request, install, policy,
                                                          endpoint, caller, hosts, std::move(launcher), environment,
                                                          std::move(verifier), std::move(runner));
}

}  // namespace ferrow::helper
