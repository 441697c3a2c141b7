#include "install_helper/recovery/at_most_once_relaunch.hpp"

#include "install_helper/recovery/persistent_record_fixture.hpp"
#include "install_helper/recovery/persistent_recovery_error.hpp"
#include "install_helper/recovery/portable_storage_fixture.hpp"
#include "install_helper/recovery/windows_persistent_transaction_store.hpp"
#include "install_helper/transactions/process_start_identity.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

namespace ferrow::recovery {
namespace relaunch_test {

namespace fs = std::filesystem;
using namespace testing;

HelperPolicy relaunchPolicy() {
  HelperPolicy policy;
  policy.policyId = "demo";
  policy.applicationPackageId = "tarvik.desktop";
  policy.helperEndpointIdentitySha256 = std::string(64, 'a');
  policy.portable = true;
  return policy;
}

TEST(AtMostOnceRelaunch, RunsTheStepsInOrderAndRecordsAFailedLaunch) {
  std::string calls;
  auto run = [&](bool start, bool launchThrows) {
    calls.clear();
    return atMostOnceRelaunch([&] { calls += "s"; return start; }, [&] { calls += "b"; },
                              [&] {
                                calls += "l";
                                if (launchThrows) throw std::runtime_error("cannot start");
                              },
                              [&](bool launched) { calls += launched ? "T" : "F"; });
  };
  EXPECT_EQ(run(false, false), 0);
  EXPECT_EQ(calls, "s");
  EXPECT_EQ(run(true, false), 1);
  EXPECT_EQ(calls, "sblT");
  EXPECT_EQ(run(true, true), 2);
  EXPECT_EQ(calls, "sblF");
  EXPECT_THROW(atMostOnceRelaunch({}, [] {}, [] {}, [](bool) {}), WindowsPersistentRecoveryError);
  // A failing begin leaves the launch undone.
  calls.clear();
  EXPECT_THROW(atMostOnceRelaunch([] { return true; }, [] { throw WindowsPersistentRecoveryError("begin"); },
                                  [&] { calls += "l"; }, [](bool) {}),
               WindowsPersistentRecoveryError);
  EXPECT_EQ(calls, "");
}

// Recoveries in separate processes finish one transaction: each claims, and only the one
// whose consumption of the claim succeeds starts the application, which counts its starts.
class RacingRecoveries : public ::testing::Test {
 protected:
  RacingRecoveries() {
    store_ = std::make_unique<WindowsPersistentTransactionStore>(relaunchPolicy(), std::nullopt, true);
    store_->beginPreparing(kRecordTransactionId, "directoryReplace", "/opt/tarvik/app",
                           sampleDirectoryJournal().toCanonicalJson(), 4242, 77, 5151, 88, kNonce);
    store_->markPrepared(kRecordTransactionId, sampleDirectoryJournal().toCanonicalJson());
    store_->markCommitAccepted(kRecordTransactionId);
    store_->markCleanupPending(kRecordTransactionId, "completedCleanupPending", "newTarget");
    store_->markTerminal(kRecordTransactionId, "completed", "newTarget");
  }

  // One recovery process; `dieInLaunch` ends it after the attempt is recorded.
  static int recover(const fs::path& starts, bool dieInLaunch, char nonce) {
    try {
      const WindowsPersistentTransactionStore store(relaunchPolicy(), std::nullopt, false);
      PersistentResolverClaimRecord claim = sampleClaim();
      claim.resolverProcessId = ::getpid();
      claim.resolverProcessStartIdentity =
          static_cast<std::int64_t>(transactions::captureOwnerProcessIdentity(static_cast<std::uint32_t>(::getpid())));
      claim.claimNonce = std::string(42, nonce) + "A";
      if (store.claimResolver(claim) != ResolverClaimDecision::acquired) return 0;
      return atMostOnceRelaunch([&] { return store.consumeResolverClaim(claim); },
                                [&] { store.beginRelaunchAttempt(kRecordTransactionId); },
                                [&] {
                                  if (dieInLaunch) ::_exit(42);
                                  std::ofstream(starts, std::ios::app) << "started\n";
                                },
                                [&](bool launched) { store.recordRelaunchOutcome(kRecordTransactionId, launched); });
    } catch (const std::exception& e) {
      std::fprintf(stderr, "a recovery failed: %s\n", e.what());
      return 9;
    }
  }

  static int startsIn(const fs::path& starts) {
    std::ifstream in(starts);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  }

  std::vector<int> race(const fs::path& starts, int count, int dyingIndex) {
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
      const pid_t child = ::fork();
      if (child == 0) ::_exit(recover(starts, i == dyingIndex, static_cast<char>('b' + i)));
      children.push_back(child);
    }
    std::vector<int> codes;
    for (const pid_t child : children) {
      int status = 0;
      ::waitpid(child, &status, 0);
      codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return codes;
  }

  ScratchStateHome home_;
  std::unique_ptr<WindowsPersistentTransactionStore> store_;
};

TEST_F(RacingRecoveries, StartTheApplicationExactlyOnce) {
  const fs::path starts = home_.base() / "starts";
  const std::vector<int> codes = race(starts, 3, -1);
  EXPECT_EQ(startsIn(starts), 1);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 1), 1);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 9), 0);
  EXPECT_EQ(store_->readRecord(kRecordTransactionId)->relaunchState, "launched");
  race(starts, 2, -1);  // later recoveries find the claim consumed
  EXPECT_EQ(startsIn(starts), 1);
}

TEST_F(RacingRecoveries, AKilledLaunchIsNeverRepeated) {
  const fs::path starts = home_.base() / "starts";
  EXPECT_EQ(race(starts, 1, 0), std::vector<int>{42});
  EXPECT_EQ(store_->readRecord(kRecordTransactionId)->relaunchState, "launchAttempting");
  EXPECT_EQ(relaunchDisposition(store_->readRecord(kRecordTransactionId)->relaunchState), 3);
  race(starts, 2, -1);
  EXPECT_EQ(startsIn(starts), 0);
  EXPECT_EQ(store_->readRecord(kRecordTransactionId)->relaunchState, "launchAttempting");
}

}  // namespace relaunch_test
}  // namespace ferrow::recovery
