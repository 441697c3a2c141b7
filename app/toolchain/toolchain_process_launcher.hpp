#pragma once

#include "app/toolchain/login_shell.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "app/toolchain/seatbelt.hpp"
#include "platform/async/shared_result.hpp"

#include <memory>
#include <optional>
#include <string>

namespace tarvik {

class PolicyProxyServer;

/// The launcher of the application: every child gets an environment built from the allow
/// list, never a shell of ours, and every `agent` launch is bound to the egress proxy.
class ToolchainProcessLauncher final : public ProcessLauncher {
 public:
  struct Options {
    /// Required by every `agent` launch.
    std::shared_ptr<PolicyProxyServer> policyProxy{};
    /// Without one, `startPty` fails.
    std::shared_ptr<PtySpawner> ptySpawner{};
    std::shared_ptr<SeatbeltProfileSource> seatbeltProfiles{};
    /// Our own environment when absent (read once, here).
    std::optional<EnvironmentMap> parentEnvironment{};
    DesktopPlatform platform = DesktopPlatform::linuxDesktop;
    /// How long the login-shell probe may take before its shell is killed.
    platform::Duration loginShellProbeTimeout = std::chrono::seconds(10);
  };

  ToolchainProcessLauncher(boost::asio::any_io_executor executor, Options options);
  ~ToolchainProcessLauncher() override;

  awaitable<ProcessRunResult> run(ProcessLaunchRequest request) override;
  awaitable<std::unique_ptr<LaunchedProcess>> start(ProcessLaunchRequest request) override;
  awaitable<std::unique_ptr<PtyHandle>> startPty(PtyLaunchRequest request) override;

  /// Learns PATH from the user's login shell, once: the first call starts the probe (at
  /// the call, also when the result is never awaited) and every call waits for that
  /// same probe. Launches wait for it once it was started. On
  /// Windows it completes at once and learns nothing.
  awaitable<void> adoptLoginShellPath();

  /// The child environment of a request: the allow-listed part of the parent's, PATH
  /// from the login shell when one was learned, the proxy's variables for `agent`
  /// launches, then the request's own variables (each must be allowed).
  EnvironmentMap resolveEnvironment(const ProcessLaunchRequest& request) const;

  const std::optional<std::string>& loginShellPath() const { return loginShellPath_; }
  DesktopPlatform platform() const { return platform_; }

 private:
  awaitable<void> awaitLoginShellPath();
  /// The contained form of an agent launch, when the containment gives one.
  /// The contained form of an agent launch; a contained launch loses the variables that
  /// lead to the person's session from `environment`.
  std::optional<ContainedLaunch> contain(const ProcessLaunchRequest& request, EnvironmentMap& environment);

  boost::asio::any_io_executor executor_;
  EnvironmentMap parentEnvironment_;
  DesktopPlatform platform_;
  std::optional<std::string> loginShellPath_;
  std::optional<platform::SharedResult<std::optional<std::string>>> probe_;
  std::shared_ptr<PtySpawner> ptySpawner_;
  std::shared_ptr<PolicyProxyServer> policyProxy_;
  std::unique_ptr<SeatbeltRuntime> containment_;
  platform::Duration probeTimeout_;
};

}  // namespace tarvik
