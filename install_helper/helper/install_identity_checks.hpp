#pragma once

#include "install_helper/helper/caller_transport.hpp"
#include "install_helper/recovery/sealed_helper_policy.hpp"
#include "install_helper/runtime/install_request.hpp"
#include "install_helper/runtime/stage_provenance_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::helper {

inline constexpr std::string_view kInstallIdentityMarkerFileName = ".ferrow_install_identity.json";
inline constexpr std::size_t kMaxIdentityMarkerBytes = 65'536;
inline constexpr std::size_t kMaxReleaseManifestBytes = 16'777'216;

/// What the checks need beyond the request and the policy: the keys that certify signers
/// and the folder of the installed-application records.
struct IdentityCheckTrust {
  std::vector<std::string> rootKeys;
  std::filesystem::path installedRecordsDirectory;
};

/// A request text must be non-empty UTF-8: else "<label> is invalid UTF-8".
void requireRequestUtf8(std::string_view text, std::string_view label);

/// The real path of an existing directory, links resolved: else "<label> is not a canonical
/// directory".
std::string resolveCanonicalDirectory(std::string_view path, std::string_view label);

/// Lexically normal paths compared exactly: the root itself or below it.
bool pathIsWithinOrEqual(std::string_view path, std::string_view root);

/// A regular file of at most `limit` bytes, opened without following a final link.
std::string readHelperMetadataFile(const std::string& path, std::size_t limit);

/// The marker is exactly the canonical {"packageId":…,"schemaVersion":1} of that package.
void validateInstallIdentityMarker(std::string_view text, std::string_view packageId);
void verifyInstalledIdentityMarkerAt(int directory, std::string_view packageId, std::string_view expectedSha256);

/// The target is the policy's installed application: by its installed-application record
/// (protected only) or by its identity marker, whose digest the request carries.
/// `eventRow` (the portable authorizer's) follows the step that may fail.
void verifyInstalledTargetIdentity(const std::string& target, const runtime::internal::NativeInstallRequestV1& request,
                                   const recovery::HelperPolicy& policy, const CallerPeer& caller,
                                   const IdentityCheckTrust& trust, int* eventRow = nullptr);

/// The staged marker must be the expected one and listed exactly once in the verified
/// inventory; an install root without a marker adopts it through a flushed candidate
/// renamed into place without replacing, one with a marker must already hold that marker.
void stageInstallIdentityMarker(const std::string& target, const std::string& stage, std::string_view packageId,
                                std::string_view expectedSha256, std::string_view transactionId,
                                const StagedInventory& inventory);

/// Relative, non-empty and lexically normal, with no empty, "." or ".." element.
void requireCanonicalRelativeExecutablePath(std::string_view path);

/// Install root (protected), exact target name, and the target's executable signed as the
/// policy's application; a same-user target must also be the very folder the caller runs
/// from, readable by it and with a parent it can change.
void verifyTargetAuthority(const std::string& target, const runtime::internal::NativeInstallRequestV1& request,
                           const recovery::HelperPolicy& policy, const CallerPeer& caller,
                           const IdentityCheckTrust& trust, int* eventRow = nullptr);

/// The retained caller is the request's process, still running the target's executable.
void verifyRetainedCaller(const CallerPeer& caller, const std::string& target,
                          const runtime::internal::NativeInstallRequestV1& request,
                          const recovery::HelperPolicy& policy, const IdentityCheckTrust& trust);

/// Whether the caller may use the folder with `access` (a mask of R_OK, W_OK, X_OK): 0
/// granted; 1 not an openable plain folder; 2 its metadata unreadable; 3 the caller is not
/// the user this process judges for; 6 refused. (4 and 5 do not occur here.)
int checkCallerDirectoryAccess(const std::string& path, const CallerPeer& caller, int access);
inline constexpr int kDirectoryReadAccess = 4 | 1;         // R_OK | X_OK
inline constexpr int kParentMutationAccess = 4 | 2 | 1;    // R_OK | W_OK | X_OK

void verifyExactCallerRoot(const std::string& target, const std::string& callerImage, const CallerPeer& caller,
                           int* eventRow = nullptr);

std::string retainedCallerImagePath(const CallerPeer& caller);
pid_t retainedCallerProcessId(const CallerPeer& caller);

/// The event row of an access-check result; none for 0.
std::optional<std::size_t> accessCheckFailureEvent(int result);

}  // namespace ferrow::helper
