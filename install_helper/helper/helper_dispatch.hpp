#pragma once

#include "install_helper/helper/caller_transport.hpp"
#include "install_helper/helper/native_install_interfaces.hpp"
#include "install_helper/recovery/sealed_helper_policy.hpp"
#include "install_helper/recovery/windows_persistent_recovery_coordinator.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::helper {

/// Everything one conversation over the caller's socket needs.
struct HelperDispatchInputs {
  CallerPeer peer;
  std::string nonce;
  const recovery::HelperPolicy* policy = nullptr;
  /// The keys that certify the caller's signer.
  std::vector<std::string> rootKeys;
  runtime::internal::NativeInstallRequestAuthorizerV1* authorizer = nullptr;
  std::function<std::string()> readyTokenFn;
  std::function<std::string(std::string_view)> sha256Fn;
  std::function<std::int64_t()> clockFn;
  std::int64_t reservationLifetimeMs = 300'000;
  std::uint32_t firstFrameWindowMs = 0;
  /// Where a recovery question's coordinator meets the system (the helper's own by default).
  std::function<recovery::RecoveryCoordinatorEnvironment()> recoveryEnvironment;
};

/// Whether a first frame is a recovery question: a JSON object with an "operation" member.
bool hasOperationField(std::string_view text);

/// Serves one conversation: the first frame within the window, then a recovery question's
/// status or one install session. A question is answered only when it names this socket's
/// nonce, the policy and the package, and only as the application may ask it.
void dispatchHelperRequest(const HelperDispatchInputs& inputs);

void runDispatchedInstallSession(const HelperDispatchInputs& inputs, std::string_view firstFrame);

}  // namespace ferrow::helper
