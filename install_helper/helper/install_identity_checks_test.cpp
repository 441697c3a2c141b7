#include "install_helper/helper/install_identity_checks.hpp"

#include "install_helper/helper/helper_site_fixture.hpp"
#include "install_helper/transactions/process_start_identity.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace ferrow::helper {
namespace {

namespace fs = std::filesystem;
using runtime::internal::NativeInstallRequestV1;

using testing::failureOf;

const std::string kMarker = R"({"packageId":"tarvik.desktop","schemaVersion":1})";

/// An installed same-user application "Tarvik" with its signed executable and marker, run
/// by a caller process started from it.
class InstalledSite {
 public:
  explicit InstalledSite(const std::string& callerFolder = "") : site(true) {
    target = site.base / "Tarvik";
    fs::create_directory(target);
    appSha256 = installExecutable(target / "tarvik");
    transactions::testing::writeTextFile(target / std::string(kInstallIdentityMarkerFileName), kMarker);
    const std::string text = testing::helperPolicyText(true, site.helperSha256, appSha256, site.rootKey, {});
    policy = sealHelperPolicy(text, sha256HexOf(text), "tarvik.desktop", site.helperSha256);
    trust.rootKeys = recovery::recoveryTrustOf(policy).rootKeys;
    fs::path callerPath = target / "tarvik";
    if (!callerFolder.empty()) {
      fs::create_directories(target / callerFolder);
      callerPath = target / callerFolder / "tarvik";
      installExecutable(callerPath);
    }
    running = std::make_unique<recovery::testing::RunningCaller>(callerPath);
    caller = {.socket = -1, .pid = running->process.pid, .uid = ::geteuid(), .pidfd = running->process.pidfd};
  }

  std::string installExecutable(const fs::path& path) const {
    fs::copy_file("/bin/sleep", path);
    fs::permissions(path, fs::perms(0755));
    const std::string digest = sha256HexOf(transactions::testing::readTextFile(path));
    transactions::testing::writeTextFile(
        fs::path(path.string() + kSignatureSuffix),
        recovery::testing::signatureDocument(testing::kHelperPublisher, site.rootKey, site.signer, digest));
    return digest;
  }

  NativeInstallRequestV1 request() const {
    NativeInstallRequestV1 r;
    r.transactionId = transactions::testing::kTransactionId;
    r.packageId = "tarvik.desktop";
    r.target.targetNameHint = "Tarvik";
    r.target.executableRelativePath = "tarvik";
    r.target.identityProofSha256 = sha256HexOf(kMarker);
    r.caller.processId = caller.pid;
    r.caller.processStartIdentity =
        transactions::formatProcessStartIdentity(transactions::queryProcessStartIdentity(caller.pidfd));
    r.caller.executableSha256 = appSha256;
    r.caller.packageId = "tarvik.desktop";
    r.caller.signerIdentity = testing::kHelperPublisher;
    return r;
  }

