#pragma once

#include "install_helper/recovery/persistent_transaction_record.hpp"
#include "install_helper/recovery/portable_recovery_primitives.hpp"
#include "install_helper/recovery/sealed_helper_policy.hpp"
#include "install_helper/runtime/helper_executable_trust.hpp"
#include "install_helper/transactions/windows_transaction_journal.hpp"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::recovery {

/// The application process that asked for recovery, borrowed from the request: its pid,
/// a pidfd that keeps the pid from naming a newer process while it is read, and its uid
/// from the socket's peer credentials.
struct RecoveryCallerProcess {
  pid_t pid = 0;
  int pidfd = -1;
  uid_t uid = 0;
};

/// What the checks trust beyond the policy: the Ed25519 keys that certify signers (the
/// policy's release root keys, raw) and the folder of the installed-application records.
struct RecoveryTrust {
  std::vector<std::string> rootKeys;
  std::filesystem::path installedRecordsDirectory;
};

/// The policy's release root keys decoded, and the installed records' usual folder.
RecoveryTrust recoveryTrustOf(const HelperPolicy& policy);

/// The sealed trust of the helper itself, as its executable checks read it.
helper::HelperTrustPolicy helperTrustPolicyOf(const HelperPolicy& policy);

/// The executable a process runs, read through /proc while its pidfd shows it alive.
/// "recovery caller process is unavailable" without a process, "recovery caller
/// executable is unavailable" when it cannot be read or was deleted.
std::string recoveryCallerExecutablePath(const RecoveryCallerProcess* caller);

/// Whether a trusted executable may act as the policy's application: by digest under a
/// portable policy (signer kind "sha256" only), by exact publisher under a protected one.
/// An empty or invalid protected signer raises.
bool isAllowedApplication(const helper::VerifiedExecutableIdentity& identity, const HelperPolicy& policy);

/// Authority of the running process for autonomous recovery. Portable: the host must be
/// the stable copy of this very policy (`requirePortableHost`) and run neither as root nor
/// set-id. Protected: it must run as root, and its executable (`ownExecutablePath`) must
/// be the sealed helper in a protected location, unchanged.
void verifyAutonomousRecoveryProcess(const HelperPolicy& policy, const RecoveryTrust& trust,
                                     const ProcessUserState& process, std::string_view ownExecutablePath,
                                     const std::function<void(const HelperPolicy&)>& requirePortableHost);

/// The caller is a trusted application of a protected policy, started from the file it
/// still is.
void authorizeRecoveryCaller(const HelperPolicy& policy, const RecoveryTrust& trust,
                             const RecoveryCallerProcess* caller);

/// The caller is this transaction's own application: started from the target's executable
/// path, allowed by the policy and unchanged; an installer transaction's caller may be the
/// old or the new executable by digest, a portable one is judged by
/// `classifyPortableRecoveryCaller`.
void verifyCallerIsTransactionApplication(const HelperPolicy& policy, const RecoveryTrust& trust,
                                          const RecoveryCallerProcess* caller,
                                          const PersistentTransactionRecord& record);

/// Whether the tree `name` below `parent` proves exactly `expected`. Never throws.
bool payloadMatchesExpectedIdentity(int parent, std::string_view name,
                                    const transactions::ExpectedPayloadIdentity& expected,
                                    std::span<const std::string> rootKeys) noexcept;

/// Marker at the root of an installed application naming its package.
inline constexpr std::string_view kInstallIdentityMarkerName = ".ferrow_install_identity.json";
inline constexpr std::size_t kMaxInstallIdentityMarkerBytes = 65'536;

/// Whether the application in the target folder is an installation of the record's
/// package: its executable allowed and unchanged, then an installed-application record
/// for the folder, or else the install identity marker. Never throws.
bool restoredApplicationHasInstallIdentity(int targetParent, const transactions::WindowsTransactionJournalRecord& journal,
                                           const PersistentTransactionRecord& record, const HelperPolicy& policy,
                                           const RecoveryTrust& trust, const RecoveryCallerProcess* caller) noexcept;

}  // namespace ferrow::recovery
