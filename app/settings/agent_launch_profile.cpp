#include "app/settings/agent_launch_profile.hpp"

#include "app/contracts/agent_cli_arguments.hpp"
#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

namespace tarvik {

namespace {

struct AgentAttributes {
  std::string_view label;
  std::string_view loginCommand;
  std::string_view installGuide;
};

const AgentAttributes& attributesOf(CodingAgent agent) {
  static const AgentAttributes table[] = {
      {"Codex", "codex login", "https://github.com/openai/codex#quickstart"},
      {"Claude Code", "claude auth login", "https://docs.anthropic.com/en/docs/claude-code/setup"},
      {"OpenCode", "opencode auth login", "https://opencode.ai/docs/"},
  };
  return table[static_cast<std::size_t>(agent)];
}

bool isSettingSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string profileText(const nlohmann::ordered_json& json, const char* key, CodingAgent agent) {
  const auto it = json.find(key);
  if (it == json.end() || it->is_null()) return {};
  if (!it->is_string()) {
    throw platform::FormatError(std::string(codingAgentName(agent)) + " profile: \"" + key + "\" is not text");
  }
  return it->get<std::string>();
}

bool profileFlag(const nlohmann::ordered_json& json, const char* key, bool fallback, CodingAgent agent) {
  const auto it = json.find(key);
  if (it == json.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) {
    throw platform::FormatError(std::string(codingAgentName(agent)) + " profile: \"" + key + "\" is not a boolean");
  }
  return it->get<bool>();
}

}  // namespace

std::string_view codingAgentName(CodingAgent agent) { return platform::enumValueName(agent); }
std::string_view codingAgentLabel(CodingAgent agent) { return attributesOf(agent).label; }
std::string_view codingAgentLoginCommand(CodingAgent agent) { return attributesOf(agent).loginCommand; }
std::string_view codingAgentInstallGuide(CodingAgent agent) { return attributesOf(agent).installGuide; }

AgentCli agentCliOf(CodingAgent agent) {
  switch (agent) {
    case CodingAgent::codex:
      return AgentCli::codex;
    case CodingAgent::claude:
      return AgentCli::claude;
    case CodingAgent::opencode:
      return AgentCli::opencode;
  }
  throw platform::ArgumentError("agent", "unknown coding agent");
}

std::string trimmedSetting(std::string_view text) {
  while (!text.empty() && isSettingSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSettingSpace(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string AgentLaunchProfile::command() const {
  auto trimmed = trimmedSetting(executable);
  return trimmed.empty() ? std::string(codingAgentName(agent)) : trimmed;
}

std::vector<std::string> AgentLaunchProfile::arguments(const LaunchPosture& posture) const {
  return AgentCliArguments::headless(agentCliOf(agent), posture, model, planOnly);
}

std::vector<std::string> AgentLaunchProfile::terminalArguments(const LaunchPosture& posture, const std::string& prompt,
                                                               bool noDaemon) const {
  return AgentCliArguments::terminal(agentCliOf(agent), posture, prompt, model, noDaemon, planOnly);
}

std::string AgentLaunchProfile::terminalPreview() const {
  return AgentCliArguments::trustedTerminalPreview(agentCliOf(agent), command(), model, planOnly);
}

AgentLaunchProfile AgentLaunchProfile::fromJson(CodingAgent agent, const nlohmann::ordered_json& json) {
  if (!json.is_object()) {
    throw platform::FormatError(std::string(codingAgentName(agent)) + " profile is not a JSON object");
  }
  return AgentLaunchProfile{.agent = agent,
                            .executable = profileText(json, "executable", agent),
                            .model = profileText(json, "model", agent),
                            .enabled = profileFlag(json, "enabled", true, agent),
                            .planOnly = profileFlag(json, "planOnly", false, agent)};
}

nlohmann::ordered_json AgentLaunchProfile::toJson() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["executable"] = trimmedSetting(executable);
  json["model"] = trimmedSetting(model);
  json["enabled"] = enabled;
  json["planOnly"] = planOnly;
  return json;
}

}  // namespace tarvik