  testing::HelperSite site;
  fs::path target;
  std::string appSha256;
  HelperPolicy policy;
  IdentityCheckTrust trust;
  std::unique_ptr<recovery::testing::RunningCaller> running;
  CallerPeer caller;
};

TEST(InstallIdentityChecks, PathRules) {
  for (const auto& [path, failure] : std::vector<std::pair<std::string, std::string>>{
           {"app/tool", ""},
           {"tool", ""},
           {"./tool", "target executable path is not canonical relative"},
           {"app/../tool", "target executable path is not canonical relative"},
           {"app//tool", "target executable path is not canonical relative"},
           {"/opt/tool", "target executable path is not canonical relative"},
           {"", "target executable path is not canonical relative"},
           {"tool/", "target executable path escapes target"},
           {"..", "target executable path escapes target"},
       }) {
    EXPECT_EQ(failureOf([&] { requireCanonicalRelativeExecutablePath(path); }), failure) << path;
  }
  for (const auto& [path, root, within] : std::vector<std::tuple<std::string, std::string, bool>>{
           {"/opt/tarvik", "/opt/tarvik", true},
           {"/opt/tarvik/app", "/opt/tarvik/", true},
           {"/opt/tarvik2", "/opt/tarvik", false},
           {"/opt/Tarvik", "/opt/tarvik", false},
           {"/opt", "/opt/tarvik", false},
           {"/opt/x", "", false},
       }) {
    EXPECT_EQ(pathIsWithinOrEqual(path, root), within) << path << " in " << root;
  }
}

TEST(InstallIdentityChecks, MarkerMustBeExactlyCanonical) {
  for (const auto& [text, failure] : std::vector<std::pair<std::string, std::string>>{
           {kMarker, ""},
           {kMarker + "\n", "installed target identity marker mismatch"},
           {R"({"packageId": "tarvik.desktop","schemaVersion":1})", "installed target identity marker mismatch"},
           {R"({"schemaVersion":1,"packageId":"tarvik.desktop"})", "installed target identity marker mismatch"},
           {R"({"packageId":"other.app","schemaVersion":1})", "installed target identity marker mismatch"},
           {R"({"packageId":"tarvik.desktop","schemaVersion":2})", "installed target identity marker mismatch"},
           {R"({"packageId":"tarvik.desktop","schemaVersion":1,"x":1})", "installed target identity marker mismatch"},
       }) {
    EXPECT_EQ(failureOf([&] { validateInstallIdentityMarker(text, "tarvik.desktop"); }), failure) << text;
  }
}

TEST(InstallIdentityChecks, StagedMarkerIsProvenanceBoundAndAdoptedOnce) {
  InstalledSite site;
  const fs::path stage = site.site.base / "stage";
  fs::create_directory(stage);
  transactions::testing::writeTextFile(stage / std::string(kInstallIdentityMarkerFileName), kMarker);
  const StagedInventoryEntry listed{.path = std::string(kInstallIdentityMarkerFileName),
                                    .kind = "file",
                                    .length = static_cast<std::int64_t>(kMarker.size()),
                                    .sha256 = sha256HexOf(kMarker),
                                    .target = ""};
  const StagedInventoryEntry other{.path = "tarvik", .kind = "file", .length = 1, .sha256 = std::string(64, 'a'), .target = ""};
  StagedInventoryEntry wrongLength = listed;
  wrongLength.length += 1;
  const auto stageWith = [&](const StagedInventory& inventory) {
    return failureOf([&] {
      stageInstallIdentityMarker(site.target.string(), stage.string(), "tarvik.desktop", sha256HexOf(kMarker),
                                 transactions::testing::kTransactionId, inventory);
    });
  };
  EXPECT_EQ(stageWith({other}), "staged install identity marker is not uniquely provenance-bound");
  EXPECT_EQ(stageWith({listed, other, listed}), "staged install identity marker is not uniquely provenance-bound");
  EXPECT_EQ(stageWith({}), "staged install identity marker is not uniquely provenance-bound");
  EXPECT_EQ(stageWith({wrongLength}), "staged install identity marker is not provenance-bound");
  EXPECT_EQ(failureOf([&] {
              stageInstallIdentityMarker(site.target.string(), stage.string(), "tarvik.desktop", std::string(64, 'b'),
                                         transactions::testing::kTransactionId, {listed});
            }),
            "staged install identity marker digest mismatch");

  // The install root had a marker already: it must be the same one.
  EXPECT_EQ(stageWith({listed, other}), "");
  // Without one it is adopted, and nothing else is left behind.
  fs::remove(site.target / std::string(kInstallIdentityMarkerFileName));
  EXPECT_EQ(stageWith({listed}), "");
  EXPECT_EQ(transactions::testing::readTextFile(site.target / std::string(kInstallIdentityMarkerFileName)), kMarker);
  EXPECT_EQ(transactions::testing::namesIn(site.target).size(), 3U);
  // A root that holds another package's marker is refused and keeps its marker.
  const std::string foreign = R"({"packageId":"other.app","schemaVersion":1})";
  transactions::testing::writeTextFile(site.target / std::string(kInstallIdentityMarkerFileName), foreign);
  EXPECT_EQ(stageWith({listed}), "installed target identity marker mismatch");
  EXPECT_EQ(transactions::testing::readTextFile(site.target / std::string(kInstallIdentityMarkerFileName)), foreign);
}

TEST(InstallIdentityChecks, SameUserTargetIsTheCallersOwnFolder) {
  InstalledSite site;
  int row = 0;
  const NativeInstallRequestV1 request = site.request();
  EXPECT_EQ(failureOf([&] { verifyTargetAuthority(site.target.string(), request, site.policy, site.caller, site.trust, &row); }),
            "");
  EXPECT_EQ(failureOf([&] { verifyInstalledTargetIdentity(site.target.string(), request, site.policy, site.caller, site.trust, &row); }),
            "");
  EXPECT_EQ(failureOf([&] { verifyRetainedCaller(site.caller, site.target.string(), request, site.policy, site.trust); }),
            "");

  NativeInstallRequestV1 renamed = request;
  renamed.target.targetNameHint = "tarvik";
  EXPECT_EQ(failureOf([&] { verifyTargetAuthority(site.target.string(), renamed, site.policy, site.caller, site.trust); }),
            "target name hint changed");
  NativeInstallRequestV1 later = request;
  later.caller.processStartIdentity = "linux:0000000000000001";
  EXPECT_EQ(failureOf([&] { verifyRetainedCaller(site.caller, site.target.string(), later, site.policy, site.trust); }),
            "caller process start identity changed");
  NativeInstallRequestV1 otherPid = request;
  otherPid.caller.processId += 1;
  EXPECT_EQ(failureOf([&] { verifyRetainedCaller(site.caller, site.target.string(), otherPid, site.policy, site.trust); }),
            "caller process ID does not match the retained pipe server");
  NativeInstallRequestV1 otherProof = request;
  otherProof.target.identityProofSha256 = std::string(64, 'c');
  EXPECT_EQ(failureOf([&] {
              verifyInstalledTargetIdentity(site.target.string(), otherProof, site.policy, site.caller, site.trust, &row);
            }),
            "installed target identity marker mismatch");
  EXPECT_EQ(row, 35);

  // A protected target without an installed-application record needs its marker.
  HelperPolicy protectedPolicy = site.policy;
  protectedPolicy.portable = false;
  IdentityCheckTrust noRecords = site.trust;
  noRecords.installedRecordsDirectory = site.site.base / "records";
  fs::remove(site.target / std::string(kInstallIdentityMarkerFileName));
  EXPECT_EQ(failureOf([&] {
              verifyInstalledTargetIdentity(site.target.string(), request, protectedPolicy, site.caller, noRecords);
            }),
            "helper metadata file is unavailable");
}

TEST(InstallIdentityChecks, CallerInASubfolderIsNotTheApplicationRoot) {
  InstalledSite site("bin");
  int row = 0;
  EXPECT_EQ(failureOf([&] {
              verifyTargetAuthority(site.target.string(), site.request(), site.policy, site.caller, site.trust, &row);
            }),
            "portable target is not the exact writable caller application root");
  EXPECT_EQ(row, 32);
  // Its executable is not the target's either.
  EXPECT_EQ(failureOf([&] { verifyRetainedCaller(site.caller, site.target.string(), site.request(), site.policy, site.trust); }),
            "retained caller executable identity is rejected");
}

TEST(InstallIdentityChecks, AccessResultsAndTheirEvents) {
  InstalledSite site;
  EXPECT_EQ(checkCallerDirectoryAccess(site.target.string(), site.caller, kDirectoryReadAccess), 0);
  CallerPeer otherUser = site.caller;
  otherUser.uid = ::geteuid() + 1;
  EXPECT_EQ(checkCallerDirectoryAccess(site.target.string(), otherUser, kDirectoryReadAccess), 3);
  EXPECT_EQ(checkCallerDirectoryAccess((site.target / "tarvik").string(), site.caller, kDirectoryReadAccess), 1);
  EXPECT_EQ(checkCallerDirectoryAccess((site.target / "missing").string(), site.caller, kDirectoryReadAccess), 1);
  EXPECT_EQ(accessCheckFailureEvent(0), std::nullopt);
  EXPECT_EQ(accessCheckFailureEvent(1), 36U);
  EXPECT_EQ(accessCheckFailureEvent(6), 41U);
}

}  // namespace
}  // namespace ferrow::helper
