#include "install_helper/helper/install_authorizers.hpp"

#include "install_helper/helper/helper_site_fixture.hpp"
#include "install_helper/helper/install_identity_checks.hpp"
#include "install_helper/recovery/recovery_site_fixture.hpp"
#include "install_helper/runtime/install_request_fixture.hpp"
#include "install_helper/runtime/release_descriptor_fixture.hpp"
#include "install_helper/transactions/process_start_identity.hpp"
#include "platform/zip/zip_writer.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace ferrow::helper {
namespace {

namespace fs = std::filesystem;
namespace json = runtime::internal;
using recovery::testing::RecoverySite;
using testing::failureOf;
const std::string kAuthorizeId = transactions::testing::kTransactionId;
const std::string kStageNonce = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";

class AuthorizerHosts final : public WindowsRecoveryHostController {
 public:
  void start(const ProtectedRecoveryHostPlan&, std::uint32_t) override { ++started; }
  void remove(const ProtectedRecoveryHostPlan&) override { ++removed; }
  int started = 0;
  int removed = 0;
};

/// The installed "app" of a site, run by a caller from its own executable, and an update
/// stage as the application writes it: the signed ZIP of the site's new tree, the signed
/// release manifest, the identity marker and the provenance marker over all of them.
class UpdateStage {
 public:
  explicit UpdateStage(RecoverySite& site) : site_(site) {
    policy = site.livePolicy;
    policy.allowedInstallRoots = {site.apps.string()};
    policy.allowedTargetClasses = {"applicationDirectory"};
    policy.allowedStrategies = {{"directoryReplace", "platformDirectory"}};
    policy.minimumHelperProtocolVersion = 1;
    site.livePolicy = policy;

    stage = site.base / "stages" / (std::string(kStageNamePrefix) + kStageNonce);
    fs::create_directories(stage);
    tarvik::platform::ZipWriter zip;
    zip.addFolder("bin/");
    zip.addFolder("share/");
    tarvik::platform::ZipWriter::FileOptions executable;
    executable.mode = 0100755;
    zip.addFile("bin/tarvik", transactions::testing::readTextFile(site.executable("stage")), executable);
    zip.addFile("bin/tarvik.sig", transactions::testing::readTextFile(site.executable("stage").string() + ".sig"));
    zip.addFile("share/version.txt", transactions::testing::readTextFile(site.stage() / "share" / "version.txt"));
    const std::string archive = zip.finish();
    transactions::testing::writeTextFile(stage / ".ferrow_artifact.zip", archive);

    json::JsonObject descriptor = json::testing::validDescriptorMembers();
    descriptor["packageId"] = json::JsonValue::fromString("tarvik.desktop");
    descriptor["version"] = json::JsonValue::fromString("1.1.0");
    descriptor["buildNumber"] = json::JsonValue::fromInteger(42);
    descriptor["artifact"].object["sha256"] = json::JsonValue::fromString(sha256HexOf(archive));
    descriptor["artifact"].object["length"] = json::JsonValue::fromInteger(static_cast<std::int64_t>(archive.size()));
    descriptor["signature"].object["publicKeyId"] = json::JsonValue::fromString("root");
    const std::string text = json::testing::signedDescriptorText(descriptor, site.rootKey);
    transactions::testing::writeTextFile(stage / std::string(kReleaseManifestFileName), text + "\n");
    marker = R"({"packageId":"tarvik.desktop","schemaVersion":1})";
    transactions::testing::writeTextFile(stage / std::string(kInstallIdentityMarkerFileName), marker);

    const StageDigestFunction digest = [](std::string_view bytes) { return sha256Of(bytes); };
    StageProvenanceMarker provenance{.nonce = kStageNonce,
                                     .packageId = "tarvik.desktop",
                                     .descriptorSha256 = sha256HexOf(text),
                                     .artifactSha256 = sha256HexOf(archive),
                                     .entries = buildStageInventory(stage.string(), digest)};
    const std::string provenanceText = json::serializeCanonicalJson(provenance.toJson());
    transactions::testing::writeTextFile(stage / std::string(kStageProvenanceFileName), provenanceText);

    caller = std::make_unique<recovery::testing::RunningCaller>(site.executable("app"));
    const json::JsonValue parsed = json::parseJson(text);
    request = json::decodeNativeInstallRequest(json::testing::requestText(json::testing::validRequestMembers()));
    request.transactionId = kAuthorizeId;
    request.policyId = policy.policyId;
    request.packageId = "tarvik.desktop";
    request.target = {.targetClass = "applicationDirectory",
                      .pathHint = site.target().string(),
                      .targetNameHint = "app",
                      .executableRelativePath = "bin/tarvik",
                      .identityProofSha256 = sha256HexOf(marker)};
    request.currentIdentity = {.version = "1.0.0", .buildNumber = 41, .packageIdentitySha256 = std::string(64, 'b')};
    request.desiredIdentity = {.version = "1.1.0", .buildNumber = 42, .packageIdentitySha256 = sha256HexOf(text)};
    request.stage = {.pathHint = stage.string(),
                     .ownershipNonce = sha256HexOf(kStageNonce),
                     .provenanceSha256 = sha256HexOf(provenanceText),
                     .artifactSha256 = sha256HexOf(archive),
                     .artifactLength = static_cast<std::int64_t>(archive.size())};
    request.signedDescriptor = {.canonicalSha256 = sha256HexOf(text),
                                .signatureAlgorithm = "ed25519",
                                .keyId = "root",
                                .signatureBase64 = parsed.at("signature").at("value").asString()};
    request.caller = {.processId = caller->process.pid,
                      .processStartIdentity = transactions::formatProcessStartIdentity(
                          transactions::queryProcessStartIdentity(caller->process.pidfd)),
                      .executableSha256 = site.oldIdentity.executableSha256,
                      .packageId = "tarvik.desktop",
                      .signerIdentity = "Tarvik Labs"};
  }

