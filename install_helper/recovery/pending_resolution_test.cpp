#include "install_helper/recovery/windows_persistent_recovery_coordinator.hpp"

#include "install_helper/recovery/persistent_recovery_error.hpp"
#include "install_helper/recovery/recovery_site_fixture.hpp"

#include <gtest/gtest.h>

namespace ferrow::recovery {
namespace pending_resolution_test {

using namespace testing;
using transactions::testing::kTransactionId;

std::string resolutionFailure(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

std::string stateAndCode(const NativeInstallTransactionStatusV1& s) { return s.state + "/" + s.resultCode; }

/// Notes the executables it is asked to start instead of starting them; or fails.
class NotingLauncher final : public transactions::WindowsProcessLauncher {
 public:
  explicit NotingLauncher(bool fails = false) : fails_(fails) {}
  void launch(int, const std::string& path) override {
    if (fails_) throw transactions::WindowsRelaunchError("caller-token relaunch failed");
    started.push_back(path);
  }
  std::vector<std::string> started;

 private:
  bool fails_;
};

TEST(AwaitActiveRecoveryOwner, RepeatsWhileTheOwnerLivesAndConfirmsOnlyAKeptVersion) {
  const auto attemptOf = [](std::string code, std::string outcome, bool owner) {
    return WindowsPersistentRecoveryAttempt{{1, kTransactionId, std::move(code), std::move(outcome), ""}, owner};
  };
  std::vector<WindowsPersistentRecoveryAttempt> script{attemptOf("recoveryRequired", "none", true),
                                                      attemptOf("recoveryRequired", "none", true),
                                                      attemptOf("completed", "newTarget", false)};
  std::size_t produced = 0;
  int waits = 0;
  int confirms = 0;
  const auto produce = [&] { return script[produced++]; };
  const auto wait = [&] { return ++waits < 10; };
  const auto confirm = [&] { return ++confirms > 0; };
  auto done = awaitActiveRecoveryOwner(produce, wait, confirm);
  EXPECT_EQ(done.result.resultCode, "completed");
  EXPECT_TRUE(done.ownerActive);
  EXPECT_EQ(produced, 3u);
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(confirms, 1);

  // An owner that stays: the last attempt, unconfirmed.
  script = {attemptOf("recoveryRequired", "none", true)};
  produced = 0;
  done = awaitActiveRecoveryOwner([&] { produced = 0; return script[produced++]; }, [] { return false; }, confirm);
  EXPECT_EQ(done.result.resultCode, "recoveryRequired");
  EXPECT_FALSE(done.ownerActive);
  // No kept version: confirm is not asked.
  done = awaitActiveRecoveryOwner([&] { return attemptOf("manualActionRequired", "none", false); }, wait, confirm);
  EXPECT_FALSE(done.ownerActive);
  EXPECT_EQ(confirms, 1);

  EXPECT_EQ(resolutionFailure([&] {
              awaitActiveRecoveryOwner([&] { return attemptOf("completed", "newTarget", true); }, wait, confirm);
            }),
            "active recovery owner returned a terminal result");
  EXPECT_EQ(resolutionFailure([&] { awaitActiveRecoveryOwner({}, wait, confirm); }),
            "pending recovery coordination dependency is unavailable");
}

// The application that asks is a real process started from the target's executable; the
// acknowledgement ends it, as the application exits on the answer.
class PendingResolution : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!GetParam() && ::geteuid() != 0) GTEST_SKIP() << "the protected store is root's";
    site_ = std::make_unique<RecoverySite>(GetParam(), AppKind::sleeper);
  }
  uid_t callerUid() const { return GetParam() ? ::geteuid() : 65534; }
  NativeInstallTransactionStatusV1 resolve(transactions::WindowsProcessLauncher* launcher,
                                           const fs::path& executable = {}) {
    RunningCaller caller(executable.empty() ? site_->executable() : executable, callerUid());
    acknowledged_.reset();
    return site_->coordinator(&caller.process)
        ->resolvePendingInstallAfterExit(
            kTransactionId,
            [&](const NativeInstallTransactionStatusV1& status) {
              acknowledged_ = status;
              caller.stop();
            },
            launcher);
  }
  std::optional<PersistentTransactionRecord> record() { return site_->store()->readRecord(kTransactionId); }

  std::unique_ptr<RecoverySite> site_;
  std::optional<NativeInstallTransactionStatusV1> acknowledged_;
};

