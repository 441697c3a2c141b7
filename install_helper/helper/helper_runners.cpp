#include "install_helper/helper/helper_runners.hpp"

#include "install_helper/helper/helper_dispatch.hpp"
#include "install_helper/helper/helper_exit_codes.hpp"
#include "install_helper/recovery/portable_stable_host.hpp"
#include "install_helper/runtime/helper_services.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace ferrow::helper {
namespace {

recovery::RecoveryCoordinatorEnvironment recoveryEnvironmentOf(const HelperRuntime& runtime,
                                                               const recovery::HelperPolicy& policy) {
  return runtime.recoveryEnvironment ? runtime.recoveryEnvironment(policy) : recovery::defaultRecoveryEnvironment(policy);
}

HelperDispatchInputs dispatchInputs(const CallerPeer& peer, std::string_view nonce, const recovery::HelperPolicy& policy,
                                    runtime::internal::NativeInstallRequestAuthorizerV1& authorizer,
                                    const HelperRuntime& runtime, std::uint32_t firstFrameWindowMs) {
  HelperDispatchInputs inputs;
  inputs.peer = peer;
  inputs.nonce = std::string(nonce);
  inputs.policy = &policy;
  inputs.rootKeys = recovery::recoveryTrustOf(policy).rootKeys;
  inputs.authorizer = &authorizer;
  inputs.readyTokenFn = makeSecureReadyToken;
  inputs.sha256Fn = [](std::string_view bytes) { return sha256HexOf(bytes); };
  inputs.clockFn = unixTimeMilliseconds;
  inputs.reservationLifetimeMs = 300'000;
  inputs.firstFrameWindowMs = firstFrameWindowMs;
  inputs.recoveryEnvironment = [&runtime, &policy] { return recoveryEnvironmentOf(runtime, policy); };
  return inputs;
}

template <typename Hosts>
Hosts& requireHosts(Hosts* hosts) {
  if (hosts == nullptr) throw WindowsRecoveryHostError("recovery host controller is unavailable");
  return *hosts;
}

}  // namespace

std::string defaultPortableReadyDirectory() {
  const char* runtimeDirectory = std::getenv("XDG_RUNTIME_DIR");
  std::string base = runtimeDirectory != nullptr && runtimeDirectory[0] == '/'
                         ? std::string(runtimeDirectory)
                         : "/run/user/" + std::to_string(::geteuid());
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/ferrow";
}

void runEndpointRegistration(bool registerRecord, const HelperRuntime& runtime) {
  const ProtectedHelperContext context = loadProtectedHelperContextForRegistration(runtime.load);
  if (registerRecord) WindowsProtectedHelperLocator(runtime.load.protectedStateDirectory).registerDurably(context.record);
}

int runProtectedPipe(std::string_view socketPath, std::string_view nonce, const HelperRuntime& runtime) {
  return NamedPipeCallerTransport::connectAndRun(
      socketPath, nonce, runtime.protectedConnectLimitMs, [&](const CallerPeer& peer) {
        const ProtectedHelperContext context = loadProtectedHelperContextForCaller(peer.uid, runtime.load);
        reportWindowsHelperEvent(0);
        WindowsNativeInstallAuthorizer authorizer(context.policy, context.record, peer,
                                                  requireHosts(runtime.protectedHosts), runtime.authorizer);
        dispatchHelperRequest(
            dispatchInputs(peer, nonce, context.policy, authorizer, runtime, runtime.protectedFirstFrameWindowMs));
      });
}

