#pragma once

#include "install_helper/recovery/portable_recovery_endpoint.hpp"
#include "install_helper/recovery/sealed_helper_policy.hpp"
#include "install_helper/runtime/helper_executable_trust.hpp"

#include <sys/types.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ferrow::recovery {

/// The helper's detached signature travels with its copy, so the copy verifies where it lies.
inline constexpr std::string_view kStableHelperSignatureName = "ferrow_install_helper.sig";

/// What a running helper knows of itself once it has proved that it is the stable copy of
/// its own host folder.
struct PortableRecoveryHostContext {
  HelperPolicy policy;
  helper::VerifiedExecutableIdentity helperIdentity;  // without its final path
  std::string executablePath;
  PortableRecoveryEndpoint endpoint;
};

/// Copies the running helper (through its retained descriptor `helperHandle`, proved again
/// before and after) and its signature into the host directory when the copy is new; an
/// existing copy is never rewritten. The copy is then read back as an executable: signed,
/// the sealed helper, at exactly the endpoint's path.
void writeStableHelperCopy(int hostDirectory, const PortableRecoveryEndpoint& endpoint, uid_t user,
                           const HelperPolicy& policy, int helperHandle,
                           const helper::VerifiedExecutableIdentity& helperIdentity);

/// Makes sure the user's stable recovery host for this policy and helper build exists and
/// holds verified copies, before a same-user install is accepted: the helper must run as
/// exactly the caller's user (not root, not set-id), its policy must lie beside it and be
/// the transaction's, and the host folder must not overlap the running application. A host
/// directory whose copies fail is set aside once as "<helperSha256>.incomplete-<token>",
/// rebuilt, and the old one removed. `modulePath` is the running executable.
/// `signerRevocations`, the signer revocation list in force, is put beside the copy (an
/// older one there is replaced), so that the copy honours it when it runs.
PortableRecoveryEndpoint preparePortableRecoveryEndpoint(const HelperPolicy& policy,
                                                         const helper::VerifiedExecutableIdentity& helperIdentity,
                                                         int helperHandle, int policyHandle, pid_t callerProcess,
                                                         std::string_view modulePath,
                                                         const std::optional<std::string>& signerRevocations = {});
PortableRecoveryEndpoint preparePortableRecoveryEndpoint(const HelperPolicy& policy,
                                                         const helper::VerifiedExecutableIdentity& helperIdentity,
                                                         int helperHandle, int policyHandle, pid_t callerProcess);

/// The running helper (`modulePath`, else /proc/self/exe) proves that it is the stable copy
/// in the host folder its own policy, digests and user name, beside exactly that policy
/// copy. Before it judges a signature it puts in force the newer of the signer revocation
/// list beside it and the one the user's helper kept. Creates and changes nothing.
PortableRecoveryHostContext loadCurrentPortableHelper(std::string_view modulePath);
PortableRecoveryHostContext loadCurrentPortableHelper();

/// The running stable copy's policy must be the transaction's.
void requirePortableHostPolicy(const HelperPolicy& transactionPolicy);

}  // namespace ferrow::recovery
