#pragma once

#include "install_helper/runtime/install_request_parts.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace ferrow::runtime::internal {

/// The first frame of an install exchange, decoded for form only: kinds, lengths, character
/// sets, member names and the strategy pairings. Signatures, policy and the file system are
/// checked later by their own parts.
struct NativeInstallRequestV1 {
  std::int64_t schemaVersion = 0;
  std::int64_t protocolVersion = 0;
  std::string transactionId;
  std::string policyId;
  std::string packageId;
  std::string strategy;
  std::string provider;
  NativeInstallTargetV1 target;
  NativeInstallIdentityV1 currentIdentity;
  NativeInstallIdentityV1 desiredIdentity;
  NativeInstallStageV1 stage;
  NativeInstallSignedDescriptorV1 signedDescriptor;
  NativeInstallCallerV1 caller;
  std::string requestNonce;
  NativeInstallDiagnosticsDestinationV1 diagnosticsDestination;
  bool operator==(const NativeInstallRequestV1&) const = default;
};

bool isRequestStrategyName(std::string_view name);
bool isRequestProviderName(std::string_view name);
bool strategyAllowsProvider(std::string_view strategy, std::string_view provider);

/// Throws NativeInstallProtocolError with the code of the first fault.
NativeInstallRequestV1 decodeNativeInstallRequest(std::string_view text);

}  // namespace ferrow::runtime::internal