  AuthorizerEnvironment environment() const {
    AuthorizerEnvironment e;
    e.transactions = {.rootKeys = site_.trust().rootKeys,
                      .protectedStateDirectory = site_.protectedDirectory(),
                      .clock = &site_.clock,
                      .installedRecordsDirectory = site_.recordsDirectory()};
    e.launcherFor = [](const CallerPeer&) {
      return std::unique_ptr<transactions::WindowsProcessLauncher>(
          std::make_unique<transactions::CreateProcessWindowsLauncher>());
    };
    return e;
  }
  CallerPeer peer(uid_t uid) const { return {.pid = caller->process.pid, .uid = uid, .pidfd = caller->process.pidfd}; }
  ProtectedHelperEndpointRecord endpoint() const {
    return {.schemaVersion = 1,
            .policyId = policy.policyId,
            .packageId = "tarvik.desktop",
            .helperServiceId = policy.helperServiceId,
            .helperPath = site_.helperPath().string(),
            .policyPath = (site_.helperPath().parent_path() / kHelperPolicyFileName).string(),
            .helperSha256 = site_.helperSha256,
            .policySha256 = std::string(64, 'b')};
  }

  recovery::HelperPolicy policy;
  fs::path stage;
  std::string marker;
  json::NativeInstallRequestV1 request;
  std::unique_ptr<recovery::testing::RunningCaller> caller;

 private:
  RecoverySite& site_;
};

class ProtectedAuthorizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the protected store and restage are root's";
    site = std::make_unique<RecoverySite>(false, recovery::testing::AppKind::sleeper);
    update = std::make_unique<UpdateStage>(*site);
  }
  WindowsNativeInstallAuthorizer authorizer() {
    return WindowsNativeInstallAuthorizer(update->policy, update->endpoint(), update->peer(65534), hosts,
                                          update->environment());
  }

  std::unique_ptr<RecoverySite> site;
  std::unique_ptr<UpdateStage> update;
  AuthorizerHosts hosts;
};

