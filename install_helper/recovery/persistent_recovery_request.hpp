#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ferrow::recovery {

/// A question about a transaction, asked instead of an install: one canonical JSON object
/// with exactly the six members below.
struct PersistentRecoveryRequest {
  std::string operation;  // "queryTransaction", "recoverPendingInstall" or "resolvePendingInstallAfterExit"
  std::int64_t protocolVersion = 1;
  std::string policyId;
  std::string packageId;
  std::string transactionId;
  std::string requestNonce;  // 43 characters of base64url
  bool operator==(const PersistentRecoveryRequest&) const = default;
};

/// Throws NamedPipeTransportError: "persistent recovery request is not canonical JSON",
/// "... fields are invalid", "invalid persistent recovery request" (a rule broken) or
/// "persistent recovery request is invalid" (anything else).
PersistentRecoveryRequest parsePersistentRecoveryRequest(std::string_view text);

std::string encodePersistentRecoveryRequest(const PersistentRecoveryRequest& request);

}  // namespace ferrow::recovery