int runPortablePipe(std::string_view socketPath, std::string_view nonce, const HelperRuntime& runtime) {
  int phase = 0;
  try {
    return NamedPipeCallerTransport::connectAndRunPortable(
        socketPath, nonce, runtime.portableConnectLimitMs, [&](const CallerPeer& peer) {
          phase = 1;
          PortableHelperContext context = loadPortableHelperContext(peer.pid, runtime.load);
          phase = 2;
          const std::string modulePath =
              runtime.load.executablePath.empty() ? currentExecutablePath() : runtime.load.executablePath;
          const recovery::PortableRecoveryEndpoint endpoint = recovery::preparePortableRecoveryEndpoint(
              context.policy, context.identity, context.executable.get(), context.policyFile.get(), peer.pid,
              modulePath, context.signerRevocations);
          // The stable copies stand in for the application folder's files from here on.
          context.executable.reset();
          context.policyFile.reset();
          phase = 3;
          reportWindowsHelperEvent(0);
          WindowsPortableInstallAuthorizer authorizer(
              context.policy, endpoint, peer, requireHosts(runtime.portableHosts),
              runtime.portableReadyDirectory ? runtime.portableReadyDirectory() : defaultPortableReadyDirectory(),
              runtime.authorizer);
          dispatchHelperRequest(
              dispatchInputs(peer, nonce, context.policy, authorizer, runtime, runtime.portableFirstFrameWindowMs));
        });
  } catch (const std::exception&) {
    if (phase == 1) reportWindowsHelperEvent(17);
    if (phase == 2) reportWindowsHelperEvent(18);
    if (phase == 3) reportWindowsHelperEvent(19);
    throw;
  }
}

std::optional<std::string> runProtectedRecoveryHost(std::string_view transactionId, const HelperRuntime& runtime) {
  const std::string id(transactionId);
  const ProtectedHelperContext context = loadProtectedHelperContextForTransaction(id, runtime.load);
  reportWindowsHelperEvent(0);
  const ProtectedRecoveryHostPlan plan = makeProtectedRecoveryHostPlan(context.record, id, kPlaceholderRecoveryNonce);
  recovery::WindowsPersistentRecoveryCoordinator coordinator(context.policy, nullptr,
                                                             recoveryEnvironmentOf(runtime, context.policy));
  const runtime::internal::NativeInstallResultV1 result =
      coordinator.runAutonomousRecovery(id, [&](std::string_view nonce) {
        signalProtectedRecoveryReadiness(makeProtectedRecoveryHostPlan(context.record, id, nonce));
      });
  if (result.resultCode != "recoveryRequired") requireHosts(runtime.protectedHosts).remove(plan);
  return result.resultCode;
}

bool isTerminalPortableOutcome(std::string_view resultCode, std::string_view verifiedOutcome) {
  return (resultCode == "completed" && verifiedOutcome == "newTarget") ||
         (resultCode == "rolledBack" && verifiedOutcome == "oldTarget") ||
         (resultCode == "relaunchFailure" && (verifiedOutcome == "newTarget" || verifiedOutcome == "oldTarget"));
}

PortableWindowsRecoveryResolution completePortableAutonomousRecovery(
    PortableWindowsRecoveryHostController& hosts, const PortableRecoveryHostPlan& plan,
    const std::function<PortableWindowsRecoveryResolution()>& resolve) {
  validatePortableRecoveryHostPlan(plan);
  if (!resolve) throw WindowsPortableRecoveryHostError("portable autonomous recovery dependency is unavailable");
  PortableWindowsRecoveryResolution resolution = resolve();
  if (isTerminalPortableOutcome(resolution.resultCode, resolution.verifiedOutcome)) hosts.remove(plan);
  return resolution;
}

