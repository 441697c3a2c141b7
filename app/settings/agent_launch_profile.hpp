#pragma once

#include "app/contracts/agent_cli.hpp"
#include "app/contracts/launch_posture.hpp"
#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// The outside coding-agent command lines a user can configure, in display order. The
/// name is used in preference keys, view keys, asset names and stored task records.
enum class CodingAgent { codex, claude, opencode };

inline constexpr std::array<CodingAgent, 3> kCodingAgents{CodingAgent::codex, CodingAgent::claude,
                                                          CodingAgent::opencode};

/// "codex", "claude" or "opencode".
std::string_view codingAgentName(CodingAgent agent);
/// "Codex", "Claude Code" or "OpenCode".
std::string_view codingAgentLabel(CodingAgent agent);
/// The command that signs the user in to the tool, e.g. "claude auth login".
std::string_view codingAgentLoginCommand(CodingAgent agent);
/// The tool maker's installation page.
std::string_view codingAgentInstallGuide(CodingAgent agent);
AgentCli agentCliOf(CodingAgent agent);

/// How one coding agent is launched: which executable, which model, whether runs may use
/// it at all and whether it only analyses and plans.
struct AgentLaunchProfile {
  CodingAgent agent = CodingAgent::codex;
  /// A path or name; empty looks the agent's own name up on the search path.
  std::string executable{};
  /// Empty asks for the tool's default model.
  std::string model{};
  bool enabled = true;
  bool planOnly = false;

  /// What every caller without a stored profile uses, and what `load` yields for an agent
  /// without one.
  static AgentLaunchProfile defaults(CodingAgent agent) { return AgentLaunchProfile{.agent = agent}; }

  /// The trimmed executable, or the agent's name when that is empty.
  std::string command() const;
  std::vector<std::string> arguments(const LaunchPosture& posture) const;
  std::vector<std::string> terminalArguments(const LaunchPosture& posture, const std::string& prompt,
                                             bool noDaemon) const;
  std::string terminalPreview() const;

  /// Reads the stored object: an absent or null member takes its default, a member of
  /// another type is a `FormatError`. The agent is not part of the object.
  static AgentLaunchProfile fromJson(CodingAgent agent, const nlohmann::ordered_json& json);
  /// "executable" and "model" trimmed, then "enabled" and "planOnly".
  nlohmann::ordered_json toJson() const;

  bool operator==(const AgentLaunchProfile&) const = default;
};

/// Surrounding white space removed.
std::string trimmedSetting(std::string_view text);

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::CodingAgent> {
  static constexpr std::string_view type = "CodingAgent";
  static constexpr std::array<std::string_view, 3> values{"codex", "claude", "opencode"};
};

template <>
struct std::hash<tarvik::AgentLaunchProfile> {
  std::size_t operator()(const tarvik::AgentLaunchProfile& p) const {
    return tarvik::platform::hashOf(p.agent, p.executable, p.model, p.enabled, p.planOnly);
  }
};
