#include "install_helper/helper/prepared_transactions.hpp"

#include "install_helper/helper/helper_site_fixture.hpp"
#include "install_helper/recovery/recovery_site_fixture.hpp"
#include "install_helper/transactions/process_start_identity.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace ferrow::helper {
namespace {

namespace fs = std::filesystem;
using recovery::testing::RecoverySite;
using testing::failureOf;
using transactions::WindowsInnoExpectation;
const std::string kInnoId = transactions::testing::kTransactionId;

class InnoHosts final : public WindowsRecoveryHostController {
 public:
  void start(const ProtectedRecoveryHostPlan&, std::uint32_t) override { ++started; }
  void remove(const ProtectedRecoveryHostPlan&) override { ++removed; }
  int started = 0;
  int removed = 0;
};

/// The installed application is whatever executable lies at the expected path: it passes an
/// expectation when its digest is the expected one (or always, to make both pass).
class DigestInnoVerifier final : public transactions::ProtectedWindowsInnoVerifier {
 public:
  void verifyInstaller(const WindowsInnoExpectation&) override {}
  void verifyInstalledApplication(const WindowsInnoExpectation& expectation) override {
    if (everything) return;
    const std::string path = expectation.installedExecutablePath();
    if (!fs::exists(path) ||
        sha256HexOf(transactions::testing::readTextFile(path)) != expectation.install.installedExecutableSha256) {
      throw std::runtime_error("installed application does not match");
    }
  }
  bool everything = false;
};

/// Installs the new executable (or not), then succeeds or reports failure.
class ScriptedInnoRunner final : public transactions::ProtectedWindowsInnoRunner {
 public:
  ScriptedInnoRunner(fs::path from, fs::path to, bool installs, bool fails)
      : from_(std::move(from)), to_(std::move(to)), installs_(installs), fails_(fails) {}
  std::string run(const WindowsInnoExpectation&) override {
    if (installs_) fs::copy_file(from_, to_, fs::copy_options::overwrite_existing);
    if (fails_) throw std::runtime_error("installer exit code 1");
    return "inno-process:1";
  }

 private:
  fs::path from_;
  fs::path to_;
  bool installs_;
  bool fails_;
};

class InnoPreparedTransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the restaged installer is root's";
    site = std::make_unique<RecoverySite>(false);
    installed = site->target() / "bin" / "tarvik.exe";
    fs::copy_file(site->executable("app"), installed);
    fs::copy_file(site->executable("app").string() + ".sig", installed.string() + ".sig");
    oldSha256 = sha256HexOf(transactions::testing::readTextFile(installed));
    newExecutable = site->executable("stage");
    newSha256 = sha256HexOf(transactions::testing::readTextFile(newExecutable));
    installer = site->base / "innostage" / "installer.exe";
    fs::create_directories(installer.parent_path());
    fs::copy_file(site->executable("stage"), installer);
    fs::copy_file(site->executable("stage").string() + ".sig", installer.string() + ".sig");
    caller = std::make_unique<recovery::testing::RunningCaller>("/usr/bin/sleep");
    endpoint = ProtectedHelperEndpointRecord{.schemaVersion = 1,
                                             .policyId = "demo",
                                             .packageId = "tarvik.desktop",
                                             .helperServiceId = "ferrow",
                                             .helperPath = site->helperPath().string(),
                                             .policyPath = (site->helperPath().parent_path() / kHelperPolicyFileName).string(),
                                             .helperSha256 = site->helperSha256,
                                             .policySha256 = std::string(64, 'b')};
  }

  std::unique_ptr<runtime::internal::NativeInstallPreparedTransactionV1> make(bool installs, bool fails,
                                                                              bool relaunch = true) {
    const std::string bytes = transactions::testing::readTextFile(installer);
    runtime::internal::NativeInstallRequestV1 request;
    request.transactionId = kInnoId;
    request.packageId = "tarvik.desktop";
    request.stage.artifactSha256 = sha256HexOf(bytes);
    request.stage.artifactLength = static_cast<std::int64_t>(bytes.size());
    request.stage.provenanceSha256 = std::string(64, 'c');
    request.signedDescriptor.canonicalSha256 = std::string(64, 'b');
    request.currentIdentity = {.version = "1.0.0", .buildNumber = 41, .packageIdentitySha256 = std::string(64, 'a')};
    request.desiredIdentity = {.version = "1.1.0", .buildNumber = 42, .packageIdentitySha256 = std::string(64, 'a')};
    request.caller.executableSha256 = oldSha256;
    const std::string thumbprint =
        openFixedHelperExecutable(installed.string(), site->trust().rootKeys).signerCertificateSha256;
    transactions::WindowsInnoInstallBlock block{.silentArgs = {"/SP-", "/VERYSILENT", "/NORESTART"},
                                                .inheritInstallDirectory = true,
                                                .relaunchAfterInstall = relaunch,
                                                .installedExecutableRelativePath = "bin\\tarvik.exe",
                                                .installedExecutableSha256 = newSha256,
                                                .logFileName = "install.log",
                                                .sha256Thumbprints = {thumbprint}};
    auto restage = transactions::restageInnoInstaller(installer.string(), site->apps.string(), kInnoId,
                                                      request.stage.artifactSha256, request.stage.artifactLength,
                                                      caller->process.pidfd, site->trust().rootKeys);
    restaged = site->apps / restage->leaf();
    auto verifier = std::make_unique<DigestInnoVerifier>();
    this->verifier = verifier.get();
    PreparedTransactionEnvironment environment{.rootKeys = site->trust().rootKeys,
                                               .protectedStateDirectory = site->protectedDirectory(),
                                               .clock = &site->clock};
    const CallerPeer peer{.pid = caller->process.pid, .uid = 65534, .pidfd = caller->process.pidfd};
    return makeWindowsInnoPreparedTransaction(
        site->target().string(), std::move(restage), request, block, site->livePolicy, endpoint, peer, hosts,
        std::make_unique<transactions::CreateProcessWindowsLauncher>(), environment, std::move(verifier),
        std::make_unique<ScriptedInnoRunner>(newExecutable, installed, installs, fails));
  }
  recovery::PersistentTransactionRecord record() { return *site->store()->readRecord(kInnoId); }
  std::string run(runtime::internal::NativeInstallPreparedTransactionV1& transaction) {
    transaction.reserve();
    transaction.acceptCommit();
    caller->stop();
    return failureOf([&] { transaction.executeAfterCallerExit(); });
  }

  std::unique_ptr<RecoverySite> site;
  fs::path installed;
  fs::path newExecutable;
  fs::path installer;
  fs::path restaged;
  std::string oldSha256;
  std::string newSha256;
  std::unique_ptr<recovery::testing::RunningCaller> caller;
  ProtectedHelperEndpointRecord endpoint;
  InnoHosts hosts;
  DigestInnoVerifier* verifier = nullptr;
};

