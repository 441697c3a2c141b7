#include "install_helper/recovery/windows_persistent_recovery_coordinator.hpp"

#include "install_helper/recovery/persistent_recovery_error.hpp"
#include "install_helper/recovery/recovery_site_fixture.hpp"
#include "install_helper/recovery/transaction_status.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <functional>
#include <string_view>

namespace ferrow::recovery {
namespace autonomous_recovery_test {

using namespace testing;
using transactions::testing::kOtherTransactionId;
using transactions::testing::kTransactionId;

std::string flowFailure(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

std::string codeAndOutcome(const NativeInstallResultV1& r) { return r.resultCode + "/" + r.verifiedOutcome; }
std::string stateAndCode(const NativeInstallTransactionStatusV1& s) { return s.state + "/" + s.resultCode; }

/// How forked hosts tell the test that they passed their readiness signal: by then each has
/// opened the caller, which a host that starts after the caller ended could not do.
class ReadyPipe {
 public:
  ReadyPipe() { EXPECT_EQ(::pipe(fds_), 0); }
  ~ReadyPipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  /// The readiness signal for a host in a child process.
  std::function<void(std::string_view)> signal() const {
    return [fd = fds_[1]](std::string_view) { (void)!::write(fd, "r", 1); };
  }
  /// Whether `hosts` signals arrived within 30 seconds.
  bool await(int hosts) const {
    for (int got = 0; got < hosts;) {
      pollfd entry{fds_[0], POLLIN, 0};
      if (::poll(&entry, 1, 30000) != 1) return false;
      char byte;
      if (::read(fds_[0], &byte, 1) == 1) ++got;
    }
    return true;
  }

 private:
  int fds_[2] = {-1, -1};
};

class RecoveryFlows : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!GetParam() && ::geteuid() != 0) GTEST_SKIP() << "the protected store is root's";
    site_ = std::make_unique<RecoverySite>(GetParam());
  }
  std::optional<PersistentTransactionRecord> record() { return site_->store()->readRecord(kTransactionId); }

  /// A committed transaction whose executor died before it recorded the outcome; its caller
  /// is `caller` and its relaunch is owed when `relaunch`.
  void interruptedCommit(const PausedProcess& caller, bool relaunch = true) {
    site_->callerPid = caller.pid;
    site_->callerStartIdentity = caller.identity;
    ASSERT_EQ(site_->runTransaction(-1).outcome, "committed");
    if (relaunch) site_->store()->requestRelaunch(kTransactionId);
  }

