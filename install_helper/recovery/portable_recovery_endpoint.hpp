#pragma once

#include "install_helper/recovery/sealed_helper_policy.hpp"
#include "install_helper/transactions/os/unique_handle.hpp"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ferrow::recovery {

inline constexpr std::string_view kPortableHostRootName = "ferrow_portable_recovery_host_v1";
inline constexpr std::string_view kStableHelperName = "ferrow_install_helper";
inline constexpr std::string_view kStablePolicyName = "ferrow_helper_policy.json";

/// Names one stable recovery host of a user:
///   <state>/ferrow_portable_recovery_host_v1/<hostIdentitySha256>/<helperSha256>/
///     ferrow_install_helper, ferrow_helper_policy.json
/// The identity digest covers the policy id, package id, both digests and the user, so the
/// same helper, policy and user always name the same folder. The copies live in the user's
/// own folder: they outlast a replaced application folder, not the user.
struct PortableRecoveryEndpoint {
  std::int64_t version = 1;
  std::string policyId;
  std::string applicationPackageId;
  std::string userSid;
  std::string hostIdentitySha256;
  std::string helperSha256;
  std::string policySha256;
  std::string localAppDataPath;
  std::string hostDirectory;
  std::string helperPath;
  std::string policyPath;
  bool operator==(const PortableRecoveryEndpoint&) const = default;

  /// Throws unless the record is well formed and its digest and paths follow from its
  /// other fields.
  void validate() const;
  /// 0: elsewhere and clear of the host directory; 1: exactly the endpoint's two files;
  /// 2: malformed, only one of them, or overlapping the host directory.
  int probe(std::string_view helperPath, std::string_view policyPath) const;
  /// Refuses a target or stage that contains the host directory or lies inside it.
  void ensureNoMutationOverlap(std::string_view targetPath, std::string_view stagePath) const;
};

/// Derives (and validates) the endpoint; nothing on disk is touched.
PortableRecoveryEndpoint preparePortableRecoveryHostCopy(std::string_view localAppDataPath, const HelperPolicy& policy,
                                                         std::string_view helperSha256, std::string_view policySha256,
                                                         std::string_view userSidString);

struct PortableRecoveryHostChain {
  transactions::UniqueHandle root;
  transactions::UniqueHandle identity;
  transactions::UniqueHandle hostDirectory;
};

/// Opens (and with `create` makes) the three folders of the host, each a plain folder that
/// is the user's alone. Levels that are missing without `create` stay invalid. `existed`
/// tells whether the host directory was there before.
PortableRecoveryHostChain openPortableRecoveryHostChain(int localAppData, const PortableRecoveryEndpoint& endpoint,
                                                        uid_t user, bool create, bool* existed = nullptr);

/// Writes the policy copy when it is new; an existing copy is never rewritten and must
/// read back as exactly `policyText`.
void writeStablePolicyCopy(int hostDirectory, uid_t user, std::string_view policyText);

}  // namespace ferrow::recovery
