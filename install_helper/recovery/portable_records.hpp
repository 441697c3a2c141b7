#pragma once

#include "install_helper/recovery/portable_transaction_index.hpp"
#include "install_helper/recovery/sealed_helper_policy.hpp"

#include <string>
#include <string_view>

namespace ferrow::helper {
struct VerifiedExecutableIdentity;
}

namespace ferrow::recovery {

/// What the forward rules compare of a record: the fourteen members that never change, as
/// one canonical text, and the three that move.
struct PortableRecordProjection {
  std::string immutable;
  std::string recordState;
  std::string verifiedOutcome;
  std::string relaunchState;
  bool operator==(const PortableRecordProjection&) const = default;
};

struct PortableClaimProjection {
  std::string immutable;  // caller and transaction
  std::string resolver;   // the resolving process and its nonce
  std::string state;
  bool operator==(const PortableClaimProjection&) const = default;
};

/// The portable index's readers: only schema-4 directory records of this very policy,
/// helper build and transaction, with their journal bound to them. Errors begin
/// "portable transaction index: "; JSON syntax errors are the JSON reader's own.
void parsePortableTransactionRecord(const HelperPolicy& policy, std::string_view transactionId, std::string_view text);
void parsePortableResolverClaim(std::string_view transactionId, std::string_view text);
PortableRecordProjection projectPortableRecord(const HelperPolicy& policy, std::string_view transactionId,
                                               std::string_view text);
PortableClaimProjection projectPortableResolverClaim(std::string_view transactionId, std::string_view text);

bool isPortableRecordForwardTransition(const PortableRecordProjection& current,
                                       const PortableRecordProjection& candidate);
WindowsPortableValidPairDecision decidePortableRecordPair(const HelperPolicy& policy, std::string_view transactionId,
                                                          std::string_view current, std::string_view candidate);
WindowsPortableValidPairDecision decidePortableResolverClaimPair(std::string_view transactionId,
                                                                 std::string_view current, std::string_view candidate);

/// 0: the caller is the application the policy pins by digest; 1: it is the new payload the
/// transaction's journal expects; 2: neither, or any check failed. Both need a trusted
/// identity started from the target's executable path. Never throws a standard exception.
int classifyPortableRecoveryCaller(const HelperPolicy& policy, std::string_view transactionId,
                                   std::string_view recordText, const helper::VerifiedExecutableIdentity& identity,
                                   std::string_view callerPath, bool pathMatches);

}  // namespace ferrow::recovery
