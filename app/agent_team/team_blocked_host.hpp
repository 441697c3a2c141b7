#pragma once

#include "app/settings/agent_launch_profile.hpp"
#include "app/toolchain/blocked_host_log.hpp"
#include "app/toolchain/egress_host_policy.hpp"
#include "platform/base/hash.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tarvik {

/// One host an agent-team proxy refused, as the agent-team page lists it.
struct TeamBlockedHost {
  std::string host{};
  BlockedHostReason reason = BlockedHostReason::notAllowed;
  std::int64_t port = 0;
  /// The refusing proxy's key, such as "codex+build", or "blocked" for the deny-all proxy.
  std::string label{};

  static TeamBlockedHost fromEvent(const BlockedHostEvent& event);
  /// The agent named by the label's first "+"-separated part; none for "blocked".
  std::optional<CodingAgent> provider() const;
  /// For a host outside the allow list of a known agent: what the host is for and, when a
  /// switch of the task would open it, which one. None otherwise.
  std::optional<std::string> note() const;

  bool operator==(const TeamBlockedHost&) const = default;
};

/// The sentences under a task draft's network switches: what `policy` opens, and what
/// stays closed.
std::string teamNetworkSummary(const AgentNetworkPolicy& policy);

}  // namespace tarvik

template <>
struct std::hash<tarvik::TeamBlockedHost> {
  std::size_t operator()(const tarvik::TeamBlockedHost& h) const {
    return tarvik::platform::hashOf(h.host, h.reason, h.port, h.label);
  }
};
