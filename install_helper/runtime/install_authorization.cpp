#include "install_helper/runtime/install_authorization.hpp"

#include "install_helper/runtime/release_readers.hpp"
#include "install_helper/runtime/wire_protocol.hpp"

#include <algorithm>
#include <map>

namespace ferrow::runtime::internal {

namespace install_authorization_detail {

[[noreturn]] void refuse(const char* message) { throw NativeInstallAuthorizationError(message); }

bool policyPermits(const NativeInstallRequestV1& request, const ReleaseAuthorizationPolicy& policy) {
  const auto& classes = policy.allowedTargetClasses;
  const bool classAllowed = std::find(classes.begin(), classes.end(), request.target.targetClass) != classes.end();
  const bool pairAllowed =
      std::find(policy.allowedStrategies.begin(), policy.allowedStrategies.end(),
                AllowedStrategy{request.strategy, request.provider}) != policy.allowedStrategies.end();
  return request.protocolVersion == 1 && policy.minimumHelperProtocolVersion <= 1 &&
         request.policyId == policy.policyId && request.packageId == policy.applicationPackageId && !classes.empty() &&
         classAllowed && pairAllowed;
}

ReleaseDescriptorRecord authorize(const NativeInstallRequestV1& request, const ReleaseAuthorizationPolicy& policy,
                                  std::string_view platform, std::string_view manifestBytes,
                                  const VerifiedStageProvenance& provenance, std::string_view expectedProvenanceSha256,
                                  const AuthorizationSha256& sha256Hex) {
  if (!policyPermits(request, policy)) refuse("sealed helper policy denied request");

  const std::string text = requireCanonicalManifestText(manifestBytes);
  ReleaseDescriptorRecord descriptor = parseReleaseDescriptor(text);
  if (serializeCanonicalJson(descriptor.normalizedJson) != text) {
    refuse("release descriptor normalization changed staged bytes");
  }

  const std::string descriptorSha256 = sha256Hex(text);
  const std::string nonceSha256 = sha256Hex(provenance.marker.nonce);
  const NativeInstallStageV1& stage = request.stage;
  const bool bound =
      isWireSha256(descriptorSha256) && isWireSha256(nonceSha256) && isWireSha256(expectedProvenanceSha256) &&
      descriptor.platform == platform && descriptor.packageId == request.packageId &&
      provenance.marker.packageId == request.packageId && provenance.marker.descriptorSha256 == descriptorSha256 &&
      provenance.marker.artifactSha256 == descriptor.artifact.sha256 && stage.ownershipNonce == nonceSha256 &&
      stage.provenanceSha256 == expectedProvenanceSha256 && stage.artifactSha256 == descriptor.artifact.sha256 &&
      descriptor.artifact.length == stage.artifactLength &&
      isSupportedWindowsInstallShape(platform, descriptor.artifact.kind, request.strategy, request.provider);
  if (!bound) refuse("stage, descriptor, and request binding mismatch");

  const NativeInstallSignedDescriptorV1& block = request.signedDescriptor;
  const NativeInstallIdentityV1& desired = request.desiredIdentity;
  const bool signedFieldsMatch =
      descriptor.signature && block.canonicalSha256 == descriptorSha256 &&
      block.signatureAlgorithm == descriptor.signature->algorithm && block.keyId == descriptor.signature->publicKeyId &&
      block.signatureBase64 == descriptor.signature->value && desired.version == descriptor.version &&
      desired.buildNumber == descriptor.buildNumber.value_or(0) && desired.packageIdentitySha256 == descriptorSha256;
  if (!signedFieldsMatch) refuse("signed descriptor request fields changed");

  std::map<std::string, std::string> keys;
  for (const ReleaseRootPublicKey& entry : policy.releaseRootPublicKeys) {
    if (entry.algorithm != "ed25519") refuse("unsupported sealed release-root algorithm");
    std::string key = decodeStrictBase64(entry.publicKeyBase64);
    if (key.size() != 32 || keys.contains(entry.keyId)) refuse("invalid sealed release-root key");
    keys.emplace(entry.keyId, std::move(key));
  }
  if (!descriptor.verifySignature(keys)) refuse("release descriptor signature rejected");
  // Updates only go forward: an older signed release may carry faults that were mended.
  const NativeInstallIdentityV1& installed = request.currentIdentity;
  if (!isNewerRelease(descriptor.version, descriptor.buildNumber.value_or(0), installed.version,
                      installed.buildNumber)) {
    refuse("release is not newer than the installed release");
  }
  return descriptor;
}

}  // namespace install_authorization_detail

std::string requireCanonicalManifestText(std::string_view manifestBytes) {
  std::string text(manifestBytes);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (serializeCanonicalJson(parseJson(text)) != text) {
    install_authorization_detail::refuse("release manifest is not canonical JSON");
  }
  return text;
}

bool isSupportedWindowsInstallShape(std::string_view platform, std::string_view artifactKind, std::string_view strategy,
                                    std::string_view provider) {
  const bool directory = strategy == "directoryReplace" && provider == "platformDirectory";
  if (platform == "windows") {
    return (artifactKind == "zip" && directory) ||
           (artifactKind == "innoInstaller" && strategy == "verifiedInstallerHandoff" && provider == "windowsInno");
  }
  if (platform == "macos") {
    return ((artifactKind == "zip" || artifactKind == "dmg") && directory) ||
           (artifactKind == "pkgInstaller" && strategy == "verifiedInstallerHandoff" && provider == "macosInstaller");
  }
  if (platform == "linux") return artifactKind == "zip" && directory;
  return false;
}

ReleaseDescriptorRecord authorizeNativeInstallRequest(const NativeInstallRequestV1& request,
                                                      const ReleaseAuthorizationPolicy& policy,
                                                      std::string_view platform, std::string_view manifestBytes,
                                                      const VerifiedStageProvenance& provenance,
                                                      std::string_view expectedProvenanceSha256,
                                                      const AuthorizationSha256& sha256Hex) {
  if (!sha256Hex) install_authorization_detail::refuse("authorization SHA-256 function is required");
  try {
    return install_authorization_detail::authorize(request, policy, platform, manifestBytes, provenance,
                                                   expectedProvenanceSha256, sha256Hex);
  } catch (const NativeInstallAuthorizationError&) {
    throw;
  } catch (const std::exception& error) {
    throw NativeInstallAuthorizationError(std::string("native install authorization failed: ") + error.what());
  }
}

}  // namespace ferrow::runtime::internal