TEST_F(ProtectedAuthorizerTest, SignedZipStageBecomesTheInstalledApplication) {
  auto authorizer = this->authorizer();
  EXPECT_EQ(authorizer.helperEndpointIdentitySha256(), update->policy.helperEndpointIdentitySha256);
  auto transaction = authorizer.authorize(update->request);
  EXPECT_EQ(transaction->transactionId(), kAuthorizeId);
  transaction->reserve();
  transaction->acceptCommit();
  update->caller->stop();
  transaction->executeAfterCallerExit();
  EXPECT_EQ(transactions::testing::treeContents(site->target()), site->newTree);
  const auto record = *site->store()->readRecord(kAuthorizeId);
  EXPECT_EQ(record.recordState, "completed");
  EXPECT_EQ(record.relaunchState, "launched");
  // The application's stage was handed over and removed.
  EXPECT_FALSE(fs::exists(update->stage));
}

TEST_F(ProtectedAuthorizerTest, RefusalsBeforeAnythingIsRestaged) {
  auto authorizer = this->authorizer();
  using Request = json::NativeInstallRequestV1;
  struct Case {
    std::function<void(Request&)> change;
    std::string failure;
  };
  const std::string target = site->target().string();
  for (const Case& c : std::vector<Case>{
           {[&](Request& r) { r.stage.pathHint = target; }, "stage and target paths overlap"},
           {[&](Request& r) { r.stage.pathHint = target + "/share"; }, "stage and target paths overlap"},
           {[&](Request& r) { r.target.pathHint = site->base.string(); }, "stage and target paths overlap"},
           {[&](Request& r) { r.provider = "windowsInno"; },
            "protected Windows transaction exceeds sealed policy authority"},
           {[&](Request& r) { r.target.targetClass = "sameUserWritable"; },
            "protected Windows transaction exceeds sealed policy authority"},
           {[&](Request& r) { r.stage.pathHint = target + "-missing"; }, "stage path is not a canonical directory"},
           {[&](Request& r) { r.target.targetNameHint = "App"; }, "target name hint changed"},
           {[&](Request& r) { r.stage.provenanceSha256 = std::string(64, '0'); }, ""},
       }) {
    Request request = update->request;
    c.change(request);
    const std::string failure = failureOf([&] { authorizer.authorize(request); });
    if (c.failure.empty()) {
      EXPECT_NE(failure, "");
    } else {
      EXPECT_EQ(failure, c.failure);
    }
    EXPECT_EQ(transactions::testing::namesIn(site->apps), (std::vector<std::string>{"app", "stage"}));
  }
  // A protected kind with a policy that grants it, but no such transaction kind.
  update->policy.allowedStrategies.push_back({"directoryReplace", "windowsInno"});
  WindowsNativeInstallAuthorizer wider(update->policy, update->endpoint(), update->peer(65534), hosts,
                                       update->environment());
  Request request = update->request;
  request.provider = "windowsInno";
  EXPECT_EQ(failureOf([&] { wider.authorize(request); }), "protected Windows provider transaction kind is invalid");

  recovery::HelperPolicy portable = update->policy;
  portable.portable = true;
  EXPECT_EQ(failureOf([&] {
              WindowsNativeInstallAuthorizer(portable, update->endpoint(), update->peer(65534), hosts);
            }),
            "named-pipe caller process is invalid");
}

