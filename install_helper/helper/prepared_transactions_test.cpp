#include "install_helper/helper/prepared_transactions.hpp"

#include "install_helper/helper/helper_site_fixture.hpp"
#include "install_helper/recovery/portable_transaction_index.hpp"
#include "install_helper/recovery/recovery_site_fixture.hpp"
#include "install_helper/transactions/process_start_identity.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace ferrow::helper {
namespace {

namespace fs = std::filesystem;
using recovery::testing::RecoverySite;
using testing::failureOf;
const std::string kId = transactions::testing::kTransactionId;

/// Counts the hosts started and removed; a start may be told to fail.
template <typename Plan, typename Base>
class CountingHosts final : public Base {
 public:
  void start(const Plan& plan, std::uint32_t timeoutMs) override {
    if (failStart) throw std::runtime_error("host start failed");
    ++started;
    lastPlan = plan;
    lastTimeout = timeoutMs;
  }
  void remove(const Plan&) override { ++removed; }
  int started = 0;
  int removed = 0;
  bool failStart = false;
  Plan lastPlan;
  std::uint32_t lastTimeout = 0;
};
using ProtectedHosts = CountingHosts<ProtectedRecoveryHostPlan, WindowsRecoveryHostController>;
using PortableHosts = CountingHosts<PortableRecoveryHostPlan, PortableWindowsRecoveryHostController>;

/// The restage of the site's stage as the authorizer would hand it over.
std::unique_ptr<transactions::ArchiveRestageResult> restageOf(const RecoverySite& site) {
  auto result = std::make_unique<transactions::ArchiveRestageResult>();
  result->rootPath = site.stage().string();
  result->rootName = "stage";
  result->parent = transactions::UniqueHandle(::open(site.apps.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  result->root = transactions::UniqueHandle(::open(site.stage().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  result->armed = false;
  return result;
}

class PreparedTransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the protected store needs root";
    site = std::make_unique<RecoverySite>(false);
    endpoint = ProtectedHelperEndpointRecord{.schemaVersion = 1,
                                             .policyId = "demo",
                                             .packageId = "tarvik.desktop",
                                             .helperServiceId = "ferrow",
                                             .helperPath = site->helperPath().string(),
                                             .policyPath = (site->helperPath().parent_path() / kHelperPolicyFileName).string(),
                                             .helperSha256 = site->helperSha256,
                                             .policySha256 = std::string(64, 'b')};
    caller = std::make_unique<recovery::testing::RunningCaller>("/usr/bin/sleep");
  }

  std::unique_ptr<runtime::internal::NativeInstallPreparedTransactionV1> make(
      transactions::WindowsTransactionFaultInjector* injector = nullptr) {
    PreparedTransactionEnvironment environment{.rootKeys = site->trust().rootKeys,
                                               .protectedStateDirectory = site->protectedDirectory(),
                                               .clock = &site->clock,
                                               .faultInjector = injector};
    const CallerPeer peer{.pid = caller->process.pid, .uid = 65534, .pidfd = caller->process.pidfd};
    return makeWindowsDirectoryPreparedTransaction(site->target().string(), restageOf(*site), kId, site->newIdentity,
                                                   site->livePolicy, endpoint, peer, hosts,
                                                   std::make_unique<transactions::CreateProcessWindowsLauncher>(),
                                                   environment);
  }
  recovery::PersistentTransactionRecord record() { return *site->store()->readRecord(kId); }

  std::unique_ptr<RecoverySite> site;
  ProtectedHelperEndpointRecord endpoint;
  std::unique_ptr<recovery::testing::RunningCaller> caller;
  ProtectedHosts hosts;
};

TEST_F(PreparedTransactionTest, CommitInstallsRecordsAndRelaunchesOnce) {
  auto transaction = make();
  EXPECT_EQ(transaction->transactionId(), kId);
  const std::string journal = transaction->reserve();
  EXPECT_EQ(record().recordState, "prepared");
  EXPECT_EQ(record().journalCanonical, journal);
  EXPECT_EQ(hosts.started, 1);
  EXPECT_EQ(hosts.lastTimeout, kProtectedHostStartLimitMs);
  EXPECT_EQ(hosts.lastPlan.arguments, "--recover-current " + kId);
  EXPECT_EQ(record().recoveryReadyNonce, hosts.lastPlan.readinessNonce);

  transaction->acceptCommit();
  EXPECT_EQ(record().recordState, "commitAccepted");
  caller->stop();
  transaction->executeAfterCallerExit();
  EXPECT_EQ(transactions::testing::treeContents(site->target()), site->newTree);
  const auto done = record();
  EXPECT_EQ(done.recordState, "completed");
  EXPECT_EQ(done.verifiedOutcome, "newTarget");
  EXPECT_EQ(done.relaunchState, "launched");
  EXPECT_EQ(site->launchesSeen(), "new\n");
  EXPECT_EQ(hosts.removed, 1);
}

TEST_F(PreparedTransactionTest, CancelAfterAcceptRollsBack) {
  for (const bool accept : {false, true}) {
    site->reset();
    hosts.removed = 0;
    auto transaction = make();
    transaction->reserve();
    if (accept) transaction->acceptCommit();
    transaction->cancel();
    EXPECT_EQ(transactions::testing::treeContents(site->target()), site->oldTree) << accept;
    EXPECT_EQ(transactions::testing::treeContents(site->stage()), site->newTree) << accept;
    const auto done = record();
    EXPECT_EQ(done.recordState, "rolledBack") << accept;
    EXPECT_EQ(done.verifiedOutcome, "oldTarget") << accept;
    EXPECT_EQ(hosts.removed, 1) << accept;
    fs::remove_all(site->protectedDirectory() / "transactions");
  }
}

TEST_F(PreparedTransactionTest, FailedCommitKeepsTheHostAndStartsNothing) {
  auto transaction = make();
  transaction->reserve();
  transaction->acceptCommit();
  // The prepared payload changes by one byte before the swap.
  const auto journal = transactions::parseWindowsTransactionJournal(record().journalCanonical);
  std::ofstream(site->apps / journal.preparedName / "share" / "version.txt", std::ios::app) << "x";
  EXPECT_NE(failureOf([&] { transaction->executeAfterCallerExit(); }), "");
  EXPECT_EQ(record().recordState, "commitAccepted");
  EXPECT_EQ(hosts.removed, 0);
  EXPECT_EQ(site->launchesSeen(100), "");
}

TEST_F(PreparedTransactionTest, ConsumedClaimStartsNothingAndKeepsTheHost) {
  auto transaction = make();
  transaction->reserve();
  transaction->acceptCommit();
  // Another resolver claimed and consumed the relaunch first.
  const auto store = site->store();
  const recovery::PersistentResolverClaimRecord other{
      .schemaVersion = 1,
      .transactionId = kId,
      .resolverProcessId = caller->process.pid,
      .resolverProcessStartIdentity =
          static_cast<std::int64_t>(transactions::queryProcessStartIdentity(caller->process.pidfd)),
      .callerProcessId = caller->process.pid,
      .callerProcessStartIdentity =
          static_cast<std::int64_t>(transactions::queryProcessStartIdentity(caller->process.pidfd)),
      .claimNonce = makeSecureReadyToken(),
      .state = "claimed"};
  ASSERT_EQ(store->claimResolver(other), recovery::ResolverClaimDecision::acquired);
  ASSERT_TRUE(store->consumeResolverClaim(other));
  EXPECT_EQ(failureOf([&] { transaction->executeAfterCallerExit(); }), "protected relaunch attempt claim is unavailable");
  EXPECT_EQ(record().recordState, "completed");
  EXPECT_EQ(hosts.removed, 0);
  EXPECT_EQ(site->launchesSeen(100), "");
}

TEST_F(PreparedTransactionTest, HostThatFailsToStartLeavesTheTargetAlone) {
  hosts.failStart = true;
  auto transaction = make();
  EXPECT_EQ(failureOf([&] { transaction->reserve(); }), "host start failed");
  EXPECT_EQ(record().recordState, "preparing");
  EXPECT_EQ(transactions::testing::treeContents(site->target()), site->oldTree);
  EXPECT_EQ(transactions::testing::treeContents(site->stage()), site->newTree);
}


/// Starts the recovery host as a real process: a child that runs the autonomous recovery of
/// the transaction, signals its readiness through a pipe and writes its result code.
class ForkedRecoveryHosts final : public WindowsRecoveryHostController {
 public:
  ForkedRecoveryHosts(RecoverySite& site, fs::path resultFile) : site_(site), resultFile_(std::move(resultFile)) {}
  void start(const ProtectedRecoveryHostPlan& plan, std::uint32_t timeoutMs) override {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    const pid_t host = ::fork();
    if (host == 0) {
      ::close(ready[0]);
      std::string code = "threw";
      try {
        code = site_.coordinator()
                   ->runAutonomousRecovery(plan.transactionId,
                                           [&](std::string_view) { (void)!::write(ready[1], "r", 1); })
                   .resultCode;
      } catch (const std::exception& error) {
        code = error.what();
      }
      transactions::testing::writeTextFile(resultFile_, code);
      ::_exit(0);
    }
    ::close(ready[1]);
    pollfd entry{.fd = ready[0], .events = POLLIN, .revents = 0};
    const bool signalled = ::poll(&entry, 1, static_cast<int>(timeoutMs)) == 1;
    ::close(ready[0]);
    if (!signalled) throw std::runtime_error("recovery host did not signal readiness");
  }
  void remove(const ProtectedRecoveryHostPlan&) override {}

 private:
  RecoverySite& site_;
  fs::path resultFile_;
};

TEST_F(PreparedTransactionTest, AHelperKilledDuringTheCommitIsFinishedByItsHostExactlyOnce) {
  // Prepare reaches ten fault points; the commit's follow from the eleventh.
  for (const int occurrence : {11, 17, 23, 34}) {
    site->reset();
    caller = std::make_unique<recovery::testing::RunningCaller>("/usr/bin/sleep");
    fs::remove_all(site->protectedDirectory() / "transactions");
    const fs::path resultFile = site->base / "out" / "host-result";
    fs::remove(resultFile);
    const std::string outcome = transactions::testing::inForkedChild([&] {
      ForkedRecoveryHosts forked(*site, resultFile);
      transactions::testing::FaultAtOccurrence injector(occurrence);
      PreparedTransactionEnvironment environment{.rootKeys = site->trust().rootKeys,
                                                 .protectedStateDirectory = site->protectedDirectory(),
                                                 .clock = &site->clock,
                                                 .faultInjector = &injector};
      const CallerPeer peer{.pid = caller->process.pid, .uid = 65534, .pidfd = caller->process.pidfd};
      auto transaction = makeWindowsDirectoryPreparedTransaction(
          site->target().string(), restageOf(*site), kId, site->newIdentity, site->livePolicy, endpoint, peer, forked,
          std::make_unique<transactions::CreateProcessWindowsLauncher>(), environment);
      transaction->reserve();
      transaction->acceptCommit();
      ::kill(caller->process.pid, SIGKILL);
      transaction->executeAfterCallerExit();
      return std::string("finished");
    });
    caller->stop();
    ASSERT_EQ(outcome, "died") << occurrence;
    for (int i = 0; i < 1'000 && !fs::exists(resultFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string code = transactions::testing::readTextFile(resultFile);
    const std::string launched = site->launchesSeen();
    // The commit was accepted, so the host carries it forward from wherever it stopped.
    EXPECT_EQ(code, "completed") << occurrence;
    EXPECT_EQ(transactions::testing::treeContents(site->target()), site->newTree) << occurrence;
    EXPECT_EQ(launched, "new\n") << occurrence;
    // Started again, as after a reboot: the same end, nothing started twice.
    const auto again = site->coordinator()->runAutonomousRecovery(kId, [](std::string_view) {});
    EXPECT_EQ(again.resultCode, code) << occurrence;
    EXPECT_EQ(site->launchesSeen(50), launched) << occurrence;
  }
}

TEST(PortablePreparedTransaction, SameUserCommitBindsItsLocatorAndRelaunches) {
  RecoverySite site(true, recovery::testing::AppKind::counting, true);
  fs::create_directories(site.home().state());
  const std::string problems = recovery::testing::runAsThrowawayUser(site.home(), [&] {
    std::string found;
    const auto check = [&](bool ok, const std::string& what) {
      if (!ok) found += what + "; ";
    };
    const std::string user = "uid:" + std::to_string(::geteuid());
    const recovery::PortableRecoveryEndpoint endpoint = recovery::preparePortableRecoveryHostCopy(
        site.home().state().string(), site.livePolicy, std::string(64, 'a'), std::string(64, 'c'), user);
    recovery::testing::RunningCaller caller("/usr/bin/sleep", ::geteuid());
    PortableHosts hosts;
    PreparedTransactionEnvironment environment{.rootKeys = site.trust().rootKeys,
                                               .protectedStateDirectory = site.protectedDirectory(),
                                               .clock = &site.clock};
    const CallerPeer peer{.pid = caller.process.pid, .uid = ::geteuid(), .pidfd = caller.process.pidfd};
    auto transaction = makeWindowsPortableDirectoryPreparedTransaction(
        site.target().string(), restageOf(site), kId, site.newIdentity, site.livePolicy, endpoint, peer, hosts,
        (site.base / "run").string(), std::make_unique<transactions::CreateProcessWindowsLauncher>(), environment);
    transaction->reserve();
    check(hosts.started == 1 && hosts.lastTimeout == kPortableHostStartLimitMs, "host not started once");
    check(hosts.lastPlan.arguments == "--portable-recover-current " + kId, "host arguments " + hosts.lastPlan.arguments);
    transaction->acceptCommit();
    caller.stop();
    transaction->executeAfterCallerExit();
    check(transactions::testing::treeContents(site.target()) == site.newTree, "target is not the new tree");
    const auto done = *site.store()->readRecord(kId);
    check(done.recordState == "completed" && done.relaunchState == "launched",
          "record " + done.recordState + "/" + done.relaunchState);
    check(site.launchesSeen() == "new\n", "launches: " + site.launchesSeen(0));
    check(hosts.removed == 1, "host not removed once");
    // The locator was bound before the record: binding again proves the same locator.
    check(failureOf([&] {
            recovery::PortableTransactionIndex::bindLocator(kId, site.livePolicy, endpoint, ::geteuid());
          }).empty(),
          "locator not bound");
    return found;
  });
  EXPECT_EQ(problems, "");
}

}  // namespace
}  // namespace ferrow::helper
