#pragma once

#include "install_helper/recovery/sealed_helper_policy.hpp"
#include "install_helper/runtime/helper_endpoint_record.hpp"
#include "install_helper/runtime/helper_executable_trust.hpp"
#include "install_helper/runtime/helper_policy.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/transactions/os/unique_handle.hpp"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ferrow::helper {

using recovery::HelperPolicy;

/// What a protected run knows of itself: the sealed policy, its own executable's identity
/// (its location proved root's alone), the endpoint record the run is bound to, and the
/// executable and the policy file kept open for the rest of the run.
struct ProtectedHelperContext {
  HelperPolicy policy;
  VerifiedExecutableIdentity identity;
  ProtectedHelperEndpointRecord record;
  transactions::UniqueHandle executable;
  transactions::UniqueHandle policyFile;
};

struct PortableHelperContext {
  HelperPolicy policy;
  VerifiedExecutableIdentity identity;
  transactions::UniqueHandle executable;
  transactions::UniqueHandle policyFile;
  /// The text of the signer revocation list in force, when there is one.
  std::optional<std::string> signerRevocations;
};

/// Where a context is loaded from. Empty `executablePath`: the running executable.
struct HelperLoadOptions {
  std::string executablePath;
  std::filesystem::path protectedStateDirectory = helper::protectedStateDirectory();
};

inline constexpr std::size_t kMaxPolicyFileBytes = 1'048'576;

/// The running executable's path, from /proc/self/exe: "helper executable path is
/// unavailable" when it cannot be read or the file was removed.
std::string currentExecutablePath();

/// Seals a policy text: it must be exactly the canonical text with that digest; the policy
/// is portable when it names no install roots, and a portable policy may grant only
/// same-user replacement by the helper's own digest.
HelperPolicy sealHelperPolicy(std::string_view text, std::string_view policyDigest,
                              std::string_view applicationPackageId, std::string_view helperDigest,
                              runtime::internal::InstallRootRules rules = runtime::internal::InstallRootRules::posix);

/// True when protocol version 1 is allowed and the target class and the strategy with its
/// provider are granted, each by exact text.
bool hasPolicyAuthority(const HelperPolicy& policy, std::int64_t protocolVersion, std::string_view targetClass,
                        std::string_view strategy, std::string_view provider);

/// Opens without following a final link; a link is "<label> has unsafe filesystem
/// metadata", as is the wrong kind or a file with more than one link, and a directory in a
/// file's place is "<label> is unavailable". The protected form then requires root's
/// ownership without group or world write or an ACL, and (with `caller`) that the caller's
/// uid could not write the object.
transactions::UniqueHandle openProtectedHelperFile(const std::string& path, bool directory,
                                                   std::optional<uid_t> caller, std::string_view label);
transactions::UniqueHandle openPortableHelperFile(const std::string& path, bool directory, std::string_view label);
void verifyProtectedFileDacl(int fd, std::string_view label);
void verifyCallerCannotWrite(int fd, uid_t caller, std::string_view label);

/// A regular file of 1..1,048,576 bytes read from its start; one final line feed is dropped.
std::string readBoundedPolicyText(int fd);

/// Loads the protected helper: itself and the policy beside it in folders only root can
/// change, the policy bound to its registered endpoint record (by transaction with
/// `transactionId`), or in `registration` mode the record derived from them.
ProtectedHelperContext loadProtectedHelperContext(std::optional<uid_t> caller, std::optional<std::string> transactionId,
                                                  bool registration, const HelperLoadOptions& options = {});
ProtectedHelperContext loadProtectedHelperContextForCaller(uid_t caller, const HelperLoadOptions& options = {});
ProtectedHelperContext loadProtectedHelperContextForTransaction(const std::string& transactionId,
                                                                const HelperLoadOptions& options = {});
ProtectedHelperContext loadProtectedHelperContextForRegistration(const HelperLoadOptions& options = {});

/// Loads the same-user helper for the caller process `callerProcess`.
PortableHelperContext loadPortableHelperContext(pid_t callerProcess, const HelperLoadOptions& options = {});

}  // namespace ferrow::helper