TEST_P(PendingResolution, AnInterruptedCommitIsFinishedAfterTheCallerLeftAndRelaunchedOnce) {
  ASSERT_EQ(site_->runTransaction(-1).outcome, "committed");
  NotingLauncher launcher;
  const auto status = resolve(&launcher);
  ASSERT_TRUE(acknowledged_);
  EXPECT_EQ(stateAndCode(*acknowledged_), "prepared/recoveryRequired");
  EXPECT_EQ(stateAndCode(status), "completed/completed");
  EXPECT_EQ(launcher.started, (std::vector<std::string>{site_->executable().string()}));
  EXPECT_EQ(record()->relaunchState, "launched");
  EXPECT_EQ(site_->store()->readResolverClaim(kTransactionId)->state, "consumed");

  // Asked again: the finished transaction is told as it is and nothing more happens.
  NotingLauncher again;
  EXPECT_EQ(stateAndCode(resolve(&again)), "completed/completed");
  EXPECT_EQ(stateAndCode(*acknowledged_), "completed/completed");
  EXPECT_TRUE(again.started.empty());
}

TEST_P(PendingResolution, AFailedRelaunchKeepsTheOutcomeAndSaysSo) {
  ASSERT_EQ(site_->runTransaction(-1).outcome, "committed");
  NotingLauncher failing(true);
  EXPECT_EQ(stateAndCode(resolve(&failing)), "completed/relaunchFailure");
  EXPECT_EQ(record()->recordState, "completed");
  EXPECT_EQ(record()->relaunchState, "launchFailed");
}

TEST_P(PendingResolution, AClaimAlreadyConsumedIsAcknowledgedAsUnresolvableAndEndsThere) {
  ASSERT_EQ(site_->runTransaction(-1).outcome, "committed");
  PausedProcess other;
  PersistentResolverClaimRecord claim = sampleClaim();
  claim.resolverProcessId = other.pid;
  claim.resolverProcessStartIdentity = static_cast<std::int64_t>(other.identity);
  ASSERT_EQ(site_->store()->claimResolver(claim), ResolverClaimDecision::acquired);
  ASSERT_TRUE(site_->store()->consumeResolverClaim(claim));
  const auto before = record();
  NotingLauncher launcher;
  const auto status = resolve(&launcher);
  EXPECT_EQ(stateAndCode(*acknowledged_), "manualActionRequired/journalCorrupt");
  EXPECT_EQ(acknowledged_->journalSha256, std::string(64, '0'));
  EXPECT_EQ(status, *acknowledged_);
  EXPECT_EQ(record()->recordState, before->recordState);
  EXPECT_TRUE(launcher.started.empty());
}

TEST_P(PendingResolution, AnotherApplicationIsToldNothingAndNothingHappens) {
  ASSERT_EQ(site_->runTransaction(-1).outcome, "committed");
  const fs::path copy = site_->base / "elsewhere" / "bin" / "tarvik";
  fs::create_directories(copy.parent_path());
  fs::copy_file(site_->executable(), copy);
  fs::copy_file(site_->executable().string() + ".sig", copy.string() + ".sig");
  NotingLauncher launcher;
  EXPECT_EQ(stateAndCode(resolve(&launcher, copy)), "manualActionRequired/journalCorrupt");
  EXPECT_EQ(record()->recordState, "commitAccepted");
  EXPECT_TRUE(launcher.started.empty());
}

TEST_P(PendingResolution, WithoutAnAcknowledgementNothingStarts) {
  RunningCaller caller(site_->executable(), callerUid());
  EXPECT_EQ(resolutionFailure([&] {
              site_->coordinator(&caller.process)->resolvePendingInstallAfterExit(kTransactionId, {}, nullptr);
            }),
            "pending recovery acknowledgement is unavailable");
}

/// Appends one line per start to a file shared by every process of a race.
class CountingLauncher final : public transactions::WindowsProcessLauncher {
 public:
  explicit CountingLauncher(fs::path file) : file_(std::move(file)) {}
  void launch(int, const std::string& path) override {
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const std::string line = path + "\n";
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
  }

 private:
  fs::path file_;
};

