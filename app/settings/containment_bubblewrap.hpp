#pragma once

#include "app/settings/containment_file_view.hpp"
#include "app/toolchain/seatbelt.hpp"
#include "platform/async/awaitable.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::platform {
class PreferencesStore;
}

namespace tarvik {

/// The containment of agent launches on Linux: each agent starts under bubblewrap in
/// namespaces of its own (user, processes, IPC, host name, network), with no capability
/// and, unless it has a terminal of its own, outside our session. Only the egress proxy is
/// reachable (through our relay, on the proxy's port of the namespace's loopback). Its
/// file view is built from nothing (`containmentFileView`); the relay applies the limits
/// and the system-call filter before it starts the agent.
///
/// Without bubblewrap a launch fails with `ContainmentUnavailable`, unless the user
/// allowed running agents uncontained (read at every launch).
class BubblewrapContainment final : public SeatbeltProfileSource {
 public:
  /// The switch "격리 없이 실행 허용"; off when absent.
  static constexpr std::string_view kAllowUncontainedKey = "tarvik.agents.allow_uncontained";
  static constexpr const char* kRelayName = "tarvik_agent_relay";

  struct Options {
    /// bwrap's path; nothing when it is not installed.
    std::optional<std::string> bubblewrap;
    /// The relay program's path.
    std::string relay;
    AgentLimits limits{};
  };

  /// `preferences` must outlive the source.
  BubblewrapContainment(platform::PreferencesStore& preferences, Options options)
      : preferences_(&preferences), options_(std::move(options)) {}

  /// The first executable "bwrap" in the folders of `searchPath` (":"-separated).
  static std::optional<std::string> findBubblewrap(std::string_view searchPath);

  /// The namespace and session options of every contained launch; `ownTerminal` keeps the
  /// session of a pseudo-terminal made for the agent alone.
  static std::vector<std::string> namespaceOptions(bool ownTerminal);

  const AgentLimits& limits() const { return options_.limits; }

  bool requiresContainment() const override { return true; }
  std::optional<ContainedLaunch> profileFor(const ProcessLaunchRequest& request, const EnvironmentMap& environment,
                                            const std::string& privateDirectory,
                                            std::optional<int> proxyPort) override;

 private:
  platform::PreferencesStore* preferences_;
  Options options_;
};

/// The containment source that every agent launcher is given: bubblewrap on Linux, none
/// under the Windows rules. bwrap is looked up on our PATH and tried once (a bwrap that
/// cannot create namespaces here counts as missing); the relay is looked for beside our
/// own executable. `preferences` must outlive the source.
awaitable<std::shared_ptr<SeatbeltProfileSource>> createAgentSeatbeltProfiles(
    platform::PreferencesStore& preferences, DesktopPlatform platform = DesktopPlatform::linuxDesktop);

}  // namespace tarvik
