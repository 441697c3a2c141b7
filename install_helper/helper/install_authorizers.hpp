#pragma once

#include "install_helper/helper/caller_transport.hpp"
#include "install_helper/helper/native_install_interfaces.hpp"
#include "install_helper/helper/prepared_transactions.hpp"
#include "install_helper/helper/recovery_host_plan.hpp"
#include "install_helper/recovery/portable_recovery_endpoint.hpp"
#include "install_helper/recovery/sealed_helper_policy.hpp"
#include "install_helper/runtime/helper_endpoint_record.hpp"
#include "install_helper/runtime/install_authorization.hpp"
#include "install_helper/runtime/stage_provenance_reader.hpp"
#include "install_helper/transactions/verified_relaunch.hpp"
#include "install_helper/transactions/windows_transaction_journal.hpp"

#include <functional>
#include <memory>
#include <string>

namespace ferrow::helper {

inline constexpr std::string_view kReleaseManifestFileName = ".ferrow_release_manifest.json";

/// What an authorizer hands its transactions, and how the relaunch launcher is made (the
/// caller's own account by default; tests give another).
struct AuthorizerEnvironment {
  PreparedTransactionEnvironment transactions;
  std::function<std::unique_ptr<transactions::WindowsProcessLauncher>(const CallerPeer&)> launcherFor;
};

runtime::internal::ReleaseAuthorizationPolicy makeReleaseAuthorizationPolicy(const recovery::HelperPolicy& policy);

/// The payload the directory transaction must find: request facts, the publisher (the
/// policy's, or the caller's signer for a same-user policy), the restaged executable's
/// digest from the frozen inventory and the payload seal.
transactions::ExpectedPayloadIdentity buildExpectedPayloadIdentity(const runtime::internal::NativeInstallRequestV1& request,
                                                                  const StagedInventory& inventory,
                                                                  std::string_view payloadSeal,
                                                                  const recovery::HelperPolicy& policy);

enum class ProtectedTransactionKind { directoryReplace, innoHandoff };
ProtectedTransactionKind decideProtectedTransactionKind(const recovery::HelperPolicy& policy,
                                                        const runtime::internal::NativeInstallRequestV1& request);

/// The protected helper's authorizer: a signed ZIP replaces the application directory, a
/// signed installer is handed off. Releases of this system are "linux" ZIPs; the installer
/// hand-off serves Windows-shaped releases.
class WindowsNativeInstallAuthorizer final : public runtime::internal::NativeInstallRequestAuthorizerV1 {
 public:
  WindowsNativeInstallAuthorizer(recovery::HelperPolicy policy, ProtectedHelperEndpointRecord endpoint,
                                 const CallerPeer& caller, WindowsRecoveryHostController& hosts,
                                 AuthorizerEnvironment environment = {});
  const std::string& helperEndpointIdentitySha256() const override { return policy_.helperEndpointIdentitySha256; }
  std::unique_ptr<runtime::internal::NativeInstallPreparedTransactionV1> authorize(
      const runtime::internal::NativeInstallRequestV1& request) override;

 private:
  recovery::HelperPolicy policy_;
  ProtectedHelperEndpointRecord endpoint_;
  CallerPeer caller_;
  WindowsRecoveryHostController& hosts_;
  AuthorizerEnvironment environment_;
};

/// The same-user helper's authorizer: signed ZIPs only, into the folder the caller runs from.
class WindowsPortableInstallAuthorizer final : public runtime::internal::NativeInstallRequestAuthorizerV1 {
 public:
  WindowsPortableInstallAuthorizer(recovery::HelperPolicy policy, recovery::PortableRecoveryEndpoint endpoint,
                                   const CallerPeer& caller, PortableWindowsRecoveryHostController& hosts,
                                   std::string readyDirectory, AuthorizerEnvironment environment = {});
  const std::string& helperEndpointIdentitySha256() const override { return policy_.helperEndpointIdentitySha256; }
  std::unique_ptr<runtime::internal::NativeInstallPreparedTransactionV1> authorize(
      const runtime::internal::NativeInstallRequestV1& request) override;

 private:
  recovery::HelperPolicy policy_;
  recovery::PortableRecoveryEndpoint endpoint_;
  CallerPeer caller_;
  PortableWindowsRecoveryHostController& hosts_;
  std::string readyDirectory_;
  AuthorizerEnvironment environment_;
};

}  // namespace ferrow::helper