TEST_P(PendingResolution, TwoRecoveryHostsAndAResolverStartTheApplicationOnce) {
  // The application that asked for the install, which the hosts wait for.
  PausedProcess installing;
  site_->callerPid = installing.pid;
  site_->callerStartIdentity = installing.identity;
  ASSERT_EQ(site_->runTransaction(-1).outcome, "committed");
  const fs::path starts = site_->base / "out" / "starts";
  // The race runs in real time: the resolver really waits for the hosts it defers to.
  auto environment = site_->environment();
  environment.clock = &systemClaimClock();
  environment.callerLauncher = [&](pid_t) { return std::make_unique<CountingLauncher>(starts); };

  std::vector<pid_t> hosts;
  for (int i = 0; i < 2; ++i) {
    const pid_t host = ::fork();
    if (host == 0) {
      try {
        WindowsPersistentRecoveryCoordinator coordinator(site_->livePolicy, nullptr, environment);
        coordinator.runAutonomousRecovery(kTransactionId, [](std::string_view) {});
      } catch (...) {
      }
      ::_exit(0);
    }
    hosts.push_back(host);
  }
  // The new version, started by hand, asks the resolver; both applications then end.
  RunningCaller asking(site_->executable(), callerUid());
  CountingLauncher launcher(starts);
  const auto status = std::make_unique<WindowsPersistentRecoveryCoordinator>(site_->livePolicy, &asking.process,
                                                                           environment)
                          ->resolvePendingInstallAfterExit(
                              kTransactionId,
                              [&](const NativeInstallTransactionStatusV1&) {
                                asking.stop();
                                installing.stop();
                              },
                              &launcher);
  for (const pid_t host : hosts) ::waitpid(host, nullptr, 0);
  EXPECT_EQ(status.state, "completed");
  EXPECT_EQ(transactions::testing::readTextFile(starts), site_->executable().string() + "\n");
  EXPECT_EQ(record()->relaunchState, "launched");
}

INSTANTIATE_TEST_SUITE_P(Backings, PendingResolution, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "portable" : "protected"; });

// An installer transaction whose executing helper still runs: the resolver polls on the
// fake clock until it ends or five minutes have passed.
class PendingInnoResolution : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the protected store and the installed records are root's";
    site_ = std::make_unique<RecoverySite>(false, AppKind::sleeper);
    inno_ = std::make_unique<InnoSite>(*site_);
    // The new executable is in place; its record still names the old version until the
    // installer ends.
    inno_->record(executor_, "commitAccepted", true, false);
  }
  NativeInstallTransactionStatusV1 resolve(NotingLauncher& launcher) {
    RunningCaller caller(inno_->exe, 65534);
    return site_->coordinator(&caller.process)
        ->resolvePendingInstallAfterExit(
            kTransactionId, [&](const NativeInstallTransactionStatusV1&) { caller.stop(); }, &launcher);
  }

  PausedProcess executor_;
  std::unique_ptr<RecoverySite> site_;
  std::unique_ptr<InnoSite> inno_;
};

TEST_F(PendingInnoResolution, AttemptsEvery50MsUntilTheInstallerHelperEndsThenRelaunchesOnce) {
  site_->clock.onSleep = [&] {
    if (site_->clock.sleeps == 7) {
      inno_->installVersion(true);
      executor_.stop();
    }
  };
  NotingLauncher launcher;
  EXPECT_EQ(stateAndCode(resolve(launcher)), "completed/completed");
  EXPECT_EQ(site_->clock.sleeps, 7);
  EXPECT_EQ(launcher.started, (std::vector<std::string>{inno_->exe.string()}));
  EXPECT_EQ(site_->store()->readRecord(kTransactionId)->relaunchState, "launched");
}

TEST_F(PendingInnoResolution, AnInstallerHelperThatOutlivesFiveMinutesLeavesTheTransactionPending) {
  // Each attempt takes a while here, so the deadline is reached after a few dozen polls.
  site_->clock.onSleep = [&] { site_->clock.advance(std::chrono::milliseconds(9'990)); };
  const auto start = site_->clock.now();
  NotingLauncher launcher;
  EXPECT_EQ(stateAndCode(resolve(launcher)), "prepared/recoveryRequired");
  // The 30th poll ends past the deadline; the next check gives up without sleeping.
  EXPECT_GE(site_->clock.now() - start, std::chrono::milliseconds(300'000));
  EXPECT_EQ(site_->clock.sleeps, 30);
  EXPECT_EQ(site_->clock.longestSleep, std::chrono::milliseconds(50));
  EXPECT_EQ(site_->store()->readRecord(kTransactionId)->recordState, "commitAccepted");
  EXPECT_TRUE(launcher.started.empty());
}

}  // namespace pending_resolution_test
}  // namespace ferrow::recovery