TEST(ExpectedPayloadIdentity, FindsTheExecutableInTheFrozenInventory) {
  recovery::HelperPolicy policy;
  policy.allowedApplicationSigner = {"authenticodePublisher", "Tarvik Labs"};
  json::NativeInstallRequestV1 request;
  request.packageId = "tarvik.desktop";
  request.target.executableRelativePath = "bin\\tarvik";
  request.caller.signerIdentity = "Someone";
  const std::string digest(64, 'a');
  const StagedInventoryEntry folder{.path = "bin", .kind = "directory", .length = 0, .sha256 = "", .target = ""};
  const StagedInventoryEntry file{.path = "bin/tarvik", .kind = "file", .length = 12, .sha256 = digest, .target = ""};
  StagedInventoryEntry empty = file;
  empty.length = 0;
  const auto identity = buildExpectedPayloadIdentity(request, {folder, file}, std::string(64, 'c'), policy);
  EXPECT_EQ(identity.executableSha256, digest);
  EXPECT_EQ(identity.authenticodePublisher, "Tarvik Labs");
  policy.portable = true;
  EXPECT_EQ(buildExpectedPayloadIdentity(request, {file}, std::string(64, 'c'), policy).authenticodePublisher, "Someone");
  for (const auto& inventory : std::vector<StagedInventory>{{}, {folder}, {empty}}) {
    EXPECT_EQ(failureOf([&] { buildExpectedPayloadIdentity(request, inventory, std::string(64, 'c'), policy); }),
              "staged executable is missing from frozen inventory");
  }
  EXPECT_EQ(failureOf([&] { buildExpectedPayloadIdentity(request, {file}, std::string(64, 'C'), policy); }),
            "helper payload seal is invalid");
}


class PortableAuthorizerHosts final : public PortableWindowsRecoveryHostController {
 public:
  void start(const PortableRecoveryHostPlan&, std::uint32_t) override {}
  void remove(const PortableRecoveryHostPlan&) override {}
};

TEST(PortableAuthorizer, OnlyTheBoundSameUserPolicyAndClassAreServed) {
  RecoverySite site(true, recovery::testing::AppKind::sleeper);
  recovery::HelperPolicy policy = site.livePolicy;
  policy.allowedTargetClasses = {"sameUserWritable"};
  policy.allowedStrategies = {{"directoryReplace", "platformDirectory"}};
  policy.minimumHelperProtocolVersion = 1;
  recovery::PortableRecoveryEndpoint endpoint = recovery::preparePortableRecoveryHostCopy(
      "/home/u/.local/state", policy, policy.helperEndpointIdentitySha256, std::string(64, 'c'), "uid:1000");
  recovery::testing::RunningCaller caller("/usr/bin/sleep");
  const CallerPeer peer{.pid = caller.process.pid, .uid = 1000, .pidfd = caller.process.pidfd};
  PortableAuthorizerHosts hosts;
  const std::string invalid = "portable named-pipe caller or policy is invalid";
  recovery::PortableRecoveryEndpoint otherHelper = endpoint;
  otherHelper.helperSha256 = std::string(64, 'e');
  recovery::HelperPolicy elevated = policy;
  elevated.portable = false;
  EXPECT_EQ(failureOf([&] { WindowsPortableInstallAuthorizer(policy, otherHelper, peer, hosts, "/run/user/1000/ferrow"); }),
            invalid);
  EXPECT_EQ(failureOf([&] { WindowsPortableInstallAuthorizer(elevated, endpoint, peer, hosts, "/run/user/1000/ferrow"); }),
            invalid);
  CallerPeer gone = peer;
  gone.pidfd = -1;
  EXPECT_EQ(failureOf([&] { WindowsPortableInstallAuthorizer(policy, endpoint, gone, hosts, "/run/user/1000/ferrow"); }),
            invalid);

  WindowsPortableInstallAuthorizer authorizer(policy, endpoint, peer, hosts, "/run/user/1000/ferrow");
  json::NativeInstallRequestV1 request;
  request.protocolVersion = 1;
  request.strategy = "directoryReplace";
  request.provider = "platformDirectory";
  for (const char* targetClass : {"applicationDirectory", "userProfile"}) {
    request.target.targetClass = targetClass;
    EXPECT_EQ(failureOf([&] { authorizer.authorize(request); }),
              "portable Windows provider exceeds same-user directory authority");
  }
  request.target.targetClass = "sameUserWritable";
  request.provider = "platformFile";
  EXPECT_EQ(failureOf([&] { authorizer.authorize(request); }),
            "portable Windows provider exceeds same-user directory authority");
}

}  // namespace
}  // namespace ferrow::helper
