#include "install_helper/recovery/windows_persistent_recovery_coordinator.hpp"

#include "install_helper/recovery/persistent_recovery_error.hpp"
#include "install_helper/recovery/recovery_checks.hpp"
#include "install_helper/recovery/recovery_site_fixture.hpp"

#include <sys/file.h>

#include <gtest/gtest.h>

namespace ferrow::recovery {
namespace coordinator_test {

using namespace testing;
using transactions::testing::kOtherTransactionId;
using transactions::testing::kTransactionId;
using transactions::testing::namesIn;

// The points a full prepare, acceptCommit and commit reach, in order.
const std::vector<int> kRunPoints{0,  17, 18, 19, 20, 21, 1,  2,  3,  4,  0,  17, 18, 19, 20, 21, 1,  5,  6,  7, 8, 17,
                                  18, 19, 20, 21, 9,  10, 11, 12, 13, 17, 18, 19, 20, 21, 14, 15, 17, 18, 19, 20, 21, 16};

int firstOccurrenceOf(int point) {
  const auto found = std::find(kRunPoints.begin(), kRunPoints.end(), point);
  return static_cast<int>(found - kRunPoints.begin()) + 1;
}

std::string coordinatorFailure(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

std::string resultText(const NativeInstallResultV1& r) { return r.resultCode + "/" + r.verifiedOutcome; }

/// A process that holds an flock on `path` until it is killed.
class LockHolder {
 public:
  explicit LockHolder(const fs::path& path) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      if (fd >= 0) ::flock(fd, LOCK_EX);
      (void)!::write(ready[1], "x", 1);
      ::pause();
      ::_exit(0);
    }
    char byte;
    (void)!::read(ready[0], &byte, 1);
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~LockHolder() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = 0;
};

class RecoveryAttempt : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!GetParam() && ::geteuid() != 0) GTEST_SKIP() << "the protected store is root's";
    site_ = std::make_unique<RecoverySite>(GetParam());
    names_ = transactions::makeWindowsTransactionNames("app", kTransactionId);
  }
  std::optional<PersistentTransactionRecord> record() { return site_->store()->readRecord(kTransactionId); }
  NativeInstallResultV1 attempt(bool* ownerActive = nullptr) {
    return site_->coordinator()->attemptRecovery(kTransactionId, ownerActive);
  }
  int completion(bool ignoreLock = false) {
    return inspectDirectoryCompletion(*record(), site_->livePolicy, site_->trust(), ignoreLock, nullptr);
  }
  fs::path lock() const { return site_->apps / names_.lockName; }

  std::unique_ptr<RecoverySite> site_;
  transactions::WindowsTransactionNames names_;
};

TEST_P(RecoveryAttempt, AnUnknownTransactionIsHelperUnavailable) {
  const auto result = site_->coordinator()->attemptRecovery(kOtherTransactionId);
  EXPECT_EQ(result, (NativeInstallResultV1{1, kOtherTransactionId, "helperUnavailable", "none", std::string(64, '0')}));
  EXPECT_EQ(coordinatorFailure([&] { site_->coordinator()->attemptRecovery("not-an-id"); }), "transaction ID is invalid");
}

TEST_P(RecoveryAttempt, AnAcceptedCommitWhoseJournalIsGoneCompletesFromWhatIsOnDisk) {
  ASSERT_EQ(site_->runTransaction(-1).outcome, "committed");
  EXPECT_EQ(namesIn(site_->apps), (std::vector<std::string>{"app"}));
  EXPECT_EQ(completion(), newTargetInPlace);
  // A leftover backup leaves the outcome undetermined.
  fs::create_directory(site_->apps / names_.backupName);
  EXPECT_EQ(completion(), undetermined);
  fs::remove(site_->apps / names_.backupName);

  bool ownerActive = true;
  const auto result = attempt(&ownerActive);
  EXPECT_EQ(resultText(result), "completed/newTarget");
  EXPECT_EQ(result.journalSha256, record()->journalSha256);
  EXPECT_FALSE(ownerActive);
  EXPECT_EQ(record()->recordState, "completed");
  EXPECT_EQ(record()->verifiedOutcome, "newTarget");
  EXPECT_FALSE(fs::exists(lock()));  // the lock taken for the attempt is gone again
  EXPECT_EQ(transactions::testing::treeContents(site_->target()), site_->newTree);
  // A completed record is reported again, leftovers or not.
  transactions::testing::writeTextFile(lock(), kOtherTransactionId);
  EXPECT_EQ(resultText(attempt()), "completed/newTarget");
  EXPECT_TRUE(fs::exists(lock()));
}

