#pragma once

#include "install_helper/helper/caller_transport.hpp"
#include "install_helper/helper/native_install_interfaces.hpp"
#include "install_helper/helper/recovery_host_plan.hpp"
#include "install_helper/recovery/portable_recovery_endpoint.hpp"
#include "install_helper/recovery/sealed_helper_policy.hpp"
#include "install_helper/recovery/windows_persistent_transaction_store.hpp"
#include "install_helper/runtime/helper_endpoint_record.hpp"
#include "install_helper/runtime/install_request.hpp"
#include "install_helper/transactions/archive_restage.hpp"
#include "install_helper/transactions/inno_handoff.hpp"
#include "install_helper/transactions/inno_restage.hpp"
#include "install_helper/transactions/installed_application_record.hpp"
#include "install_helper/transactions/verified_relaunch.hpp"
#include "install_helper/transactions/windows_transaction_journal.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ferrow::helper {

class WindowsRelaunchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::uint32_t kProtectedHostStartLimitMs = 30'000;
inline constexpr std::uint32_t kPortableHostStartLimitMs = 90'000;

/// What a prepared transaction works with beyond its request: the keys that certify the
/// payload's signer, the store's folder and clock, and an optional fault injector for the
/// directory transaction (tests).
struct PreparedTransactionEnvironment {
  std::vector<std::string> rootKeys;
  std::filesystem::path protectedStateDirectory = helper::protectedStateDirectory();
  recovery::ClaimClock* clock = &recovery::systemClaimClock();
  transactions::WindowsTransactionFaultInjector* faultInjector = nullptr;
  std::filesystem::path installedRecordsDirectory = transactions::installedRecordsDirectory();
};

/// The launcher that starts the relaunched application as the caller, with the caller's
/// environment read now (the hand-off).
std::unique_ptr<transactions::WindowsProcessLauncher> makeCallerLauncher(const CallerPeer& caller);

/// Replaces the protected application directory with the restaged payload. Its store
/// records move preparing, prepared, commitAccepted, then to completed (newTarget) or, on
/// cancel, through cancelling to rolledBack (oldTarget); the recovery host runs from the
/// reservation until the relaunch or the rollback, and stays whenever a step fails.
std::unique_ptr<runtime::internal::NativeInstallPreparedTransactionV1> makeWindowsDirectoryPreparedTransaction(
    const std::string& targetPath, std::unique_ptr<transactions::ArchiveRestageResult> restage,
    const std::string& transactionId, const transactions::ExpectedPayloadIdentity& expected,
    const recovery::HelperPolicy& policy, const ProtectedHelperEndpointRecord& endpoint, const CallerPeer& caller,
    WindowsRecoveryHostController& hosts, std::unique_ptr<transactions::WindowsProcessLauncher> launcher,
    const PreparedTransactionEnvironment& environment = {});

/// The same as the caller's own user: the store is the user's index, the transaction is
/// bound by its locator first, no volume flush is requested, and the recovery host is the
/// user's stable copy.
std::unique_ptr<runtime::internal::NativeInstallPreparedTransactionV1> makeWindowsPortableDirectoryPreparedTransaction(
    const std::string& targetPath, std::unique_ptr<transactions::ArchiveRestageResult> restage,
    const std::string& transactionId, const transactions::ExpectedPayloadIdentity& expected,
    const recovery::HelperPolicy& policy, const recovery::PortableRecoveryEndpoint& endpoint,
    const CallerPeer& caller, PortableWindowsRecoveryHostController& hosts, const std::string& readyDirectory,
    std::unique_ptr<transactions::WindowsProcessLauncher> launcher,
    const PreparedTransactionEnvironment& environment = {});

/// The same-user reservation in its fixed order: the record, then the recovery host, then
/// the prepared directory; a step that fails ends it. All three must be given.
std::string preparePortableRecovery(const std::function<void()>& reserve, const std::function<void()>& startHost,
                                    const std::function<std::string()>& prepare);

/// Runs the restaged, signed installer after the caller exits and decides from what is
/// installed whether the new or the old application is in place: completed (newTarget),
/// rolledBack (oldTarget), or manualActionRequired when neither or both can be proved. It
/// relaunches the proved application at most once when the release asks for it. Without a
/// verifier or runner the signature checks and the real installer run are used.
std::unique_ptr<runtime::internal::NativeInstallPreparedTransactionV1> makeWindowsInnoPreparedTransaction(
    const std::string& targetPath, std::unique_ptr<transactions::ProtectedInnoRestage> restage,
    const runtime::internal::NativeInstallRequestV1& request, const transactions::WindowsInnoInstallBlock& install,
    const recovery::HelperPolicy& policy, const ProtectedHelperEndpointRecord& endpoint, const CallerPeer& caller,
    WindowsRecoveryHostController& hosts, std::unique_ptr<transactions::WindowsProcessLauncher> launcher,
    const PreparedTransactionEnvironment& environment = {},
    std::unique_ptr<transactions::ProtectedWindowsInnoVerifier> verifier = nullptr,
    std::unique_ptr<transactions::ProtectedWindowsInnoRunner> runner = nullptr);

}  // namespace ferrow::helper
