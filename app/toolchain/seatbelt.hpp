#pragma once

#include "app/toolchain/process_launch_request.hpp"
#include "platform/async/awaitable.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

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

/// Supplies the containment profile of agent launches. Profiles can only be applied on
/// macOS, so on the platforms this program runs on no source is ever made.
class SeatbeltProfileSource {
 public:
  virtual ~SeatbeltProfileSource() = default;
  virtual bool requiresContainment() const = 0;
  /// The profile text for one agent launch, or nothing.
  virtual std::optional<std::string> profileFor(const ProcessLaunchRequest& request, const EnvironmentMap& environment,
                                                const std::string& privateDirectory,
                                                std::optional<int> proxyPort) = 0;
};

/// The agent profile source of the settings: none here.
awaitable<std::shared_ptr<SeatbeltProfileSource>> createAgentSeatbeltProfiles();

/// The launcher's containment runtime, present only when it was given a source. Its
/// private directory is made on first use and kept for the runtime's life.
class SeatbeltRuntime {
 public:
  SeatbeltRuntime(std::shared_ptr<SeatbeltProfileSource> source, DesktopPlatform platform);
  ~SeatbeltRuntime();
  SeatbeltRuntime(const SeatbeltRuntime&) = delete;
  SeatbeltRuntime& operator=(const SeatbeltRuntime&) = delete;

  bool requiresContainment() const { return source_->requiresContainment(); }

  /// Asks the source for the launch's profile. Nothing means the launch runs
  /// uncontained. A profile cannot be applied on this platform, so one that is returned
  /// fails the launch with `ContainmentUnavailable`, as does a source that fails.
  void contain(const ProcessLaunchRequest& request, const EnvironmentMap& environment, std::optional<int> proxyPort);

 private:
  const std::string& privateDirectory();

  std::shared_ptr<SeatbeltProfileSource> source_;
  DesktopPlatform platform_;
  std::optional<std::string> directory_;
};

/// The port of the loopback proxy that the environment's proxy variables name: the first
/// of HTTPS_PROXY, https_proxy, HTTP_PROXY, http_proxy that is a URL with an explicit
/// port in 1..65535 on 127.0.0.1, localhost or ::1.
std::optional<int> proxyPortOf(const EnvironmentMap& environment);

}  // namespace tarvik
