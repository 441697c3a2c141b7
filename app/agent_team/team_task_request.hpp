#pragma once

#include "app/settings/agent_launch_profile.hpp"
#include "app/toolchain/egress_host_policy.hpp"
#include "platform/base/hash.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace tarvik {

/// What the user asked of one task of an agent-team run. Only the title changes after the
/// run has started.
struct TeamTaskSpec {
  std::string title{};
  std::string prompt{};
  CodingAgent provider = CodingAgent::codex;
  /// The user's launch settings for the agent when the run started; none launches the
  /// agent's own command name with its default model.
  std::optional<AgentLaunchProfile> launchProfile{};
  /// In a pseudo-terminal the user can watch and type into, or headless with the prompt on
  /// standard input.
  bool interactive = false;
  bool allowBuildNetwork = false;
  bool allowLoginNetwork = false;

  /// `launchProfile`, or the defaults for `provider`.
  AgentLaunchProfile effectiveProfile() const;
  /// The egress policy of the task. The login flag holds only for a command line that has
  /// sign-in hosts at all, so tasks that cannot use it share a proxy with those that did
  /// not ask.
  AgentNetworkPolicy networkPolicy() const;
  TeamTaskSpec withTitle(std::string newTitle) const;

  /// "title", "prompt", "provider", "interactive", then the two network flags only when
  /// set, then "launchProfile" only when present.
  nlohmann::ordered_json toJson() const;
  /// Throws `FormatError` on a missing required key or a value of the wrong kind.
  static TeamTaskSpec fromJson(const nlohmann::ordered_json& json);

  bool operator==(const TeamTaskSpec&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::TeamTaskSpec> {
  std::size_t operator()(const tarvik::TeamTaskSpec& s) const {
    return tarvik::platform::hashOf(s.title, s.prompt, s.provider, s.launchProfile, s.interactive,
                                    s.allowBuildNetwork, s.allowLoginNetwork);
  }
};
