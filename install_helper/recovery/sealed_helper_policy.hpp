#pragma once

#include "install_helper/runtime/helper_policy.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace ferrow::recovery {

/// The sealed helper policy as the store and recovery read it: the policy's fields, the
/// helper endpoint identity digest bound at sealing (for a portable policy the SHA-256 of
/// the running helper executable) and whether it is the same-user policy.
struct HelperPolicy {
  std::string policyId;
  std::string applicationPackageId;
  std::string helperServiceId;
  runtime::internal::AllowedSigner allowedApplicationSigner;
  runtime::internal::AllowedSigner allowedHelperSigner;
  std::string helperEndpointIdentitySha256;
  bool portable = false;
  std::vector<std::string> allowedInstallRoots;
  std::vector<std::string> allowedTargetClasses;
  std::vector<runtime::internal::ReleaseRootPublicKey> releaseRootPublicKeys;
  std::vector<runtime::internal::AllowedStrategy> allowedStrategies;
  std::int64_t minimumHelperProtocolVersion = 0;
  bool operator==(const HelperPolicy&) const = default;
};

}  // namespace ferrow::recovery