TEST_P(RecoveryAttempt, TheSameTopologyWithoutAnAcceptedCommitNeedsAPerson) {
  ASSERT_EQ(site_->runTransaction(-1, true, false).outcome, "committed");
  EXPECT_EQ(record()->recordState, "prepared");
  EXPECT_EQ(resultText(attempt()), "manualActionRequired/none");
  EXPECT_EQ(record()->recordState, "cancelling");
  EXPECT_FALSE(fs::exists(lock()));
}

TEST_P(RecoveryAttempt, AnInterruptedPrepareIsRolledBackFromItsJournal) {
  ASSERT_EQ(site_->runTransaction(firstOccurrenceOf(2)).outcome, "died");
  EXPECT_EQ(record()->recordState, "preparing");
  EXPECT_EQ(resultText(attempt()), "rolledBack/oldTarget");
  EXPECT_EQ(record()->recordState, "rolledBack");
  EXPECT_EQ(namesIn(site_->apps), (std::vector<std::string>{"app", "stage"}));
  EXPECT_EQ(transactions::testing::treeContents(site_->target()), site_->oldTree);
  // The old application is back, the stage intact, nothing else left: relaunchable.
  EXPECT_EQ(completion(), oldTargetInPlace);
}

TEST_P(RecoveryAttempt, AnAcceptedCommitCutShortIsFinishedFromItsJournal) {
  ASSERT_EQ(site_->runTransaction(firstOccurrenceOf(9)).outcome, "died");
  EXPECT_EQ(record()->recordState, "commitAccepted");
  EXPECT_EQ(resultText(attempt()), "completed/newTarget");
  EXPECT_EQ(record()->recordState, "completed");
  EXPECT_EQ(namesIn(site_->apps), (std::vector<std::string>{"app"}));
  EXPECT_EQ(transactions::testing::treeContents(site_->target()), site_->newTree);
}

TEST_P(RecoveryAttempt, ALockHeldByALiveProcessMeansTheOwnerIsActive) {
  ASSERT_EQ(site_->runTransaction(firstOccurrenceOf(5)).outcome, "died");
  const auto before = record();
  LockHolder holder(lock());
  bool ownerActive = false;
  EXPECT_EQ(resultText(attempt(&ownerActive)), "recoveryRequired/none");
  EXPECT_TRUE(ownerActive);
  EXPECT_EQ(record(), before);
}

TEST_P(RecoveryAttempt, CleanupPendingFinishesAndLeavesAnotherTransactionsLock) {
  ASSERT_EQ(site_->runTransaction(-1).outcome, "committed");
  site_->store()->markCleanupPending(kTransactionId, "completedCleanupPending", "newTarget");
  transactions::testing::writeTextFile(lock(), kOtherTransactionId);
  EXPECT_EQ(resultText(attempt()), "completed/newTarget");
  EXPECT_EQ(record()->recordState, "completed");
  EXPECT_EQ(transactions::testing::readTextFile(lock()), kOtherTransactionId);
}

TEST_P(RecoveryAttempt, AManualRecordIsReportedAndLeftAlone) {
  ASSERT_EQ(site_->runTransaction(-1).outcome, "committed");
  site_->store()->markTerminal(kTransactionId, "manualActionRequired", "none");
  const auto before = record();
  EXPECT_EQ(resultText(attempt()), "manualActionRequired/none");
  EXPECT_EQ(record(), before);
}

