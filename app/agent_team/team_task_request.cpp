#include "app/agent_team/team_task_request.hpp"

#include "app/agent_team/team_record_json.hpp"

#include <nlohmann/json.hpp>

namespace tarvik {

namespace {
constexpr std::string_view kSpecRecord = "TeamTaskSpec";
}

AgentLaunchProfile TeamTaskSpec::effectiveProfile() const {
  return launchProfile.value_or(AgentLaunchProfile::defaults(provider));
}

AgentNetworkPolicy TeamTaskSpec::networkPolicy() const {
  const auto cli = agentCliOf(provider);
  return AgentNetworkPolicy{
      .cli = cli,
      .build = allowBuildNetwork,
      .login = allowLoginNetwork && !AgentHostCatalog::loginHosts(cli).empty(),
  };
}

TeamTaskSpec TeamTaskSpec::withTitle(std::string newTitle) const {
  auto copy = *this;
  copy.title = std::move(newTitle);
  return copy;
}

nlohmann::ordered_json TeamTaskSpec::toJson() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["title"] = title;
  json["prompt"] = prompt;
  json["provider"] = std::string(codingAgentName(provider));
  json["interactive"] = interactive;
  if (allowBuildNetwork) json["allowBuildNetwork"] = true;
  if (allowLoginNetwork) json["allowLoginNetwork"] = true;
  if (launchProfile) json["launchProfile"] = launchProfile->toJson();
  return json;
}

TeamTaskSpec TeamTaskSpec::fromJson(const nlohmann::ordered_json& json) {
  using namespace team_record_json;
  TeamTaskSpec spec;
  spec.title = requiredText(json, kSpecRecord, "title");
  spec.prompt = requiredText(json, kSpecRecord, "prompt");
  spec.provider = requiredName<CodingAgent>(json, kSpecRecord, "provider");
  spec.interactive = flag(json, kSpecRecord, "interactive");
  spec.allowBuildNetwork = flag(json, kSpecRecord, "allowBuildNetwork");
  spec.allowLoginNetwork = flag(json, kSpecRecord, "allowLoginNetwork");
  const auto& profile = member(json, kSpecRecord, "launchProfile");
  if (!profile.is_null()) {
    if (!profile.is_object()) fail(kSpecRecord, "launchProfile", "not an object");
    spec.launchProfile = AgentLaunchProfile::fromJson(spec.provider, profile);
  }
  return spec;
}

}  // namespace tarvik
