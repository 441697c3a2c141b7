#include "install_helper/helper/install_authorizers.hpp"

#include "install_helper/helper/helper_context.hpp"
#include "install_helper/helper/install_identity_checks.hpp"
#include "install_helper/helper/release_floor.hpp"
#include "install_helper/recovery/recovery_authority.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/transactions/archive_restage.hpp"
#include "install_helper/transactions/inno_expectation.hpp"
#include "install_helper/transactions/inno_restage.hpp"
#include "install_helper/transactions/installed_application_record.hpp"
#include "install_helper/transactions/restage_types.hpp"
#include "install_helper/transactions/windows_directory_transaction.hpp"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace ferrow::helper {
namespace {

using runtime::internal::NativeInstallAuthorizationError;
using runtime::internal::NativeInstallPreparedTransactionV1;
using runtime::internal::NativeInstallRequestV1;

// Reports its row when a failure passes through it. Guards made later report first.
class AuthorizationRowGuard {
 public:
  explicit AuthorizationRowGuard(std::size_t row) : row_(row) {}
  AuthorizationRowGuard(const AuthorizationRowGuard&) = delete;
  AuthorizationRowGuard& operator=(const AuthorizationRowGuard&) = delete;
  ~AuthorizationRowGuard() {
    if (std::uncaught_exceptions() > exceptions_) reportWindowsHelperEvent(row_);
  }
  void row(std::size_t row) { row_ = row; }

 private:
  std::size_t row_;
  int exceptions_ = std::uncaught_exceptions();
};

// An inner guard whose row a check moves on as it advances.
class MovingRowGuard {
 public:
  explicit MovingRowGuard(int row) : row_(row) {}
  MovingRowGuard(const MovingRowGuard&) = delete;
  MovingRowGuard& operator=(const MovingRowGuard&) = delete;
  ~MovingRowGuard() {
    if (std::uncaught_exceptions() > exceptions_ && row_ >= 0) reportWindowsHelperEvent(static_cast<std::size_t>(row_));
  }
  int* slot() { return &row_; }