std::optional<std::string> runPortableRecoveryHost(std::string_view transactionId, const HelperRuntime& runtime) {
  try {
    const std::string id(transactionId);
    const recovery::PortableRecoveryHostContext context =
        runtime.load.executablePath.empty() ? recovery::loadCurrentPortableHelper()
                                            : recovery::loadCurrentPortableHelper(runtime.load.executablePath);
    reportWindowsHelperEvent(0);
    const std::string readyDirectory =
        runtime.portableReadyDirectory ? runtime.portableReadyDirectory() : defaultPortableReadyDirectory();
    const PortableRecoveryHostPlan plan =
        makePortableRecoveryHostPlan(context.endpoint, id, kPlaceholderRecoveryNonce, readyDirectory);
    std::optional<std::string> kept;
    completePortableAutonomousRecovery(requireHosts(runtime.portableHosts), plan, [&] {
      recovery::WindowsPersistentRecoveryCoordinator coordinator(context.policy, nullptr,
                                                                 recoveryEnvironmentOf(runtime, context.policy));
      const runtime::internal::NativeInstallResultV1 result =
          coordinator.runAutonomousRecovery(id, [&](std::string_view nonce) {
            // Readiness is the host's success, so no failure row follows it.
            signalPortableRecoveryReadiness(makePortableRecoveryHostPlan(context.endpoint, id, nonce, readyDirectory));
          });
      kept = result.resultCode;
      return PortableWindowsRecoveryResolution{.resultCode = result.resultCode, .verifiedOutcome = result.verifiedOutcome};
    });
    return kept;
  } catch (const std::exception&) {
    reportWindowsHelperEvent(25);
    throw;
  }
}

bool argumentOfLength(const char* argument, std::size_t length, std::string& out) {
  if (argument == nullptr || std::strlen(argument) != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(argument[i]) >= 128) return false;
  }
  out.assign(argument, length);
  return true;
}

int runHelperCommandLine(int argc, const char* const* argv, const HelperRuntime& runtime) {
  const auto is = [&](int count, const char* mode) {
    return argc == count && argv[1] != nullptr && std::strcmp(argv[1], mode) == 0;
  };
  const auto elevated = [&] { return runtime.isElevated ? runtime.isElevated() : ::geteuid() == 0; };
  const auto mapRecovery = [](const std::optional<std::string>& code, bool protectedHost) {
    if (code == "completed" || code == "rolledBack" || code == "relaunchFailure") return int{kExitSuccess};
    if (protectedHost && code == "manualActionRequired") return int{kExitSuccess};
    if (code == "helperUnavailable") return int{kExitHelperUnavailable};
    return int{kExitRetry};
  };
  try {
    std::string argument;
    if (is(2, "--version")) return kExitSuccess;
    if (is(2, "--register-endpoint") || is(2, "--validate-endpoint")) {
      if (!elevated()) return kExitElevationRequired;
      runEndpointRegistration(std::strcmp(argv[1], "--register-endpoint") == 0, runtime);
      return kExitSuccess;
    }
    if (is(3, "--portable-recover-current")) {
      if (elevated()) return kExitElevationRequired;
      if (!argumentOfLength(argv[2], 36, argument)) return kExitBadArguments;
      return mapRecovery(runPortableRecoveryHost(argument, runtime), false);
    }
    if (is(3, "--recover-current")) {
      if (!argumentOfLength(argv[2], 36, argument)) return kExitBadArguments;
      return mapRecovery(runProtectedRecoveryHost(argument, runtime), true);
    }
    const bool socketArguments = argc == 5 && argv[3] != nullptr && std::strcmp(argv[3], "--nonce") == 0;
    if (is(5, "--portable-pipe") && socketArguments) {
      if (!argumentOfLength(argv[4], 43, argument)) return kExitBadArguments;
      return runPortablePipe(argv[2] != nullptr ? argv[2] : "", argument, runtime);
    }
    if (is(5, "--pipe") && socketArguments) {
      if (!elevated()) return kExitElevationRequired;
      if (!argumentOfLength(argv[4], 43, argument)) return kExitBadArguments;
      return runProtectedPipe(argv[2] != nullptr ? argv[2] : "", argument, runtime);
    }
    return kExitBadArguments;
  } catch (const std::exception&) {
    return kExitAccessDenied;
  }
}

HelperRuntime defaultHelperRuntime() {
  HelperRuntime runtime;
  runtime.portableReadyDirectory = defaultPortableReadyDirectory;
  return runtime;
}

}  // namespace ferrow::helper
