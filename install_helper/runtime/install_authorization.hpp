#pragma once

#include "install_helper/runtime/helper_policy.hpp"
#include "install_helper/runtime/install_request.hpp"
#include "install_helper/runtime/release_descriptor.hpp"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::runtime::internal {

/// A refused install; carries only its message.
class NativeInstallAuthorizationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// What the stage's provenance marker binds, as the stage check verified it.
struct StageProvenanceMarker {
  std::string nonce;
  std::string packageId;
  std::string descriptorSha256;
  std::string artifactSha256;
  bool operator==(const StageProvenanceMarker&) const = default;
};

struct VerifiedStageProvenance {
  StageProvenanceMarker marker;
  std::string markerSha256;
  bool operator==(const VerifiedStageProvenance&) const = default;
};

/// The fields of the sealed policy that decide whether a release may be installed.
struct ReleaseAuthorizationPolicy {
  std::string policyId;
  std::string applicationPackageId;
  std::vector<std::string> allowedTargetClasses;
  std::vector<ReleaseRootPublicKey> releaseRootPublicKeys;
  std::vector<AllowedStrategy> allowedStrategies;
  std::int64_t minimumHelperProtocolVersion = 0;
};

/// Bytes to 64 lower-case hexadecimal digits of their SHA-256.
using AuthorizationSha256 = std::function<std::string(std::string_view)>;

/// The staged manifest without one final line feed, when it is canonical JSON.
std::string requireCanonicalManifestText(std::string_view manifestBytes);

/// The platform, artifact kind, strategy and provider combinations this helper carries out.
bool isSupportedWindowsInstallShape(std::string_view platform, std::string_view artifactKind, std::string_view strategy,
                                    std::string_view provider);

/// Policy, canonical normalized descriptor, binding of request, stage and descriptor, signed
/// request fields, the release signature and a release newer than the installed one the
/// request names (`isNewerRelease`), in that order; the first refusal throws.
ReleaseDescriptorRecord authorizeNativeInstallRequest(const NativeInstallRequestV1& request,
                                                      const ReleaseAuthorizationPolicy& policy,
                                                      std::string_view platform, std::string_view manifestBytes,
                                                      const VerifiedStageProvenance& provenance,
                                                      std::string_view expectedProvenanceSha256,
                                                      const AuthorizationSha256& sha256Hex);

}  // namespace ferrow::runtime::internal
