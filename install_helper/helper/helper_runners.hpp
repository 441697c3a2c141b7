#pragma once

#include "install_helper/helper/helper_context.hpp"
#include "install_helper/helper/install_authorizers.hpp"
#include "install_helper/helper/recovery_host_plan.hpp"
#include "install_helper/recovery/windows_persistent_recovery_coordinator.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ferrow::helper {

/// Where the runners meet the system; the program fills it with its own defaults and tests
/// with scratch folders and fake hosts.
struct HelperRuntime {
  HelperLoadOptions load;
  WindowsRecoveryHostController* protectedHosts = nullptr;
  PortableWindowsRecoveryHostController* portableHosts = nullptr;
  /// The user's runtime folder for readiness FIFOs ("$XDG_RUNTIME_DIR/ferrow").
  std::function<std::string()> portableReadyDirectory;
  std::function<recovery::RecoveryCoordinatorEnvironment(const recovery::HelperPolicy&)> recoveryEnvironment;
  AuthorizerEnvironment authorizer;
  std::function<bool()> isElevated;
  std::int64_t protectedConnectLimitMs = kProtectedConnectLimitMs;
  std::int64_t portableConnectLimitMs = kPortableConnectLimitMs;
  std::uint32_t protectedFirstFrameWindowMs = 30'000;
  std::uint32_t portableFirstFrameWindowMs = 90'000;
};

/// The runtime of the installed program: the running executable, the protected state
/// folder, systemd hosts and the caller's own account for relaunches.
HelperRuntime defaultHelperRuntime();

/// "$XDG_RUNTIME_DIR/ferrow", else "/run/user/<uid>/ferrow".
std::string defaultPortableReadyDirectory();

/// Stands in for the readiness nonce until the record's is known (the unit does not
/// depend on it).
inline const std::string kPlaceholderRecoveryNonce(43, 'A');

void runEndpointRegistration(bool registerRecord, const HelperRuntime& runtime);
int runProtectedPipe(std::string_view socketPath, std::string_view nonce, const HelperRuntime& runtime);
int runPortablePipe(std::string_view socketPath, std::string_view nonce, const HelperRuntime& runtime);
std::optional<std::string> runProtectedRecoveryHost(std::string_view transactionId, const HelperRuntime& runtime);
std::optional<std::string> runPortableRecoveryHost(std::string_view transactionId, const HelperRuntime& runtime);

/// The portable recovery host's resolution: the result code and outcome it reached.
struct PortableWindowsRecoveryResolution {
  std::string resultCode;
  std::string verifiedOutcome;
};
/// Completed with the new target, rolled back with the old one, or a failed relaunch after
/// either; anything else leaves the host to run again at the next login.
bool isTerminalPortableOutcome(std::string_view resultCode, std::string_view verifiedOutcome);

/// Runs the resolution and removes the host when it is final (completed with the new
/// target, rolled back with the old one, or a failed relaunch after either).
PortableWindowsRecoveryResolution completePortableAutonomousRecovery(
    PortableWindowsRecoveryHostController& hosts, const PortableRecoveryHostPlan& plan,
    const std::function<PortableWindowsRecoveryResolution()>& resolve);

/// The mode table with the Linux exit codes; every escaping failure is 5.
int runHelperCommandLine(int argc, const char* const* argv, const HelperRuntime& runtime);

/// Exactly `length` bytes, each below 128.
bool argumentOfLength(const char* argument, std::size_t length, std::string& out);

}  // namespace ferrow::helper