  /// One autonomous run in a child process; the parent ends `caller` once the run is ready.
  std::string runInChild(PausedProcess* caller = nullptr) {
    const fs::path ready = site_->base / "out" / "ready";
    fs::remove(ready);
    int done[2];
    EXPECT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(done[0]);
      std::string out;
      try {
        const auto result = site_->coordinator()->runAutonomousRecovery(
            kTransactionId, [&](std::string_view nonce) { transactions::testing::writeTextFile(ready, std::string(nonce)); });
        out = codeAndOutcome(result);
      } catch (const std::exception& error) {
        out = std::string("error: ") + error.what();
      }
      (void)!::write(done[1], out.data(), out.size());
      ::_exit(0);
    }
    ::close(done[1]);
    if (caller != nullptr) {
      for (int i = 0; i < 1000 && !fs::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      caller->stop();
    }
    std::string out;
    char buffer[512];
    ssize_t got;
    while ((got = ::read(done[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(got));
    ::close(done[0]);
    ::waitpid(child, nullptr, 0);
    return out.empty() ? "died" : out;
  }

  std::unique_ptr<RecoverySite> site_;
};

TEST_P(RecoveryFlows, AnUnknownTransactionIsAnsweredBeforeAnyWaitOrSignal) {
  bool signalled = false;
  const auto result = site_->coordinator()->runAutonomousRecovery(kOtherTransactionId,
                                                                  [&](std::string_view) { signalled = true; });
  EXPECT_EQ(codeAndOutcome(result), "helperUnavailable/none");
  EXPECT_EQ(result.journalSha256, std::string(64, '0'));
  EXPECT_FALSE(signalled);
}

TEST_P(RecoveryFlows, AHostWithoutItsAuthorityStopsBeforeTheReadinessSignal) {
  auto environment = site_->environment();
  environment.currentProcessUser = [] {
    return ProcessUserState{.user = 0, .userSidString = "uid:0", .elevated = false, .localSystem = true};
  };
  if (!GetParam()) {
    environment.currentProcessUser = [] {
      return ProcessUserState{.user = 1000, .userSidString = "uid:1000", .elevated = true, .localSystem = false};
    };
  }
  WindowsPersistentRecoveryCoordinator coordinator(site_->livePolicy, nullptr, environment);
  bool signalled = false;
  EXPECT_EQ(flowFailure([&] {
              coordinator.runAutonomousRecovery(kTransactionId, [&](std::string_view) { signalled = true; });
            }),
            GetParam() ? "portable autonomous recovery host authority is rejected"
                       : "protected autonomous recovery requires LocalSystem");
  EXPECT_FALSE(signalled);
}

TEST_P(RecoveryFlows, ARunWaitsForTheCallerThenFinishesAndRelaunchesOnce) {
  PausedProcess caller;
  interruptedCommit(caller);
  EXPECT_EQ(runInChild(&caller), "completed/newTarget");
  EXPECT_EQ(transactions::testing::readTextFile(site_->base / "out" / "ready"), kNonce);
  EXPECT_EQ(site_->launchesSeen(), "new\n");
  EXPECT_EQ(record()->recordState, "completed");
  EXPECT_EQ(record()->relaunchState, "launched");
  // A later run finds nothing owed.
  EXPECT_EQ(runInChild(), "completed/newTarget");
  EXPECT_EQ(site_->launchesSeen(0), "new\n");
}

TEST_P(RecoveryFlows, NothingIsClaimedOrStartedWhenNoRelaunchIsOwed) {
  // Cut short before the commit was accepted: rolled back, and no relaunch was ever owed.
  PausedProcess caller(false);
  site_->callerPid = caller.pid;
  site_->callerStartIdentity = caller.identity;
  ASSERT_EQ(site_->runTransaction(7).outcome, "died");
  EXPECT_EQ(runInChild(), "rolledBack/oldTarget");
  EXPECT_EQ(record()->relaunchState, "notRequested");
  EXPECT_EQ(site_->store()->readResolverClaim(kTransactionId), std::nullopt);
  EXPECT_EQ(site_->launchesSeen(0), "");
}

TEST_P(RecoveryFlows, ARelaunchOnceBegunIsNeverStartedAgain) {
  PausedProcess caller(false);
  interruptedCommit(caller);
  EXPECT_EQ(codeAndOutcome(site_->coordinator()->attemptRecovery(kTransactionId)), "completed/newTarget");
  site_->store()->beginRelaunchAttempt(kTransactionId);
  EXPECT_EQ(runInChild(), "relaunchFailure/newTarget");
  EXPECT_EQ(site_->store()->readResolverClaim(kTransactionId), std::nullopt);
  EXPECT_EQ(site_->launchesSeen(0), "");
}

TEST_P(RecoveryFlows, AnApplicationGoneBeforeTheRunLeavesNoTokenAndTheRelaunchFails) {
  PausedProcess caller(false);
  interruptedCommit(caller);
  EXPECT_EQ(runInChild(), "relaunchFailure/newTarget");
  EXPECT_EQ(record()->relaunchState, "launchFailed");
  EXPECT_EQ(record()->recordState, "completed");
  EXPECT_EQ(site_->launchesSeen(0), "");
}

TEST_P(RecoveryFlows, ALiveResolverKeepsTheRelaunchAndADeadOneLosesIt) {
  PausedProcess caller(false);
  interruptedCommit(caller);
  PausedProcess resolver;
  PersistentResolverClaimRecord claim = sampleClaim();
  claim.resolverProcessId = resolver.pid;
  claim.resolverProcessStartIdentity = static_cast<std::int64_t>(resolver.identity);
  claim.callerProcessId = caller.pid;
  claim.callerProcessStartIdentity = static_cast<std::int64_t>(caller.identity);
  ASSERT_EQ(site_->store()->claimResolver(claim), ResolverClaimDecision::acquired);
  EXPECT_EQ(runInChild(), "recoveryRequired/newTarget");
  resolver.stop();
  // The claim is taken over; without the application's token the launch then fails.
  EXPECT_EQ(runInChild(), "relaunchFailure/newTarget");
  EXPECT_EQ(record()->relaunchState, "launchFailed");
  EXPECT_EQ(site_->store()->readResolverClaim(kTransactionId)->state, "consumed");
}

TEST_P(RecoveryFlows, RacingHostsStartTheApplicationExactlyOnce) {
  PausedProcess caller;
  interruptedCommit(caller);
  const ReadyPipe ready;
  std::vector<pid_t> hosts;
  for (int i = 0; i < 3; ++i) {
    const pid_t host = ::fork();
    if (host == 0) {
      try {
        site_->coordinator()->runAutonomousRecovery(kTransactionId, ready.signal());
      } catch (...) {
      }
      ::_exit(0);
    }
    hosts.push_back(host);
  }
  EXPECT_TRUE(ready.await(3));
  caller.stop();
  for (const pid_t host : hosts) ::waitpid(host, nullptr, 0);
  EXPECT_EQ(site_->launchesSeen(), "new\n");
  EXPECT_EQ(record()->relaunchState, "launched");
}

TEST_P(RecoveryFlows, AHostKilledInsideTheLaunchLeavesTheAttemptAndNoOneStartsAgain) {
  PausedProcess caller;
  interruptedCommit(caller);
  auto environment = site_->environment();
  environment.callerLauncher = [](pid_t) -> std::unique_ptr<transactions::WindowsProcessLauncher> {
    struct DyingLauncher final : transactions::WindowsProcessLauncher {
      void launch(int, const std::string&) override { ::_exit(9); }
    };
    return std::make_unique<DyingLauncher>();
  };
  const ReadyPipe ready;
  const pid_t host = ::fork();
  if (host == 0) {
    WindowsPersistentRecoveryCoordinator coordinator(site_->livePolicy, nullptr, environment);
    coordinator.runAutonomousRecovery(kTransactionId, ready.signal());
    ::_exit(0);
  }
  EXPECT_TRUE(ready.await(1));
  caller.stop();
  int status = 0;
  ::waitpid(host, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << "status " << status;
  EXPECT_EQ(record()->relaunchState, "launchAttempting");
  EXPECT_EQ(runInChild(), "relaunchFailure/newTarget");
  EXPECT_EQ(site_->launchesSeen(0), "");
}

INSTANTIATE_TEST_SUITE_P(Backings, RecoveryFlows, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "portable" : "protected"; });

}  // namespace autonomous_recovery_test
}  // namespace ferrow::recovery