TEST(PortableRecoveryAttempt, RunsAsThePlainUserWhoseIndexItIs) {
  RecoverySite site(true, AppKind::counting, true);
  const std::string failure = runAsThrowawayUser(site.home(), [&]() -> std::string {
    if (const auto run = site.runTransaction(-1); run.outcome != "committed") return "transaction: " + run.outcome;
    const auto result = site.coordinator()->attemptRecovery(kTransactionId);
    if (result.resultCode != "completed") return "attempt: " + result.resultCode;
    if (site.store()->readRecord(kTransactionId)->recordState != "completed") return "record not completed";
    return "";
  });
  EXPECT_EQ(failure, "");
}

INSTANTIATE_TEST_SUITE_P(Backings, RecoveryAttempt, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "portable" : "protected"; });

class InnoRecovery : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the protected store and the installed records are root's";
    site_ = std::make_unique<RecoverySite>(false);
    inno_ = std::make_unique<InnoSite>(*site_);
  }
  void record(const PausedProcess& executor, const std::string& state, bool desiredInstalled = false) {
    inno_->record(executor, state, desiredInstalled);
  }
  std::string state() { return site_->store()->readRecord(kTransactionId)->recordState; }

  std::unique_ptr<RecoverySite> site_;
  std::unique_ptr<InnoSite> inno_;
};

TEST_F(InnoRecovery, ARunningInstallerHelperOwnsTheTransaction) {
  PausedProcess executor(true);
  record(executor, "commitAccepted");
  bool ownerActive = false;
  EXPECT_EQ(resultText(site_->coordinator()->attemptRecovery(kTransactionId, &ownerActive)), "recoveryRequired/none");
  EXPECT_TRUE(ownerActive);
  EXPECT_EQ(state(), "commitAccepted");
}

TEST_F(InnoRecovery, TheOldVersionStillInstalledIsRolledBackThroughCancelling) {
  PausedProcess executor(false);
  record(executor, "commitAccepted");
  EXPECT_EQ(resultText(site_->coordinator()->attemptRecovery(kTransactionId)), "rolledBack/oldTarget");
  EXPECT_EQ(state(), "rolledBack");
  EXPECT_EQ(site_->store()->readRecord(kTransactionId)->verifiedOutcome, "oldTarget");
}

TEST_F(InnoRecovery, TheNewVersionBeforeTheCommitWasAcceptedNeedsAPerson) {
  PausedProcess executor(false);
  record(executor, "prepared", true);
  EXPECT_EQ(resultText(site_->coordinator()->attemptRecovery(kTransactionId)), "manualActionRequired/none");
  EXPECT_EQ(state(), "manualActionRequired");
}

}  // namespace coordinator_test
}  // namespace ferrow::recovery

namespace ferrow::recovery {
namespace coordinator_status_test {

using namespace testing;
using transactions::testing::kOtherTransactionId;
using transactions::testing::kTransactionId;

std::string statusFailure(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

// The application asking is a real process started from the target's executable.
class TransactionQuery : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!GetParam() && ::geteuid() != 0) GTEST_SKIP() << "the protected store is root's";
    site_ = std::make_unique<RecoverySite>(GetParam(), AppKind::sleeper);
    ASSERT_EQ(site_->runTransaction(-1).outcome, "committed");
  }
  // A portable caller is the helper's own user; a protected one is anyone but root.
  uid_t callerUid() const { return GetParam() ? ::geteuid() : 65534; }
  NativeInstallTransactionStatusV1 query(const fs::path& executable, const std::string& id = kTransactionId) {
    RunningCaller caller(executable, callerUid());
    return site_->coordinator(&caller.process)->queryTransaction(id);
  }

  std::unique_ptr<RecoverySite> site_;
};

TEST_P(TransactionQuery, TheTransactionsOwnApplicationIsToldItsState) {
  const auto status = query(site_->executable());
  EXPECT_EQ(status.state + "/" + status.resultCode, "prepared/recoveryRequired");
  EXPECT_EQ(status.journalSha256, site_->store()->readRecord(kTransactionId)->journalSha256);
  const auto unknown = query(site_->executable(), kOtherTransactionId);
  EXPECT_EQ(unknown.state + "/" + unknown.resultCode, "manualActionRequired/helperUnavailable");
  EXPECT_EQ(unknown.journalSha256, std::string(64, '0'));
}