TEST_F(InnoPreparedTransactionTest, InstalledReleaseCompletesAndRelaunchesTheNewApplication) {
  auto transaction = make(true, false);
  const std::string journal = transaction->reserve();
  EXPECT_EQ(record().recordState, "prepared");
  EXPECT_EQ(record().journalCanonical, journal);
  EXPECT_EQ(hosts.started, 1);
  transaction->acceptCommit();
  caller->stop();
  transaction->executeAfterCallerExit();
  const auto done = record();
  EXPECT_EQ(done.recordState, "completed");
  EXPECT_EQ(done.verifiedOutcome, "newTarget");
  EXPECT_EQ(done.relaunchState, "launched");
  EXPECT_EQ(site->launchesSeen(), "new\n");
  EXPECT_EQ(hosts.removed, 1);
  EXPECT_FALSE(fs::exists(restaged));
}

TEST_F(InnoPreparedTransactionTest, InstallerFailureIsJudgedByWhatIsInstalled) {
  {
    // It reported failure but the new application is in place.
    auto transaction = make(true, true);
    EXPECT_EQ(run(*transaction), "");
    EXPECT_EQ(record().recordState, "completed");
    EXPECT_EQ(site->launchesSeen(), "new\n");
  }
  TearDown();
  hosts = {};
  SetUp();
  // Nothing was installed: the old application is relaunched and the failure stands.
  auto transaction = make(false, true);
  EXPECT_EQ(run(*transaction), "installer exit code 1");
  const auto done = record();
  EXPECT_EQ(done.recordState, "rolledBack");
  EXPECT_EQ(done.verifiedOutcome, "oldTarget");
  EXPECT_EQ(site->launchesSeen(), "old\n");
  EXPECT_EQ(hosts.removed, 1);
}

TEST_F(InnoPreparedTransactionTest, AmbiguousOutcomeStartsNothingAndKeepsTheHost) {
  auto transaction = make(false, true);
  verifier->everything = true;
  transaction->reserve();
  transaction->acceptCommit();
  caller->stop();
  // Both identities pass only after the run: the run itself still fails.
  EXPECT_EQ(failureOf([&] { transaction->executeAfterCallerExit(); }), "protected Inno installed outcome is ambiguous");
  EXPECT_EQ(record().recordState, "manualActionRequired");
  EXPECT_EQ(record().verifiedOutcome, "none");
  EXPECT_EQ(site->launchesSeen(100), "");
  EXPECT_EQ(hosts.removed, 0);
}

TEST_F(InnoPreparedTransactionTest, WithoutRelaunchTheHostGoesAtOnceAndNoClaimIsMade) {
  auto transaction = make(true, false, false);
  EXPECT_EQ(run(*transaction), "");
  EXPECT_EQ(record().recordState, "completed");
  EXPECT_EQ(hosts.removed, 1);
  EXPECT_FALSE(site->store()->readResolverClaim(kInnoId).has_value());
  EXPECT_EQ(site->launchesSeen(100), "");
}

TEST_F(InnoPreparedTransactionTest, CancelRollsBackAndKeepsTheHostOnlyAfterAcceptance) {
  for (const bool accept : {false, true}) {
    if (accept) {
      TearDown();
      hosts = {};
      SetUp();
    }
    auto transaction = make(false, false);
    transaction->reserve();
    if (accept) transaction->acceptCommit();
    transaction->cancel();
    EXPECT_EQ(record().recordState, "rolledBack") << accept;
    EXPECT_EQ(hosts.removed, accept ? 0 : 1) << accept;
    EXPECT_FALSE(fs::exists(restaged)) << accept;
  }
}

}  // namespace
}  // namespace ferrow::helper