 private:
  int row_;
  int exceptions_ = std::uncaught_exceptions();
};

std::string joinStagePath(const std::string& folder, std::string_view leaf) {
  return folder.ends_with('/') ? folder + std::string(leaf) : folder + "/" + std::string(leaf);
}

std::string slashed(std::string_view path) {
  std::string text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

IdentityCheckTrust checkTrustOf(const AuthorizerEnvironment& environment) {
  return {.rootKeys = environment.transactions.rootKeys,
          .installedRecordsDirectory = environment.transactions.installedRecordsDirectory};
}

#ifdef FERROW_HELPER_TEST_FAULT_POINTS
// Builds made for testing die at the commit's fault point named by
// FERROW_TEST_KILL_AT_FAULT_POINT, as a crash or power loss would stop them there.
class KillAtNamedFaultPoint final : public transactions::WindowsTransactionFaultInjector {
 public:
  static KillAtNamedFaultPoint* fromEnvironment() {
    const char* named = std::getenv("FERROW_TEST_KILL_AT_FAULT_POINT");
    if (named == nullptr || *named == '\0') return nullptr;
    static KillAtNamedFaultPoint injector(std::atoi(named));
    return &injector;
  }
  void reachFaultPoint(int point) override {
    if (point != point_) return;
    const std::string note = "ferrow_install_helper: killed at test fault point " + std::to_string(point) + "\n";
    (void)!::write(STDERR_FILENO, note.data(), note.size());
    std::raise(SIGKILL);
  }

 private:
  explicit KillAtNamedFaultPoint(int point) : point_(point) {}
  int point_;
};
#endif

AuthorizerEnvironment withDefaults(AuthorizerEnvironment environment, const recovery::HelperPolicy& policy,
                                   bool portable) {
#ifdef FERROW_HELPER_TEST_FAULT_POINTS
  if (environment.transactions.faultInjector == nullptr) {
    environment.transactions.faultInjector = KillAtNamedFaultPoint::fromEnvironment();
  }
#endif
  if (environment.transactions.rootKeys.empty()) {
    environment.transactions.rootKeys = recovery::recoveryTrustOf(policy).rootKeys;
  }
  if (!environment.launcherFor) {
    if (portable) {
      environment.launcherFor = [](const CallerPeer&) {
        return std::unique_ptr<transactions::WindowsProcessLauncher>(
            std::make_unique<transactions::CreateProcessWindowsLauncher>());
      };
    } else {
      environment.launcherFor = makeCallerLauncher;
    }
  }
  return environment;
}

struct ResolvedPaths {
  std::string target;
  std::string stage;
};

ResolvedPaths resolveRequestPaths(const NativeInstallRequestV1& request) {
  ResolvedPaths paths{.target = resolveCanonicalDirectory(request.target.pathHint, "target path"),
                      .stage = resolveCanonicalDirectory(request.stage.pathHint, "stage path")};
  if (pathIsWithinOrEqual(paths.stage, paths.target) || pathIsWithinOrEqual(paths.target, paths.stage)) {
    throw NativeInstallAuthorizationError("stage and target paths overlap");
  }
  return paths;
}

runtime::internal::VerifiedStageProvenance provenanceForAuthorization(const VerifiedStageProvenance& verified) {
  return {.marker = {.nonce = verified.marker.nonce,
                     .packageId = verified.marker.packageId,
                     .descriptorSha256 = verified.marker.descriptorSha256,
                     .artifactSha256 = verified.marker.artifactSha256},
          .markerSha256 = verified.markerSha256};
}

VerifiedStageProvenance verifyRequestStage(const NativeInstallRequestV1& request, const std::string& stage) {
  return verifyStageProvenance(stage, request.stage.provenanceSha256,
                               [](std::string_view bytes) { return sha256Of(bytes); });
}

std::string readReleaseManifest(const std::string& stage) {
  return readHelperMetadataFile(joinStagePath(stage, kReleaseManifestFileName), kMaxReleaseManifestBytes);
}

runtime::internal::ReleaseDescriptorRecord authorizeDescriptor(const NativeInstallRequestV1& request,
                                                               const recovery::HelperPolicy& policy,
                                                               std::string_view platform, const std::string& manifest,
                                                               const VerifiedStageProvenance& provenance) {
  return runtime::internal::authorizeNativeInstallRequest(request, makeReleaseAuthorizationPolicy(policy), platform,
                                                          manifest, provenanceForAuthorization(provenance),
                                                          request.stage.provenanceSha256,
                                                          [](std::string_view bytes) { return sha256HexOf(bytes); });
}

ReleaseMark releaseMarkOf(const runtime::internal::ReleaseDescriptorRecord& descriptor) {
  return {.version = descriptor.version, .buildNumber = descriptor.buildNumber.value_or(0)};
}

// A prepared transaction that raises the release floor once its release is in place.
class FloorRaisingTransaction final : public NativeInstallPreparedTransactionV1 {
 public:
  FloorRaisingTransaction(std::unique_ptr<NativeInstallPreparedTransactionV1> inner,
                          std::function<recovery::KeptHelperState()> openState, std::string packageId,
                          std::string target, ReleaseMark release)
      : inner_(std::move(inner)),
        openState_(std::move(openState)),
        packageId_(std::move(packageId)),
        target_(std::move(target)),
        release_(std::move(release)) {}
  const std::string& transactionId() const override { return inner_->transactionId(); }
  std::string reserve() override { return inner_->reserve(); }
  void acceptCommit() override { inner_->acceptCommit(); }
  void executeAfterCallerExit() override {
    inner_->executeAfterCallerExit();
    try {
      raiseReleaseFloor(openState_(), packageId_, target_, release_);
    } catch (const std::exception&) {
      // A floor left lower only lets a release between the two through later.
      ignoreHelperFailure("the release is in place whatever its floor says");
    }
  }
  void cancel() override { inner_->cancel(); }

 private:
  std::unique_ptr<NativeInstallPreparedTransactionV1> inner_;
  std::function<recovery::KeptHelperState()> openState_;
  std::string packageId_;
  std::string target_;
  ReleaseMark release_;
};

std::unique_ptr<NativeInstallPreparedTransactionV1> raisingFloor(
    std::unique_ptr<NativeInstallPreparedTransactionV1> inner, std::function<recovery::KeptHelperState()> openState,
    const NativeInstallRequestV1& request, const std::string& target, const ReleaseMark& release) {
  return std::make_unique<FloorRaisingTransaction>(std::move(inner), std::move(openState), request.packageId, target,
                                                   release);
}

std::unique_ptr<transactions::ArchiveRestageResult> restageRequestArchive(const NativeInstallRequestV1& request,
                                                                          const std::string& stage,
                                                                          const std::string& target,
                                                                          const std::string& manifest,
                                                                          transactions::RestageAuthority authority,
                                                                          const CallerPeer& caller) {
  transactions::ArchiveRestageBinding binding;
  binding.transactionId = request.transactionId;
  binding.packageId = request.packageId;
  binding.descriptorSha256 = request.signedDescriptor.canonicalSha256;
  binding.artifactSha256 = request.stage.artifactSha256;
  binding.artifactLength = request.stage.artifactLength;
  binding.descriptorBytes = runtime::internal::requireCanonicalManifestText(manifest);
  binding.limits = transactions::ArchiveRestageLimits{};
  transactions::RestageCaller restageCaller{.uid = caller.uid, .gid = 0};
  if (authority == transactions::RestageAuthority::portableExactCaller) {
    restageCaller.gid = transactions::lookUpCallerAccount(caller.uid).gid;
  }
  return transactions::restageSignedArchive(stage, transactions::splitTransactionPath(target).parent, binding,
                                            authority, restageCaller);
}

}  // namespace

runtime::internal::ReleaseAuthorizationPolicy makeReleaseAuthorizationPolicy(const recovery::HelperPolicy& policy) {
  return {.policyId = policy.policyId,
          .applicationPackageId = policy.applicationPackageId,
          .allowedTargetClasses = policy.allowedTargetClasses,
          .releaseRootPublicKeys = policy.releaseRootPublicKeys,
          .allowedStrategies = policy.allowedStrategies,
          .minimumHelperProtocolVersion = policy.minimumHelperProtocolVersion};
}

transactions::ExpectedPayloadIdentity buildExpectedPayloadIdentity(const NativeInstallRequestV1& request,
                                                                  const StagedInventory& inventory,
                                                                  std::string_view payloadSeal,
                                                                  const recovery::HelperPolicy& policy) {
  if (!isLowerHexSha256(payloadSeal)) throw NativeInstallAuthorizationError("helper payload seal is invalid");
  const std::string relative = slashed(request.target.executableRelativePath);
  const auto entry = std::find_if(inventory.begin(), inventory.end(),
                                  [&](const StagedInventoryEntry& e) { return e.path == relative; });
  if (entry == inventory.end() || entry->kind != "file" || entry->length <= 0 || !isLowerHexSha256(entry->sha256)) {
    throw NativeInstallAuthorizationError("staged executable is missing from frozen inventory");
  }
  requireRequestUtf8(request.target.executableRelativePath, "target executable");
  transactions::ExpectedPayloadIdentity identity;
  identity.packageId = request.packageId;
  identity.authenticodePublisher = policy.portable ? request.caller.signerIdentity : policy.allowedApplicationSigner.value;
  identity.packageIdentitySha256 = request.signedDescriptor.canonicalSha256;
  identity.stageProvenanceSha256 = request.stage.provenanceSha256;
  identity.artifactSha256 = request.stage.artifactSha256;
  identity.executableRelativePath = request.target.executableRelativePath;
  identity.executableSha256 = entry->sha256;
  identity.payloadSealSha256 = std::string(payloadSeal);
  return identity;
}

ProtectedTransactionKind decideProtectedTransactionKind(const recovery::HelperPolicy& policy,
                                                        const NativeInstallRequestV1& request) {
  if (policy.portable || request.target.targetClass != "applicationDirectory" ||
      !hasPolicyAuthority(policy, request.protocolVersion, request.target.targetClass, request.strategy,
                          request.provider)) {
    throw NativeInstallAuthorizationError("protected Windows transaction exceeds sealed policy authority");
  }
  if (request.strategy == "directoryReplace" && request.provider == "platformDirectory") {
    return ProtectedTransactionKind::directoryReplace;
  }
  if (request.strategy == "verifiedInstallerHandoff" && request.provider == "windowsInno") {
    return ProtectedTransactionKind::innoHandoff;
  }
  throw NativeInstallAuthorizationError("protected Windows provider transaction kind is invalid");
}

WindowsNativeInstallAuthorizer::WindowsNativeInstallAuthorizer(recovery::HelperPolicy policy,
                                                               ProtectedHelperEndpointRecord endpoint,
                                                               const CallerPeer& caller,
                                                               WindowsRecoveryHostController& hosts,
                                                               AuthorizerEnvironment environment)
    : policy_(std::move(policy)), endpoint_(std::move(endpoint)), caller_(caller), hosts_(hosts) {
  if (policy_.portable || caller_.pidfd < 0 || caller_.pid <= 0) {
    throw NativeInstallAuthorizationError("named-pipe caller process is invalid");
  }
  environment_ = withDefaults(std::move(environment), policy_, false);
}

std::unique_ptr<NativeInstallPreparedTransactionV1> WindowsNativeInstallAuthorizer::authorize(
    const NativeInstallRequestV1& request) {
  AuthorizationRowGuard overall(47);
  AuthorizationRowGuard phase(48);
  const ProtectedTransactionKind kind = decideProtectedTransactionKind(policy_, request);
  reportWindowsHelperEvent(3);
  const ResolvedPaths paths = resolveRequestPaths(request);

  phase.row(49);
  const IdentityCheckTrust trust = checkTrustOf(environment_);
  verifyRetainedCaller(caller_, paths.target, request, policy_, trust);
  verifyTargetAuthority(paths.target, request, policy_, caller_, trust);
  verifyInstalledTargetIdentity(paths.target, request, policy_, caller_, trust);

  phase.row(50);
  const VerifiedStageProvenance provenance = verifyRequestStage(request, paths.stage);
  const std::string manifest = readReleaseManifest(paths.stage);
  // This system's own releases are Linux ZIPs; installers come as Windows-shaped releases.
  const runtime::internal::ReleaseDescriptorRecord descriptor = authorizeDescriptor(
      request, policy_, kind == ProtectedTransactionKind::innoHandoff ? "windows" : "linux", manifest, provenance);

  // Root's own record of the installation says which release the installer put there, so a
  // caller who names an older installed release gains nothing.
  if (const auto installed = transactions::readProtectedInstalledApplicationValues(
          paths.target, request.packageId, environment_.transactions.installedRecordsDirectory);
      installed && installed->displayVersion) {
    const ReleaseMark mark = releaseMarkOf(descriptor);
    std::int64_t build = 0;
    if (installed->buildNumber) build = runtime::internal::parseVersionComponent(*installed->buildNumber);
    if (!runtime::internal::isNewerRelease(mark.version, mark.buildNumber, *installed->displayVersion, build)) {
      throw NativeInstallAuthorizationError("release is not newer than the installed release");
    }
  }
  const std::filesystem::path protectedState = environment_.transactions.protectedStateDirectory;
  const auto openKept = [protectedState] { return recovery::KeptHelperState::openProtected(protectedState); };
  requireReleaseFloor(openKept(), request.packageId, paths.target, releaseMarkOf(descriptor));

  phase.row(51);
  if (kind == ProtectedTransactionKind::innoHandoff) {
    if (descriptor.artifact.kind != "innoInstaller") {
      throw NativeInstallAuthorizationError("protected Windows Inno requires a signed installer descriptor");
    }
    const transactions::WindowsInnoInstallBlock install = transactions::parseInnoExpectation(descriptor);
    requireRequestUtf8(request.target.executableRelativePath, "target executable");
    if (slashed(request.target.executableRelativePath) != slashed(install.installedExecutableRelativePath)) {
      throw NativeInstallAuthorizationError("protected Inno executable authority changed");
    }
    auto restage = transactions::restageInnoInstaller(
        joinStagePath(paths.stage, "installer.exe"), transactions::splitTransactionPath(paths.target).parent,
        request.transactionId, request.stage.artifactSha256, request.stage.artifactLength, caller_.pidfd,
        environment_.transactions.rootKeys);
    phase.row(52);
    return raisingFloor(makeWindowsInnoPreparedTransaction(paths.target, std::move(restage), request, install, policy_,
                                                           endpoint_, caller_, hosts_, environment_.launcherFor(caller_),
                                                           environment_.transactions),
                        openKept, request, paths.target, releaseMarkOf(descriptor));
  }
  if (descriptor.artifact.kind != "zip") {
    throw NativeInstallAuthorizationError("directory replacement requires a signed Windows ZIP descriptor");
  }
  auto restage = restageRequestArchive(request, paths.stage, paths.target, manifest,
                                       transactions::RestageAuthority::installerProtected, caller_);
  const transactions::ExpectedPayloadIdentity expected =
      buildExpectedPayloadIdentity(request, restage->entries, restage->sealSha256, policy_);
  phase.row(52);
  return raisingFloor(makeWindowsDirectoryPreparedTransaction(paths.target, std::move(restage), request.transactionId,
                                                              expected, policy_, endpoint_, caller_, hosts_,
                                                              environment_.launcherFor(caller_), environment_.transactions),
                      openKept, request, paths.target, releaseMarkOf(descriptor));
}

WindowsPortableInstallAuthorizer::WindowsPortableInstallAuthorizer(recovery::HelperPolicy policy,
                                                                   recovery::PortableRecoveryEndpoint endpoint,
                                                                   const CallerPeer& caller,
                                                                   PortableWindowsRecoveryHostController& hosts,
                                                                   std::string readyDirectory,
                                                                   AuthorizerEnvironment environment)
    : policy_(std::move(policy)),
      endpoint_(std::move(endpoint)),
      caller_(caller),
      hosts_(hosts),
      readyDirectory_(std::move(readyDirectory)) {
  if (!policy_.portable || caller_.pidfd < 0 || caller_.pid <= 0 || endpoint_.policyId != policy_.policyId ||
      endpoint_.applicationPackageId != policy_.applicationPackageId ||
      endpoint_.helperSha256 != policy_.helperEndpointIdentitySha256) {
    throw NativeInstallAuthorizationError("portable named-pipe caller or policy is invalid");
  }
  environment_ = withDefaults(std::move(environment), policy_, true);
}

std::unique_ptr<NativeInstallPreparedTransactionV1> WindowsPortableInstallAuthorizer::authorize(
    const NativeInstallRequestV1& request) {
  AuthorizationRowGuard overall(24);
  AuthorizationRowGuard phase(26);
  if (request.target.targetClass != "sameUserWritable" || request.strategy != "directoryReplace" ||
      request.provider != "platformDirectory" ||
      !hasPolicyAuthority(policy_, request.protocolVersion, request.target.targetClass, request.strategy,
                          request.provider)) {
    throw NativeInstallAuthorizationError("portable Windows provider exceeds same-user directory authority");
  }
  reportWindowsHelperEvent(3);
  const ResolvedPaths paths = resolveRequestPaths(request);
  endpoint_.ensureNoMutationOverlap(paths.target, paths.stage);

  const IdentityCheckTrust trust = checkTrustOf(environment_);
  phase.row(27);
  verifyRetainedCaller(caller_, paths.target, request, policy_, trust);
  phase.row(28);
  {
    MovingRowGuard inner(30);
    verifyTargetAuthority(paths.target, request, policy_, caller_, trust, inner.slot());
  }

  phase.row(29);
  VerifiedStageProvenance provenance;
  {
    MovingRowGuard inner(42);
    provenance = verifyRequestStage(request, paths.stage);
  }
  std::string manifest;
  {
    MovingRowGuard inner(43);
    manifest = readReleaseManifest(paths.stage);
  }
  runtime::internal::ReleaseDescriptorRecord descriptor;
  {
    MovingRowGuard inner(44);
    descriptor = authorizeDescriptor(request, policy_, "linux", manifest, provenance);
  }
  if (descriptor.artifact.kind != "zip") {
    throw NativeInstallAuthorizationError("portable directory replacement requires a signed Windows ZIP");
  }
  {
    MovingRowGuard inner(44);
    requireReleaseFloor(recovery::KeptHelperState::openPortable(), request.packageId, paths.target,
                        releaseMarkOf(descriptor));
  }
  phase.row(28);
  {
    MovingRowGuard inner(35);
    stageInstallIdentityMarker(paths.target, paths.stage, request.packageId, request.target.identityProofSha256,
                               request.transactionId, provenance.marker.entries);
    verifyInstalledTargetIdentity(paths.target, request, policy_, caller_, trust, inner.slot());
  }
  phase.row(29);
  std::unique_ptr<transactions::ArchiveRestageResult> restage;
  {
    MovingRowGuard inner(45);
    restage = restageRequestArchive(request, paths.stage, paths.target, manifest,
                                    transactions::RestageAuthority::portableExactCaller, caller_);
  }
  transactions::ExpectedPayloadIdentity expected;
  {
    MovingRowGuard inner(46);
    expected = buildExpectedPayloadIdentity(request, restage->entries, restage->sealSha256, policy_);
  }
  try {
    return raisingFloor(makeWindowsPortableDirectoryPreparedTransaction(
                            paths.target, std::move(restage), request.transactionId, expected, policy_, endpoint_,
                            caller_, hosts_, readyDirectory_, environment_.launcherFor(caller_),
                            environment_.transactions),
                        [] { return recovery::KeptHelperState::openPortable(); }, request, paths.target,
                        releaseMarkOf(descriptor));
  } catch (const std::exception&) {
    reportWindowsHelperEvent(25);
    throw;
  }
}

}  // namespace ferrow::helper