TEST_P(TransactionQuery, ASignedCopyStartedFromAnotherFolderIsNotTold) {
  const fs::path copy = site_->base / "elsewhere" / "bin" / "tarvik";
  fs::create_directories(copy.parent_path());
  fs::copy_file(site_->executable(), copy);
  fs::copy_file(site_->executable().string() + ".sig", copy.string() + ".sig");
  const auto status = query(copy);
  EXPECT_EQ(status.state + "/" + status.resultCode, "manualActionRequired/journalCorrupt");
  EXPECT_EQ(status.journalSha256, std::string(64, '0'));
}

TEST_P(TransactionQuery, AnUnsignedCallerOfTheProtectedHelperIsRefused) {
  fs::remove(site_->executable().string() + ".sig");
  if (GetParam()) {
    EXPECT_EQ(query(site_->executable()).resultCode, "journalCorrupt");
  } else {
    EXPECT_EQ(statusFailure([&] { query(site_->executable()); }), "recovery caller Authenticode identity is rejected");
  }
}

INSTANTIATE_TEST_SUITE_P(Backings, TransactionQuery, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "portable" : "protected"; });

TEST(RecoveredRelaunch, ARolledBackApplicationStartsOnlyFromACleanTopology) {
  if (::geteuid() != 0) GTEST_SKIP() << "the protected store is root's";
  RecoverySite site(false);
  ASSERT_EQ(site.runTransaction(7).outcome, "died");
  ASSERT_EQ(site.coordinator()->attemptRecovery(kTransactionId).resultCode, "rolledBack");
  const auto record = *site.store()->readRecord(kTransactionId);
  const NativeInstallResultV1 rolledBack{1, kTransactionId, "rolledBack", "oldTarget", record.journalSha256};
  transactions::CreateProcessWindowsLauncher launcher;
  const fs::path lock = site.apps / transactions::makeWindowsTransactionNames("app", kTransactionId).lockName;
  transactions::testing::writeTextFile(lock, kTransactionId);
  EXPECT_EQ(statusFailure([&] { relaunchRecoveredApplication(record, rolledBack, site.livePolicy, site.trust(), launcher); }),
            "recovered application topology is not relaunchable");
  fs::remove(lock);
  NativeInstallResultV1 manual = rolledBack;
  manual.resultCode = "manualActionRequired";
  manual.verifiedOutcome = "none";
  EXPECT_EQ(statusFailure([&] { relaunchRecoveredApplication(record, manual, site.livePolicy, site.trust(), launcher); }),
            "recovered application topology is not relaunchable");
  EXPECT_EQ(site.launchesSeen(0), "");
  EXPECT_EQ(statusFailure([&] { relaunchRecoveredApplication(record, rolledBack, site.livePolicy, site.trust(), launcher); }),
            "");
  EXPECT_EQ(site.launchesSeen(), "old\n");
}

TEST(RecoveredRelaunch, AnInstallerTransactionRelaunchesOnlyWhenItAskedTo) {
  transactions::CreateProcessWindowsLauncher launcher;
  const HelperPolicy policy;
  const RecoveryTrust trust;
  const auto without = sampleInnoRecord(false);
  const NativeInstallResultV1 completed{1, kTransactionId, "completed", "newTarget", without.journalSha256};
  EXPECT_EQ(statusFailure([&] { relaunchRecoveredApplication(without, completed, policy, trust, launcher); }),
            "protected Inno transaction did not request relaunch");
  const auto with = sampleInnoRecord(true);
  const NativeInstallResultV1 manual{1, kTransactionId, "manualActionRequired", "none", with.journalSha256};
  EXPECT_EQ(statusFailure([&] { relaunchRecoveredApplication(with, manual, policy, trust, launcher); }),
            "protected Inno recovered outcome is not relaunchable");
}

}  // namespace coordinator_status_test
}  // namespace ferrow::recovery
