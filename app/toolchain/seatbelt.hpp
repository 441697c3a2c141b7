#pragma once

#include "app/toolchain/process_launch_request.hpp"
#include "platform/async/awaitable.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvik {

/// A containment profile could not be applied to an agent launch.
class ContainmentUnavailable : public std::runtime_error {
 public:
  explicit ContainmentUnavailable(const std::string& message)
      : std::runtime_error("ContainmentUnavailable: " + message), message_(message) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

/// An agent launch rewritten to start inside its containment: the wrapper program and its
/// arguments, which end with the launch's own program and arguments.
struct ContainedLaunch {
  std::string executable;
  std::vector<std::string> arguments;
  bool operator==(const ContainedLaunch&) const = default;
};

/// Supplies the containment of agent launches.
class SeatbeltProfileSource {
 public:
  virtual ~SeatbeltProfileSource() = default;
  virtual bool requiresContainment() const = 0;
  /// The contained form of one agent launch, or nothing to run it uncontained. It may
  /// reach the launcher's egress proxy through the Unix socket `proxySocket` (in the
  /// runtime's private directory) and must serve it to the agent on `proxyPort` of
  /// loopback. Throws `ContainmentUnavailable` when the launch must not start.
  virtual std::optional<ContainedLaunch> profileFor(const ProcessLaunchRequest& request,
                                                    const EnvironmentMap& environment,
                                                    const std::string& privateDirectory,
                                                    std::optional<int> proxyPort) = 0;
};

/// The launcher's containment runtime, present only when it was given a source. Its
/// private directory (mode 0700, in $XDG_RUNTIME_DIR, never in the shared temporary
/// folder) is made on first use and removed with the runtime.
class SeatbeltRuntime {
 public:
  SeatbeltRuntime(std::shared_ptr<SeatbeltProfileSource> source, DesktopPlatform platform);
  ~SeatbeltRuntime();
  SeatbeltRuntime(const SeatbeltRuntime&) = delete;
  SeatbeltRuntime& operator=(const SeatbeltRuntime&) = delete;

  static constexpr const char* kProxySocketName = "egress-proxy.sock";

  bool requiresContainment() const { return source_->requiresContainment(); }

  /// Where the egress proxy's Unix socket goes: `kProxySocketName` in the private
  /// directory, which this makes when needed (`ContainmentUnavailable` when it cannot).
  std::string proxySocketPath();

  /// Asks the source for the launch's contained form. Nothing means the launch runs
  /// uncontained. A source that fails fails the launch with `ContainmentUnavailable`.
  std::optional<ContainedLaunch> contain(const ProcessLaunchRequest& request, const EnvironmentMap& environment,
                                         std::optional<int> proxyPort);

 private:
  const std::string& privateDirectory();

  std::shared_ptr<SeatbeltProfileSource> source_;
  [[maybe_unused]] DesktopPlatform platform_;
  std::optional<std::string> directory_;
};

/// The port of the loopback proxy that the environment's proxy variables name: the first
/// of HTTPS_PROXY, https_proxy, HTTP_PROXY, http_proxy that is a URL with an explicit
/// port in 1..65535 on 127.0.0.1, localhost or ::1.
std::optional<int> proxyPortOf(const EnvironmentMap& environment);

}  // namespace tarvik
